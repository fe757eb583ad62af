// The marker scan: which '?' are markers, which letters are type codes and
// leave the text, and what the driver receives.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include <rowvane/Rowvane.h>

using Rowvane::CRowvane;
using Rowvane::ESqlDialect;

namespace {

// One row of the table test. The same text goes through both ScanMarkers and MarkerTypes, so
// covering another piece of syntax takes only a new row in kCases.
struct ScanCase {
    const char* name;
    const char* text;
    const char* stripped;  // what the driver receives
    std::string types;     // one character per marker, '\0' for a bare '?'
    // Stays last with a default, so a row with four values is scanned as common and only the rows
    // for another dialect name one.
    ESqlDialect dialect = ESqlDialect::common;
};

// A marker takes at most one letter: "?LL" loses the first L and keeps the second as text, giving
// "?L" with types "L". Expected types that hold a NUL are built with a count or by appending the
// character, since a plain "\0" literal would convert to an empty string.
const ScanCase kCases[] = {
    {"Empty", "", "", ""},
    {"Plain", "SELECT 1", "SELECT 1", ""},
    {"Bare", "?", "?", std::string(1, '\0')},
    {"TypedL", "a = ?L", "a = ?", "L"},
    {"EveryLetter", "?L ?F ?D ?I ?Y ?C ?B ?T ?X ?", "? ? ? ? ? ? ? ? ? ?", std::string("LFDIYCBTX") + '\0'},
    {"LowerCaseL", "x = ?l", "x = ?l", std::string(1, '\0')},
    {"TwoMarkers", "??L", "??", std::string(1, '\0') + "L"},
    {"DoubleL", "?LL", "?L", "L"},
    {"NotALetter", "?Z?E", "?Z?E", std::string(2, '\0')},
    {"Parenthesis", "?)", "?)", std::string(1, '\0')},
    // Literals, identifiers and comments are copied untouched and hold no markers.
    {"Literal", "'?D' = ?D", "'?D' = ?", "D"},
    {"LiteralWithQuote", "'it''s ?L' || ?C", "'it''s ?L' || ?", "C"},
    {"Identifier", "\"col?L\" = ?L", "\"col?L\" = ?", "L"},
    {"IdentifierWithQuote", "\"a\"\"?I\" = ?I", "\"a\"\"?I\" = ?", "I"},
    {"LineComment", "-- what ?L\n= ?L", "-- what ?L\n= ?", "L"},
    {"Minus", "a - ?L", "a - ?", "L"},
    {"BlockComment", "/* ?D */ ?D", "/* ?D */ ?", "D"},
    {"BlockStartsWithSlash", "/*/ ?D */ ?D", "/*/ ?D */ ?", "D"},
    {"Division", "a / ?D", "a / ?", "D"},
    {"OpenLiteral", "'unterminated ?L", "'unterminated ?L", ""},
    {"OpenComment", "/* open ?L", "/* open ?L", ""},
    {"MarkerBeforeLiteral", "?'x'", "?'x'", std::string(1, '\0')},
    // Quoting of one engine is quoting for all: the scan knows no engine.
    {"DollarQuote", "$$a?Lb$$ = ?L", "$$a?Lb$$ = ?", "L"},
    {"TaggedDollarQuote", "$f$ ?C $$ ?D $f$ || ?C", "$f$ ?C $$ ?D $f$ || ?", "C"},
    {"EscapeString", "E'it\\'s ?L' = ?L", "E'it\\'s ?L' = ?", "L"},
    {"BackslashEndsPlainLiteral", "'C:\\' || ?C", "'C:\\' || ?", "C"},
    {"Backtick", "`a?L` = ?L", "`a?L` = ?", "L"},
    {"ArraySubscript", "arr[?L]", "arr[?]", "L"},
    {"PositionalParameters", "$1 + ?L", "$1 + ?", "L"},
    {"DollarInWord", "a$b$ + ?L + $b$", "a$b$ + ? + $b$", "L"},
    {"UnclosedDollarQuote", "$x$ ?L", "$x$ ?", "L"},
    {"MarkerThenEscapeString", "?LE'\\'?L'", "?E'\\'?L'", "L"},
    // MariaDB reads its own escapes and comments.
    {"MariaEscapedQuote", "(?L, 'a\\'b?Lc')", "(?, 'a\\'b?Lc')", "L", ESqlDialect::mariadb},
    {"MariaHashComment", "?C # ?L\n", "? # ?L\n", "C", ESqlDialect::mariadb},
    {"MariaNoBackslashEscapes", "CONCAT('C:\\', ?C)", "CONCAT('C:\\', ?)", "C",
     ESqlDialect::mariadbNoBackslashEscapes},
};

// GoogleTest finds this through the namespace of ScanCase, so it has to stay beside the type; a
// failing case is then reported by its name.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class MarkerScan : public testing::TestWithParam<ScanCase> {};

TEST_P(MarkerScan, StripsLettersOutsideQuotesAndComments)
{
    const ScanCase& c = GetParam();
    CString stripped;
    // Fills stripped as well as returning the types, so it must run before the text is compared.
    EXPECT_EQ(CRowvane::ScanMarkers(c.text, stripped, c.dialect), c.types);
    EXPECT_STREQ(stripped, c.stripped);
    EXPECT_EQ(CRowvane::MarkerTypes(c.text, c.dialect), c.types);
}

// No name generator is given, so the cases are numbered by their place in kCases, and a row put in
// the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Texts, MarkerScan, testing::ValuesIn(kCases));

TEST(MarkerScanNull, NullTextIsEmpty)
{
    // Starts out filled, so the check below shows that a null text clears the output and does not
    // merely leave it alone.
    CString stripped("old");
    EXPECT_EQ(CRowvane::ScanMarkers(nullptr, stripped), "");
    EXPECT_STREQ(stripped, "");
}

// Which texts call a procedure: their typed markers alone are outputs.
TEST(CallForm, CallsAreFoundPastBlanksAndComments)
{
    // The near misses each lack one part of the form: "CALL" has no procedure name, "? = call
    // f(?)" no braces, "{? call f}" no equals sign, and in "callp(?L)" the keyword is not a whole
    // word.
    const struct {
        const char* text;
        CRowvane::ECallForm form;
    } cases[] = {
        {"CALL p(?L)", CRowvane::procedureCall},
        {"  call\tp()", CRowvane::procedureCall},
        {"{call p(?, ?L)}", CRowvane::procedureCall},
        {"{ CALL p}", CRowvane::procedureCall},
        {"-- note\n/* more */ CALL p(?C)", CRowvane::procedureCall},
        {"{/* c */call p}", CRowvane::procedureCall},
        {"{? = call f(?)}", CRowvane::callReturningValue},
        {"{?L = call f(?L)}", CRowvane::callReturningValue},
        {"{?C=call f}", CRowvane::callReturningValue},
        {"/* x */ { ?D = CALL f(?D)}", CRowvane::callReturningValue},
        {"SELECT f(?L)", CRowvane::notACall},
        {"INSERT INTO calls VALUES (?L)", CRowvane::notACall},
        {"callp(?L)", CRowvane::notACall},
        {"CALL", CRowvane::notACall},
        {"? = call f(?)", CRowvane::notACall},
        {"{? call f}", CRowvane::notACall},
        {"'CALL p'", CRowvane::notACall},
        {"/* CALL p */ SELECT ?L", CRowvane::notACall},
        {"", CRowvane::notACall},
        {nullptr, CRowvane::notACall},
    };
    // All rows share one test, so the text is added to the message to tell which one failed.
    for (const auto& c : cases)
        EXPECT_EQ(CRowvane::CallFormOf(c.text), c.form) << (c.text ? c.text : "(null)");
    // The same text gives two answers: '#' starts a comment up to the line end for mariadb, which
    // leaves CALL as the first word, while under the default dialect '#' is ordinary text standing
    // before it.
    EXPECT_EQ(CRowvane::CallFormOf("# c\nCALL p(?L)", ESqlDialect::mariadb), CRowvane::procedureCall);
    EXPECT_EQ(CRowvane::CallFormOf("# c\nCALL p(?L)"), CRowvane::notACall);
}

}  // namespace
