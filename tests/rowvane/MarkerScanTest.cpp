// The marker scan: which '?' are markers, which letters are type codes and
// leave the text, and what the driver receives.
#include <string>

#include <gtest/gtest.h>

#include <rowvane/Rowvane.h>

using Rowvane::CRowvane;

namespace {

struct ScanCase {
    const char* text;
    const char* stripped;  // what the driver receives
    std::string types;     // one character per marker, '\0' for a bare '?'
};

const ScanCase kCases[] = {
    {"", "", ""},
    {"SELECT 1", "SELECT 1", ""},
    {"?", "?", std::string(1, '\0')},
    {"a = ?L", "a = ?", "L"},
    {"?L ?F ?D ?I ?Y ?C ?B ?T ?X ?", "? ? ? ? ? ? ? ? ? ?", std::string("LFDIYCBTX") + '\0'},
    {"x = ?l", "x = ?l", std::string(1, '\0')},
    {"??L", "??", std::string(1, '\0') + "L"},
    {"?LL", "?L", "L"},
    {"?Z?E", "?Z?E", std::string(2, '\0')},
    {"?)", "?)", std::string(1, '\0')},
    // Literals, identifiers and comments are copied untouched and hold no markers.
    {"'?D' = ?D", "'?D' = ?", "D"},
    {"'it''s ?L' || ?C", "'it''s ?L' || ?", "C"},
    {"\"col?L\" = ?L", "\"col?L\" = ?", "L"},
    {"\"a\"\"?I\" = ?I", "\"a\"\"?I\" = ?", "I"},
    {"-- what ?L\n= ?L", "-- what ?L\n= ?", "L"},
    {"a - ?L", "a - ?", "L"},
    {"/* ?D */ ?D", "/* ?D */ ?", "D"},
    {"/*/ ?D */ ?D", "/*/ ?D */ ?", "D"},
    {"a / ?D", "a / ?", "D"},
    {"'unterminated ?L", "'unterminated ?L", ""},
    {"/* open ?L", "/* open ?L", ""},
    {"?'x'", "?'x'", std::string(1, '\0')},
};

class MarkerScan : public testing::TestWithParam<ScanCase> {};

TEST_P(MarkerScan, StripsLettersOutsideQuotesAndComments)
{
    const ScanCase& c = GetParam();
    CString stripped;
    EXPECT_EQ(CRowvane::ScanMarkers(c.text, stripped), c.types);
    EXPECT_STREQ(stripped, c.stripped);
    EXPECT_EQ(CRowvane::MarkerTypes(c.text), c.types);
}

INSTANTIATE_TEST_SUITE_P(Texts, MarkerScan, testing::ValuesIn(kCases));

TEST(MarkerScanNull, NullTextIsEmpty)
{
    CString stripped("old");
    EXPECT_EQ(CRowvane::ScanMarkers(nullptr, stripped), "");
    EXPECT_STREQ(stripped, "");
}

}  // namespace
