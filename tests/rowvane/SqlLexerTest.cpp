// The SQL lexer: the spans of a text, the statement ends of a script, and
// on the real engines that the text the marker scan hands over runs and
// gives back what its literals hold.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <rowvane/Rowvane.h>

#include "support/DbEngine.h"

using Rowvane::CRowvane;
using Rowvane::CSqlLexer;
using Rowvane::SqlSpan;

namespace {

// The spans as "kind:text" joined by '|'; "!" after an open span.
std::string Spans(const std::string& text)
{
    // Indexed by nKind, so the order must match the values of the span kinds.
    static const char* const kKinds[] = {"code", "lit", "id", "rem", "mark"};
    CSqlLexer lexer(text.data(), text.size());
    std::string out;
    // Where the next span has to begin. Together with the check after the loop this proves that
    // the spans cover the text without gap or overlap: each starts where the last one ended, and
    // the last ends at text.size().
    size_t next = 0;
    for (SqlSpan span; lexer.Next(span);) {
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(span.nBegin, next) << "gap or overlap in " << text;
        EXPECT_GT(span.nLength, 0u);
        next = span.nBegin + span.nLength;
        out += out.empty() ? "" : "|";
        out += std::string(kKinds[span.nKind]) + ":" + text.substr(span.nBegin, span.nLength);
        out += span.bTerminated ? "" : "!";
    }
    EXPECT_EQ(next, text.size());
    return out;
}

// The texts are std::string, not plain pointers, because one case holds a NUL character in the
// middle.
struct LexCase {
    const char* name;
    std::string text;
    std::string spans;
};

// A marker counts only in code. In typE'x\' the E ends a word, so the backslash is plain and the
// literal closes at the next quote; in ?LE'\'' the L belongs to the marker, so E is a prefix and
// the backslash escapes the quote. A dollar tag likewise opens nothing inside a word, as in a$b$,
// or when its closing tag is absent. NulIsCode passes its lengths because a plain C string would
// end at the NUL: 4 for the text, 15 for "code:a", the NUL, "|mark:" and "?L".
const LexCase kLexCases[] = {
    {"Empty", "", ""},
    {"Code", "SELECT 1", "code:SELECT 1"},
    {"Literal", "a='x?L'", "code:a=|lit:'x?L'"},
    {"DoubledQuote", "'it''s'x", "lit:'it''s'|code:x"},
    {"BackslashIsPlainInLiteral", "'C:\\' ?L", "lit:'C:\\'|code: |mark:?L"},
    {"EscapeString", "E'it\\'s ?L' ?L", "lit:E'it\\'s ?L'|code: |mark:?L"},
    {"LowerEscapeString", "e'\\\\' ?C", "lit:e'\\\\'|code: |mark:?C"},
    {"EscapeStringDoubledQuote", "E'a''b'", "lit:E'a''b'"},
    {"EInsideWordIsNoPrefix", "typE'x\\' ?L", "code:typE|lit:'x\\'|code: |mark:?L"},
    {"EAfterMarker", "?LE'\\''", "mark:?L|lit:E'\\''"},
    {"DollarQuote", "$$a?Lb$$ ?L", "lit:$$a?Lb$$|code: |mark:?L"},
    {"TaggedDollarQuote", "$f$ x $$ ?C $f$;", "lit:$f$ x $$ ?C $f$|code:;"},
    {"DollarQuoteHoldsQuotes", "$$it's -- /*$$?D", "lit:$$it's -- /*$$|mark:?D"},
    {"UnclosedDollarIsCode", "$a$ ?L", "code:$a$ |mark:?L"},
    {"PositionalParameter", "$1 + ?L + $2", "code:$1 + |mark:?L|code: + $2"},
    {"DollarInsideWord", "a$b$ = ?L $b$", "code:a$b$ = |mark:?L|code: $b$"},
    {"DollarAfterMarker", "?L$t$?C$t$", "mark:?L|lit:$t$?C$t$"},
    {"DollarTagIsNotAPrefix", "$a$ $ab$ $a$", "lit:$a$ $ab$ $a$"},
    {"Identifier", "\"a?L\"\"b\"", "id:\"a?L\"\"b\""},
    {"Backtick", "`a?L` `b``?C`", "id:`a?L`|code: |id:`b``?C`"},
    {"BracketIsCode", "arr[?L]", "code:arr[|mark:?L|code:]"},
    {"LineComment", "-- ?L\n?L", "rem:-- ?L|code:\n|mark:?L"},
    {"BlockComment", "/* ?L */?L", "rem:/* ?L */|mark:?L"},
    {"BlockNotNested", "/* /* */?L*/", "rem:/* /* */|mark:?L|code:*/"},
    {"OpenLiteral", "x 'open ?L", "code:x |lit:'open ?L!"},
    {"OpenEscapeAtBackslash", "E'\\", "lit:E'\\!"},
    {"OpenIdentifier", "`open", "id:`open!"},
    {"OpenComment", "/* open", "rem:/* open!"},
    {"BareMarkers", "??l?", "mark:?|mark:?|code:l|mark:?"},
    {"NulIsCode", std::string("a\0?L", 4), std::string("code:a\0|mark:?L", 15)},
};

// googletest finds this through the namespace of its argument and prints the case name in place of
// a dump of the object's bytes.
void PrintTo(const LexCase& c, std::ostream* os) { *os << c.name; }

class SqlLexerSpans : public testing::TestWithParam<LexCase> {};

TEST_P(SqlLexerSpans, CutsTheTextIntoSpans)
{
    const LexCase& c = GetParam();
    EXPECT_EQ(Spans(c.text), c.spans);
}

INSTANTIATE_TEST_SUITE_P(Texts, SqlLexerSpans, testing::ValuesIn(kLexCases));

TEST(SqlLexer, NullTextHasNoSpans)
{
    // No length is passed with the null pointer; the first call to Next must already answer false.
    CSqlLexer lexer(nullptr);
    SqlSpan span;
    EXPECT_FALSE(lexer.Next(span));
}

// A script cut at each statement end in turn.
std::vector<std::string> Split(const std::string& script)
{
    std::vector<std::string> out;
    size_t from = 0;
    // FindStatementEnd gives an index into the whole script, or the script's size when no
    // semicolon is left; from then passes the size and the loop ends. In "SELECT 1;SELECT 2;" the
    // ends are 8 and 17, and from becomes 18, the size, so the last semicolon adds no empty
    // statement. In ";;x" the ends are 0, 1 and 3, which gives "", "" and "x".
    while (from < script.size()) {
        const size_t end = Rowvane::FindStatementEnd(script.data(), script.size(), from);
        out.push_back(script.substr(from, end - from));
        from = end + 1;
    }
    return out;
}

struct SplitCase {
    const char* name;
    const char* script;
    std::vector<std::string> statements;
};

// A semicolon divides only where the lexer sees code. An open literal swallows the rest, so
// "a;'b;c" gives two statements and not three, while a quote inside a comment opens nothing and
// leaves the semicolon after it in force.
const SplitCase kSplitCases[] = {
    {"NoSemicolon", "SELECT 1", {"SELECT 1"}},
    {"Two", "SELECT 1;SELECT 2;", {"SELECT 1", "SELECT 2"}},
    {"EmptyStatements", ";;x", {"", "", "x"}},
    {"InLiteral", "SELECT ';';x", {"SELECT ';'", "x"}},
    {"InEscapeString", "SELECT E'\\';';x", {"SELECT E'\\';'", "x"}},
    {"InIdentifier", "SELECT 1 AS \"a;b\", 2 AS `c;d`;x", {"SELECT 1 AS \"a;b\", 2 AS `c;d`", "x"}},
    {"InComments", "a -- ;\n/* ; */b;c", {"a -- ;\n/* ; */b", "c"}},
    {"InFunctionBody",
     "CREATE FUNCTION f() RETURNS int AS $body$ BEGIN RETURN 1; END $body$ LANGUAGE plpgsql;SELECT f()",
     {"CREATE FUNCTION f() RETURNS int AS $body$ BEGIN RETURN 1; END $body$ LANGUAGE plpgsql", "SELECT f()"}},
    {"OpenLiteralRunsToTheEnd", "a;'b;c", {"a", "'b;c"}},
    {"QuoteInCommentOpensNothing", "-- it's\nx;y", {"-- it's\nx", "y"}},
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class StatementEnds : public testing::TestWithParam<SplitCase> {};

TEST_P(StatementEnds, SplitAtSemicolonsInCode) { EXPECT_EQ(Split(GetParam().script), GetParam().statements); }

INSTANTIATE_TEST_SUITE_P(Scripts, StatementEnds, testing::ValuesIn(kSplitCases));

// A plain TEST may share this name: the parameterised cases are registered as
// Scripts/StatementEnds, a different suite to googletest.
TEST(StatementEnds, EndOfTextAndNullText)
{
    // Starting at the very end is allowed and gives the size back.
    EXPECT_EQ(Rowvane::FindStatementEnd("a;", 2, 2), 2u);
    EXPECT_EQ(Rowvane::FindStatementEnd(nullptr, 0), 0u);
}

// What the driver receives runs, and each literal, quoted name and marker
// comes back as written.
class LexerOnEngines : public dbtest::DbEngineTest {
protected:
    // Opens sql with one ?L marker set to 7, gives the first row as texts.
    std::vector<std::string> FirstRow(const std::string& sql)
    {
        CRowvane rs(&m_db);
        // Set before Open, which runs the query with it.
        rs.Param(0) = 7L;
        rs.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly);
        std::vector<std::string> row;
        for (short i = 0; i < rs.GetODBCFieldCount(); ++i)
            row.push_back(static_cast<const char*>(rs.Field(i)));
        // Refilled only once Open has succeeded, so after a query that throws the names of the
        // previous call are still here.
        names.clear();
        for (short i = 0; i < rs.GetODBCFieldCount(); ++i)
            names.push_back(static_cast<const char*>(rs.Column(i).Name()));
        return row;
    }
    std::vector<std::string> names;
};

// A backslash is an ordinary character in '...' except on MariaDB, whose
// default mode makes it an escape: there the text C:\ is written 'C:\\'.
TEST_P(LexerOnEngines, QuotedTextKeepsItsLetters)
{
    const std::string path = IsMaria() ? "'C:\\\\'" : "'C:\\'";
    // Only the last ?L is a marker. Were the one inside 'a?Lb' taken for another, the literal
    // would not come back unchanged and the 7 would not belong to r alone.
    EXPECT_EQ(FirstRow("SELECT 'a?Lb' AS p, " + path + " AS q, ?L AS r"),
              (std::vector<std::string>{"a?Lb", "C:\\", "7"}));
    EXPECT_EQ(FirstRow("SELECT 1 AS \"a?L\", ?L AS \"b?C\""), (std::vector<std::string>{"1", "7"}));
    EXPECT_EQ(names, (std::vector<std::string>{"a?L", "b?C"}));
}

TEST_P(LexerOnEngines, EngineQuoting)
{
    // The engines are told apart by early returns, so the dollar quotes, E'...' and ARRAY at the
    // end are reached on PostgreSQL alone.
    if (IsMaria()) {
        EXPECT_EQ(FirstRow("SELECT ?L AS `a?L`, 'it''s ?C' AS q"), (std::vector<std::string>{"7", "it's ?C"}));
        EXPECT_EQ(names, (std::vector<std::string>{"a?L", "q"}));
        // A doubled backtick inside the name stands for one, so the column is called b`L.
        EXPECT_EQ(FirstRow("SELECT ?L AS `b``L`"), (std::vector<std::string>{"7"}));
        EXPECT_EQ(names, (std::vector<std::string>{"b`L"}));
        return;
    }
    if (!IsPg()) {
        // SQLite's driver takes a '?' inside `...` for a marker of its own and
        // refuses the text: it reaches the driver unchanged, not renamed.
        EXPECT_DB_STATE(FirstRow("SELECT ?L AS `a?L`"), "S1000");
        // The same quoting without a question mark in the name is accepted, so the refusal above
        // comes from the '?' and not from the backticks.
        EXPECT_EQ(FirstRow("SELECT ?L AS `b``L`"), (std::vector<std::string>{"7"}));
        EXPECT_EQ(names, (std::vector<std::string>{"b`L"}));
        return;
    }
    // Three literals hold marker text in three ways of quoting, and just the last column has a
    // real marker, which receives the 7.
    EXPECT_EQ(FirstRow("SELECT $$a?Lb$$ AS p, $t$x?C$t$ AS q, E'it\\'s ?L' AS r, ?L AS s"),
              (std::vector<std::string>{"a?Lb", "x?C", "it's ?L", "7"}));
    // Brackets are code, so the marker inside them is live: 7 - 5 = 2, and element 2 of an array
    // counted from 1 is 20.
    EXPECT_EQ(FirstRow("SELECT (ARRAY[10, 20, 30])[?L - 5] AS v"), (std::vector<std::string>{"20"}));
}

DBTEST_ENGINES(LexerOnEngines);

}  // namespace
