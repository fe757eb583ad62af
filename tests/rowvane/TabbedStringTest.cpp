// CTabbedString: fields of a tab-separated line, the null marker, rows as lines.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/Values.h"

using Rowvane::CQueryVar;
using Rowvane::CQueryVariant;
using Rowvane::CTabbedString;

namespace {

// Field n, or nothing when the line has no such field.
std::optional<std::string> Field(const CTabbedString& line, int n)
{
    // Past the last field the index throws eOutOfRange, and nullopt stands for that, so a missing
    // field stays distinct from an empty one.
    try {
        const CTabbedString field = line[n];
        return std::string(field, field.GetLength());
    } catch (CQueryVariant::eException e) {
        EXPECT_EQ(e, CQueryVariant::eOutOfRange);
        return std::nullopt;
    }
}

}  // namespace

TEST(Tabbed, Fields)
{
    const std::optional<std::string> missing;
    struct Case {
        const char* text;
        int n;
        std::optional<std::string> field;
    };
    // "A\tB\t\tD" has three tabs and so fields 0 to 3: field 2 lies between adjacent tabs and is
    // empty, field 4 is missing. An empty line still has field 0, a trailing tab opens one more
    // empty field, and a negative index gives empty text instead of throwing.
    const Case cases[] = {
        {"A\tB\t\tD", 0, "A"}, {"A\tB\t\tD", 1, "B"}, {"A\tB\t\tD", 2, ""},
        {"A\tB\t\tD", 3, "D"}, {"A\tB\t\tD", 4, missing}, {"X", 0, "X"},
        {"X", 1, missing},     {"", 0, ""},           {"", 1, missing},
        {"A\t", 1, ""},        {"A\t", 2, missing},   {"A\tB", -1, ""},
        {"", -5, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Field(CTabbedString(c.text), c.n), c.field) << c.text << " field " << c.n;

    // A field is a line of one field.
    const CTabbedString field = CTabbedString("a\tbc\td")[1];
    EXPECT_STREQ(field[0], "bc");
}

TEST(Tabbed, NullMarker)
{
    const CTabbedString line("1\t<NULL>\tx");
    EXPECT_EQ(line.IsNull(0), 0);
    EXPECT_EQ(line.IsNull(1), 1);
    EXPECT_EQ(line.IsNull(2), 0);
    EXPECT_EQ(line.IsNull(-1), 0);
    // A negative index reads as not null, but an index past the end throws, as it does for the
    // fields themselves.
    EXPECT_THROW(line.IsNull(3), CQueryVariant::eException);
    EXPECT_EQ(CTabbedString("").IsNull(0), 0);

    struct Case {
        const char* text;
        int isNull;
    };
    // The marker has to be the whole text, in this exact case and without the leading space.
    const Case cases[] = {{"<NULL>", 1}, {"<null>", 0}, {" <NULL>", 0}, {"<NULL>\t<NULL>", 0},
                          {"", 0}};
    for (const Case& c : cases) {
        CTabbedString text(c.text);
        EXPECT_EQ(text == SQL_NULL, c.isNull) << c.text;
        EXPECT_EQ(text != SQL_NULL, 1 - c.isNull) << c.text;
        EXPECT_EQ(SQL_NULL == text, c.isNull) << c.text;
        EXPECT_EQ(SQL_NULL != text, 1 - c.isNull) << c.text;
    }
}

TEST(Tabbed, RowAsLine)
{
    CQueryVariant row(7L);
    // Assigning at the next index adds a column, so the row grows from one value to six.
    row[1] = SQL_NULL;
    row[2] = "abc";
    row[3] = 2.5;
    CLongBinary bytes, empty;
    testvalues::SetBytes(bytes, {0x01, 0xAB, 0xFF});
    row[4] = bytes;
    row[5] = empty;
    // The digit count belongs to this one column and turns 2.5 into 2.500.
    row[3].SetDecimalDigits(3);
    CTabbedString line;
    line = row;
    EXPECT_STREQ(line, "7\t<NULL>\tabc\t2.500\t0x01abff\t0x");
    EXPECT_EQ(line.IsNull(1), 1);
    EXPECT_STREQ(line[4], "0x01abff");

    // The row's values are only read.
    EXPECT_EQ(row.Columns(), 6);
    EXPECT_EQ(row[1].IsNull(), 1);
    EXPECT_STREQ(*row[2].m_pstring, "abc");

    CQueryVariant null;
    line = null;
    EXPECT_STREQ(line, "<NULL>");
    EXPECT_EQ(line == SQL_NULL, 1);
}

TEST(Tabbed, LongBinaryEndsTheLine)
{
    CLongBinary big;
    // 32768 bytes is one more than the hex form allows.
    testvalues::SetBytes(big, std::vector<unsigned char>(32768, 1));
    CQueryVariant row(1);
    row[1] = big;
    row[2] = 3;
    CTabbedString line("old");
    EXPECT_THROW(line = row, CQueryVariant::eException);
    // Column 0 and its tab were written before column 1 threw, so "old" is lost and the 3 is not
    // reached.
    EXPECT_STREQ(line, "1\t");
}
