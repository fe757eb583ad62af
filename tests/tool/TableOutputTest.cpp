// The table format for people: display texts, alignment, cuts and counts.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "cli/Listing.h"
#include "cli/Options.h"
#include "cli/Output.h"
#include "cli/TableOutput.h"
#include "support/Databases.h"
#include "support/Text.h"

namespace {

TEST(TableOutput, DisplayTextEscapesControlsAndCutsWithASign)
{
    struct Case {
        std::string text;
        size_t maxWidth;
        const char* shown;
        size_t width;
    } cases[] = {
        {"plain", 40, "plain", 5},
        {"tab\there\nCR\r", 40, "tab\\there\\nCR\\r", 15},
        // An escape sequence would recolour or move the terminal.
        {"\x1b[2J\x07", 40, "\\x1b[2J\\x07", 11},
        {std::string("a\0b", 3), 40, "a\\x00b", 6},
        {"\x7f", 40, "\\x7f", 4},
        // Not UTF-8: a stray continuation, a cut sequence, an overlong form, C1 controls.
        {"\x80", 40, "\\x80", 4},
        {"\xe6\x97", 40, "\\xe6\\x97", 8},
        {"\xc0\xaf", 40, "\\xc0\\xaf", 8},
        {"\xc2\x85", 40, "\\xc2\\x85", 8},
        {"\xc3\xbc", 40, "\xc3\xbc", 1},
        {"\xe6\x97\xa5\xe6\x9c\xac", 40, "\xe6\x97\xa5\xe6\x9c\xac", 4},
        {"abcdef", 6, "abcdef", 6},
        {"abcdefg", 6, "abcde\xe2\x80\xa6", 6},
        // A wide character that would cross the limit is cut whole.
        {"abcd\xe6\x97\xa5x", 6, "abcd\xe2\x80\xa6", 5},
        {"a\nbcdef", 4, "a\\n\xe2\x80\xa6", 4},
        {"abc", 1, "\xe2\x80\xa6", 1},
    };
    for (const Case& c : cases) {
        std::string out = ">";
        EXPECT_EQ(cli::AppendDisplayText(out, c.text, c.maxWidth), c.width) << c.shown;
        EXPECT_EQ(out, std::string(">") + c.shown);
    }
}

class TableFile : public testing::Test {
protected:
    std::string Written(const cli::Listing& listing)
    {
        const std::string path = m_db.Path() + ".txt";
        cli::Options opts;
        opts.format = cli::Format::Table;
        opts.null = "<NULL>";
        cli::Output out(path);
        cli::WriteListing(out, opts, listing);
        out.Close();
        return testdb::Slurp(path);
    }

    testdb::TempSqlite m_db;
};

TEST_F(TableFile, ColumnsAlignUnderACentredHeaderWithTheCountAfter)
{
    cli::Listing listing{{"id", "name", "x"}, {true, false, false}, {}};
    listing.rows.push_back({std::string("1"), std::string("one"), std::nullopt});
    listing.rows.push_back({std::string("1234"), std::nullopt, std::string("\xc3\xbc")});
    listing.rows.push_back({std::string("12"), std::string(50, 'w'), std::string("")});
    const std::string cut = std::string(39, 'w') + "\xe2\x80\xa6";
    EXPECT_EQ(Written(listing), "  id  |                   name                   |   x\n"
                                "------+------------------------------------------+--------\n"
                                "    1 | one                                      | <NULL>\n"
                                " 1234 | <NULL>                                   | \xc3\xbc\n"
                                "   12 | " + cut + " | \n"
                                "(3 rows)\n");
    EXPECT_EQ(Written({{"n"}, {}, {{std::string("a")}}}), " n\n---\n a\n(1 row)\n");
    EXPECT_EQ(Written({{"n"}, {}, {}}), " n\n---\n(0 rows)\n");
}

// The widths come from the first thousand rows; a wider row after them is
// cut to its column, so a long result streams in bounded memory.
TEST_F(TableFile, RowsAfterTheLayoutAreCutToItsWidths)
{
    cli::Listing listing{{"v"}, {}, {}};
    for (int i = 0; i < 1000; ++i)
        listing.rows.push_back({std::string("abcd")});
    listing.rows.push_back({std::string("abcdefgh")});
    const std::string text = Written(listing);
    const std::string head = "  v\n------\n abcd\n", tail = " abcd\n abc\xe2\x80\xa6\n(1001 rows)\n";
    ASSERT_GT(text.size(), head.size() + tail.size());
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

}  // namespace
