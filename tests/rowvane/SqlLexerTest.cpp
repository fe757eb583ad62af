// The SQL lexer: the spans of a text, the statement ends of a script, and
// on the real engines that the text the marker scan hands over runs and
// gives back what its literals hold.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <rowvane/Rowvane.h>

#include "support/DbEngine.h"

using Rowvane::CRowvane;
using Rowvane::CSqlLexer;
using Rowvane::ESqlDialect;
using Rowvane::SqlSpan;

namespace {

// The spans as "kind:text" joined by '|'; "!" after an open span.
std::string Spans(const std::string& text, ESqlDialect dialect)
{
    static const char* const kKinds[] = {"code", "lit", "id", "rem", "mark"};
    CSqlLexer lexer(text.data(), text.size(), dialect);
    std::string out;
    size_t next = 0;
    for (SqlSpan span; lexer.Next(span);) {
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

struct LexCase {
    const char* name;
    std::string text;
    std::string spans;
    ESqlDialect dialect = ESqlDialect::common;
};

constexpr ESqlDialect kMaria = ESqlDialect::mariadb;
constexpr ESqlDialect kMariaAnsiQuotes = ESqlDialect::mariadbAnsiQuotes;
constexpr ESqlDialect kMariaNoBackslash = ESqlDialect::mariadbNoBackslashEscapes;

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
    {"HashIsCode", "# ?L", "code:# |mark:?L"},
    // MariaDB: backslash escapes by its mode, # comments, no dollar quotes.
    {"MariaBackslashEscapesQuote", "'a\\'b?Lc' ?L", "lit:'a\\'b?Lc'|code: |mark:?L", kMaria},
    {"MariaEscapedBackslash", "'\\\\' ?L", "lit:'\\\\'|code: |mark:?L", kMaria},
    {"MariaDoubledQuote", "'it''s' ?L", "lit:'it''s'|code: |mark:?L", kMaria},
    {"MariaDoubleQuotedLiteral", "\"q\\\"?C\" ?L", "lit:\"q\\\"?C\"|code: |mark:?L", kMaria},
    {"MariaOpenAtBackslash", "'a\\' ?L", "lit:'a\\' ?L!", kMaria},
    {"MariaBacktickHasNoEscape", "`a\\` ?L", "id:`a\\`|code: |mark:?L", kMaria},
    {"MariaHashComment", "# ?L\n?L", "rem:# ?L|code:\n|mark:?L", kMaria},
    {"MariaDashesBeforeBlank", "--\t?L\n?L", "rem:--\t?L|code:\n|mark:?L", kMaria},
    {"MariaDashesAtTheEnd", "1 --", "code:1 |rem:--", kMaria},
    {"MariaDashesBeforeCode", "1--?L", "code:1--|mark:?L", kMaria},
    {"MariaDollarIsCode", "$a$ ?L $a$", "code:$a$ |mark:?L|code: $a$", kMaria},
    {"MariaEIsAWord", "E'\\'?L", "code:E|lit:'\\'|mark:?L", kMariaNoBackslash},
    {"MariaBlockComment", "/* ?L */?L", "rem:/* ?L */|mark:?L", kMaria},
    {"NoBackslashEscapes", "'C:\\' ?L \"D:\\\" ?C", "lit:'C:\\'|code: |mark:?L|code: |lit:\"D:\\\"|code: |mark:?C",
     kMariaNoBackslash},
    {"AnsiQuotesIdentifier", "\"x\\\" ?L 'a\\'?C'", "id:\"x\\\"|code: |mark:?L|code: |lit:'a\\'?C'",
     kMariaAnsiQuotes},
};

// googletest finds this through the namespace of its argument and prints the case name in place of
// a dump of the object's bytes.
void PrintTo(const LexCase& c, std::ostream* os) { *os << c.name; }

class SqlLexerSpans : public testing::TestWithParam<LexCase> {};

TEST_P(SqlLexerSpans, CutsTheTextIntoSpans)
{
    const LexCase& c = GetParam();
    EXPECT_EQ(Spans(c.text, c.dialect), c.spans);
}

INSTANTIATE_TEST_SUITE_P(Texts, SqlLexerSpans, testing::ValuesIn(kLexCases));

TEST(SqlLexer, NullTextHasNoSpans)
{
    // No length is passed with the null pointer; the first call to Next must already answer false.
    CSqlLexer lexer(nullptr);
    SqlSpan span;
    EXPECT_FALSE(lexer.Next(span));
}

// A script cut at each statement end in turn, by one lexer; each statement
// end found anew from the statement's start is the same.
std::vector<std::string> Split(const std::string& script, ESqlDialect dialect)
{
    std::vector<std::string> out;
    CSqlLexer lexer(script.data(), script.size(), dialect);
    size_t from = 0;
    while (from < script.size()) {
        const size_t end = lexer.NextStatementEnd();
        EXPECT_EQ(Rowvane::FindStatementEnd(script.data(), script.size(), from, dialect), end);
        out.push_back(script.substr(from, end - from));
        from = end + 1;
    }
    return out;
}

struct SplitCase {
    const char* name;
    const char* script;
    std::vector<std::string> statements;
    ESqlDialect dialect = ESqlDialect::common;
};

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
    {"BackslashQuoteEndsLiteral", "SELECT 'a\\';b", {"SELECT 'a\\'", "b"}},
    {"MariaEscapedQuote", "SELECT 'a\\';b';x", {"SELECT 'a\\';b'", "x"}, kMaria},
    {"MariaHashComment", "a # ;\nb;c", {"a # ;\nb", "c"}, kMaria},
    {"MariaDollarIsCode", "SELECT $a$;$a$", {"SELECT $a$", "$a$"}, kMaria},
    {"MariaNoBackslashEscapes", "SELECT 'a\\';b", {"SELECT 'a\\'", "b"}, kMariaNoBackslash},
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class StatementEnds : public testing::TestWithParam<SplitCase> {};

TEST_P(StatementEnds, SplitAtSemicolonsInCode)
{
    EXPECT_EQ(Split(GetParam().script, GetParam().dialect), GetParam().statements);
}

INSTANTIATE_TEST_SUITE_P(Scripts, StatementEnds, testing::ValuesIn(kSplitCases));

TEST(StatementEnds, EndOfTextAndNullText)
{
    EXPECT_EQ(Rowvane::FindStatementEnd("a;", 2, 2), 2u);
    EXPECT_EQ(Rowvane::FindStatementEnd(nullptr, 0), 0u);
    CSqlLexer lexer("a;");
    EXPECT_EQ(lexer.NextStatementEnd(), 1u);
    EXPECT_EQ(lexer.NextStatementEnd(), 2u);
    EXPECT_EQ(lexer.NextStatementEnd(), 2u);
}

// Dollar quotes opened and never closed, each tag its own, then a marker:
// every tag's closing is looked for once (a search per opener read the rest
// of the text for each). A megabyte takes milliseconds; the bench measures.
TEST(SqlLexer, UnclosedDollarTagsReadInOnePass)
{
    std::string text;
    for (int i = 0; text.size() < (1u << 20); ++i)
        text += "$a" + std::to_string(i) + "$;\n";
    text += "?L";
    CString stripped;
    EXPECT_EQ(CRowvane::ScanMarkers(text.c_str(), stripped), "L");
    CSqlLexer lexer(text.data(), text.size());
    size_t ends = 0;
    while (lexer.NextStatementEnd() < text.size())
        ++ends;
    EXPECT_EQ(ends, static_cast<size_t>(std::count(text.begin(), text.end(), ';')));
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

// MariaDB reads a backslash in '...' and "..." as an escape unless the
// session's sql_mode holds NO_BACKSLASH_ESCAPES (or, for "...", ANSI_QUOTES),
// and # starts a comment: the markers follow the mode the session has when
// the text is opened, however it was set. The other engines read backslashes
// as ordinary characters, in every text.
TEST_P(LexerOnEngines, BackslashesFollowTheSessionsMode)
{
    const char* const kBackslashLiteral = "SELECT 'C:\\'";
    if (!IsMaria()) {
        EXPECT_EQ(CRowvane::DialectOf(&m_db, kBackslashLiteral), ESqlDialect::common);
        return;
    }
    const std::string t = Table("lex_mode");
    Exec("CREATE TABLE " + t + " (id INT, s VARCHAR(40))");
    // Stores value in row id through CRowvane, gives it back as the driver reads it.
    auto Insert = [&](long id, const std::string& value, const char* param = nullptr) {
        CRowvane rs(&m_db);
        rs.Param(0) = id;
        if (param)
            rs.Param(1) = param;
        rs.Open(CRecordset::forwardOnly, ("INSERT INTO " + t + " VALUES (?L, " + value + ")").c_str(),
                CRecordset::readOnly);
        return Scalar("SELECT s FROM " + t + " WHERE id = " + std::to_string(id));
    };
    auto Run = [&](const char* sql) {
        CRowvane rs(&m_db);
        rs.Open(CRecordset::forwardOnly, sql, CRecordset::readOnly);
    };

    EXPECT_EQ(CRowvane::DialectOf(&m_db, kBackslashLiteral), ESqlDialect::mariadb);
    EXPECT_EQ(Insert(1, "'a\\'b?Lc'"), "a'b?Lc");
    EXPECT_EQ(Insert(2, "\"q\\\"?C\""), "q\"?C");
    EXPECT_EQ(Insert(3, "?C # ?L\n", "x"), "x");

    Exec("SET sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')");
    EXPECT_EQ(CRowvane::DialectOf(&m_db, kBackslashLiteral), ESqlDialect::mariadbNoBackslashEscapes);
    EXPECT_EQ(Insert(4, "CONCAT('C:\\', ?C)", "d?L"), "C:\\d?L");
    EXPECT_EQ(Insert(5, "'a\\'''"), "a\\'");

    Run("SET sql_mode = 'ANSI_QUOTES'");
    EXPECT_EQ(FirstRow("SELECT ?L AS \"x\\\""), (std::vector<std::string>{"7"}));
    EXPECT_EQ(names, (std::vector<std::string>{"x\\"}));

    Run("SET sql_mode = DEFAULT");
    EXPECT_EQ(Insert(6, "'e\\'f?Dg'"), "e'f?Dg");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + t), "6");
}

DBTEST_ENGINES(LexerOnEngines);

}  // namespace
