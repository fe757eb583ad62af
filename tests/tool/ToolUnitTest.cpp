// The tool's own logic: option parsing, script splitting, parameter and
// field texts, value texts, the output formats and reading them back.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <gtest/gtest.h>

#include "cli/Connection.h"
#include "cli/Options.h"
#include "cli/Output.h"
#include "cli/ParamText.h"
#include "cli/RecordReader.h"
#include "cli/RowWriter.h"
#include "cli/Runner.h"
#include "cli/Script.h"
#include "cli/TextParse.h"
#include "cli/ValueText.h"
#include "cli/ValuesGroup.h"

namespace {

using cli::Format;
using cli::SplitStatements;

// Runs the real option parser on a literal argument list. The vector is taken by value, so putting
// the program name in front leaves the caller's list alone and a table row can be used again. No
// null pointer follows the last argument, so the parser has to stop at the count it is given.
cli::Options Parse(std::vector<const char*> args)
{
    args.insert(args.begin(), "rowvane");
    return cli::ParseOptions(static_cast<int>(args.size()), const_cast<char**>(args.data()));
}

TEST(Script, SplitsAtSemicolonEndingALineOutsideQuotes)
{
    constexpr Rowvane::ESqlDialect kMaria = Rowvane::ESqlDialect::mariadb;
    struct Case {
        const char* text;
        std::vector<std::string> statements;
        std::vector<int> lines;
        // Rows that leave the dialect out get the common one through this default. The dialect
        // changes the result for the same text: with backslash escapes 'it\'s;\n' is one string,
        // while without them the quote closes after the backslash, the semicolon behind the s ends
        // the statement, and the next quote opens a string that runs to the end of the script.
        Rowvane::ESqlDialect dialect = Rowvane::ESqlDialect::common;
    } cases[] = {
        {"SELECT 1;\nSELECT 2;\n", {"SELECT 1", "SELECT 2"}, {1, 2}},
        {"SELECT 1;  \n\n\nSELECT 2", {"SELECT 1", "SELECT 2"}, {1, 4}},
        {"SELECT 'a;\nb';\nSELECT 2;", {"SELECT 'a;\nb'", "SELECT 2"}, {1, 3}},
        {"SELECT 1; SELECT 2;\n", {"SELECT 1; SELECT 2"}, {1}},
        {"SELECT \"x;\n\" FROM t;\n", {"SELECT \"x;\n\" FROM t"}, {1}},
        {"-- note;\nSELECT 1;\n", {"-- note;\nSELECT 1"}, {2}},
        {"/* a;\n */ SELECT 1;", {"/* a;\n */ SELECT 1"}, {2}},
        {"SELECT 1;\n-- the end\n", {"SELECT 1"}, {1}},
        {"SELECT 1; -- one\nSELECT 2; /* two */\n", {"SELECT 1", "-- one\nSELECT 2"}, {1, 2}},
        {"DO $$ BEGIN PERFORM 1;\nEND; $$;\nSELECT 2;", {"DO $$ BEGIN PERFORM 1;\nEND; $$", "SELECT 2"}, {1, 3}},
        {"DO $f$ x;\n$f$;\n", {"DO $f$ x;\n$f$"}, {1}},
        {"SELECT E'it\\'s;\n';\nSELECT 2;", {"SELECT E'it\\'s;\n'", "SELECT 2"}, {1, 3}},
        {"SELECT `a;\nb`;\nSELECT a$b;\nSELECT 3;", {"SELECT `a;\nb`", "SELECT a$b", "SELECT 3"}, {1, 3, 4}},
        {";\n;\n  \n", {}, {}},
        {"", {}, {}},
        // MariaDB: backslash escapes, # comments, -- only before a blank.
        {"SELECT 'it\\'s;\n';\nSELECT 2;", {"SELECT 'it\\'s;\n'", "SELECT 2"}, {1, 3}, kMaria},
        {"# a;\nSELECT 1; # one\n# two;\nSELECT 2;", {"# a;\nSELECT 1", "# one\n# two;\nSELECT 2"}, {2, 4}, kMaria},
        {"SELECT 1;--x\nSELECT 2;\n", {"SELECT 1;--x\nSELECT 2"}, {1}, kMaria},
        {"SELECT $a$;\n$a$;\n", {"SELECT $a$", "$a$"}, {1, 2}, kMaria},
        {"SELECT 'it\\'s;\n';\nSELECT 2;", {"SELECT 'it\\'s", "';\nSELECT 2;"}, {1, 2},
         Rowvane::ESqlDialect::mariadbNoBackslashEscapes},
    };
    for (const Case& c : cases) {
        std::vector<std::string> texts;
        std::vector<int> lines;
        for (const cli::Statement& st : SplitStatements(c.text, c.dialect)) {
            texts.push_back(st.text);
            lines.push_back(st.line);
        }
        // Comparing whole lists also catches a statement too many or too few, which a comparison
        // item by item could miss.
        EXPECT_EQ(texts, c.statements) << c.text;
        EXPECT_EQ(lines, c.lines) << c.text;
    }
}

TEST(Options, ParsesAndRejects)
{
    // The short and long spellings of the parameter option add to one list in the order given, and
    // a value may follow as the next argument or after an equals sign. The fields checked below
    // that are not set here hold the defaults.
    cli::Options o = Parse({"-H", "--digits=3", "-p", "1", "--param", "x", "--db", "f.db", "SELECT ?L, ?C"});
    EXPECT_TRUE(o.header);
    EXPECT_EQ(o.digits, 3);
    EXPECT_EQ(o.params, (std::vector<std::string>{"1", "x"}));
    EXPECT_EQ(o.db, "f.db");
    EXPECT_EQ(o.sql, "SELECT ?L, ?C");
    EXPECT_EQ(o.format, Format::Tsv);
    EXPECT_EQ(o.null, "\\N");
    EXPECT_EQ(o.blockRows, 500);
    EXPECT_EQ(Parse({"--block-rows=1", "SELECT 1"}).blockRows, 1);
    EXPECT_EQ(o.timeout, 0);
    EXPECT_EQ(Parse({"--timeout", "5", "SELECT 1"}).timeout, 5);

    // A double dash ends the options. Without it, SQL that opens with a comment would look like an
    // option, since it starts with dashes too.
    EXPECT_EQ(Parse({"--", "-- note\nSELECT 1"}).sql, "-- note\nSELECT 1");
    EXPECT_EQ(Parse({"--format", "csv", "SELECT 1"}).null, "");
    EXPECT_EQ(Parse({"--format=text", "SELECT 1"}).null, "<NULL>");
    // A single dash is accepted as the value of --import, not read as an option. The batch and
    // skip-bad options are valid here because an import is named; the list below has both refused
    // without one.
    o = Parse({"--format", "csv", "--import", "-", "--batch", "10", "--skip-bad", "-H", "INSERT INTO t VALUES (?L)"});
    EXPECT_EQ(o.import, "-");
    EXPECT_EQ(o.batch, 10);
    EXPECT_TRUE(o.skipBad);

    // Each row breaks one rule: no SQL or blank SQL, a missing or malformed value, a number below
    // its range, two sources of SQL, or options that exclude or require each other. A NULL marker
    // may not hold the characters that its format uses to separate or quote. In the last row -h
    // takes "SELECT 1" as its value, which leaves no statement.
    std::vector<std::vector<const char*>> bad = {
        {},
        {""},
        {"  \n "},
        {"--bogus", "SELECT 1"},
        {"-p"},
        {"--digits", "x", "SELECT 1"},
        {"-f", "a.sql", "SELECT 1"},
        {"SELECT 1", "SELECT 2"},
        {"--db", "f.db;LoadExt=/x.so", "SELECT 1"},
        {"--db", "{a}.db", "SELECT 1"},
        {"--format", "xml", "SELECT 1"},
        {"--null", "", "SELECT 1"},
        {"--batch", "5", "SELECT 1"},
        {"--block-rows", "0", "SELECT 1"},
        {"--timeout", "-1", "SELECT 1"},
        {"--timeout", "1.5", "SELECT 1"},
        {"--skip-bad", "SELECT 1"},
        {"--batch", "0", "--import", "x.csv", "INSERT INTO t VALUES (?L)"},
        {"--format", "text", "--import", "x.csv", "INSERT INTO t VALUES (?L)"},
        {"--import", "x.csv", "-f", "s.sql"},
        {"--import", "x.csv", "-p", "1", "INSERT INTO t VALUES (?L)"},
        {"--single-transaction", "--continue-on-error", "-f", "s.sql"},
        {"--import", "x.csv", "--continue-on-error", "INSERT INTO t VALUES (?L)"},
        {"--format", "csv", "--null", ",", "SELECT 1"},
        {"--format", "csv", "--null", "\"", "SELECT 1"},
        {"--null", "a\tb", "SELECT 1"},
        {"--null", "a\nb", "SELECT 1"},
        {"--format", "csv", "--null", "\r", "SELECT 1"},
        {"-U", "me", "SELECT 1"},
        {"-c", "DSN=x", "-h", "h", "SELECT 1"},
        {"--db", "f.db", "--driver", "pg", "SELECT 1"},
        {"--dsn", "x", "--driver", "pg", "SELECT 1"},
        {"--driver", "sqlite", "-h", "h", "-d", "f.db", "SELECT 1"},
        {"--driver", "sqlite", "SELECT 1"},
        {"--driver", "sqlite", "-d", "a;b.db", "SELECT 1"},
        {"--driver", "pg", "-d", "a;b", "SELECT 1"},
        {"--driver", "pg", "-U", "a}b", "SELECT 1"},
        {"--driver", "pg", "--port", "0", "SELECT 1"},
        {"--driver", "pg", "--port", "x", "SELECT 1"},
        {"-h", "SELECT 1"},
    };
    // The list is copied on each call, so the row is still intact when the message prints its
    // first argument. The empty row needs its own text, because front() on an empty vector is
    // undefined.
    for (auto& argv : bad)
        EXPECT_THROW(Parse(argv), cli::UsageError) << (argv.empty() ? "(none)" : argv.front());
}

// The short names pg, mariadb and sqlite are turned into driver names, and another name such as
// "My Driver" passes through unchanged. The port is checked as a number but kept as text. A
// semicolon in the database name is accepted for mariadb here, while the rejection list has it
// refused for pg and sqlite.
TEST(Options, ServerOptionsAndNullMarkers)
{
    cli::Options o = Parse({"--driver", "pg", "-h", "db.local", "--port=5433", "-U", "me", "-d", "app", "-W",
                            "--timing", "SELECT 1"});
    EXPECT_EQ(o.driver, "PostgreSQL ANSI");
    EXPECT_EQ(o.host, "db.local");
    EXPECT_EQ(o.port, "5433");
    EXPECT_EQ(o.user, "me");
    EXPECT_EQ(o.database, "app");
    EXPECT_TRUE(o.askPassword);
    EXPECT_TRUE(o.timing);
    EXPECT_EQ(Parse({"--driver", "mariadb", "-d", "a;b", "SELECT 1"}).driver, "MariaDB Unicode");
    EXPECT_EQ(Parse({"--driver", "sqlite", "-d", "f.db", "SELECT 1"}).driver, "SQLite3");
    EXPECT_EQ(Parse({"--driver", "My Driver", "SELECT 1"}).driver, "My Driver");
    EXPECT_EQ(Parse({"--dsn", "app", "-U", "me", "SELECT 1"}).dsn, "app");
    // A marker may hold what the other format separates with.
    EXPECT_EQ(Parse({"--null", ",", "SELECT 1"}).null, ",");
    EXPECT_EQ(Parse({"--format", "csv", "--null", "\t", "SELECT 1"}).null, "\t");
}

TEST(Connection, ServerOptionsBuildTheStringEachValueBraced)
{
    // This is set to show that server options win over the environment: were it used, the results
    // would start with DSN=ignored. The password is cleared because it would add a PWD part to the
    // strings. The environment belongs to the whole process, so the test clears both variables
    // again before it ends.
    setenv("ROWVANE_CONNECT", "DSN=ignored", 1);
    unsetenv("ROWVANE_PASSWORD");
    // A value is put in braces when it holds a semicolon or a brace, or has blanks at its ends,
    // and a closing brace inside is doubled. So x}y becomes {x}}y}, and {odd} becomes {{odd}}}:
    // one brace opens, the text follows with its closing brace doubled, and one brace closes. A
    // blank inside, as in PostgreSQL ANSI, needs no braces. The parts follow a fixed order,
    // whatever the order of the options.
    struct Case {
        std::vector<const char*> args;
        const char* connect;
    } cases[] = {
        {{"--driver", "pg", "-h", "127.0.0.1", "--port", "5432", "-U", "me", "-d", "app"},
         "Driver=PostgreSQL ANSI;Server=127.0.0.1;Port=5432;Database=app;Uid=me"},
        {{"--driver", "mariadb", "-U", "a;b", "-d", "x}y"}, "Driver=MariaDB Unicode;Database={x}}y};Uid={a;b}"},
        {{"--driver", "{odd}", "-d", " padded "}, "Driver={{odd}}};Database={ padded }"},
        {{"--dsn", "app;x", "-h", "h"}, "DSN={app;x};Server=h"},
        {{"--driver", "sqlite", "-d", "f.db"}, "Driver=SQLite3;Database=f.db"},
    };
    for (Case& c : cases) {
        // The parser refuses a command line without SQL, so each row gets a statement here. That
        // is why the loop variable is not const.
        c.args.push_back("SELECT 1");
        EXPECT_EQ(cli::ConnectionString(Parse(c.args)), c.connect) << c.connect;
    }
    // The password comes from the environment and is added last, by the same brace rule: p;w}d
    // turns into {p;w}}d}. Left bare, its semicolon would end the attribute early.
    setenv("ROWVANE_PASSWORD", "p;w}d", 1);
    EXPECT_EQ(cli::ConnectionString(Parse({"--dsn", "app", "SELECT 1"})), "DSN=app;PWD={p;w}}d}");
    unsetenv("ROWVANE_PASSWORD");
    EXPECT_EQ(cli::ConnectionString(Parse({"SELECT 1"})), "DSN=ignored");
    unsetenv("ROWVANE_CONNECT");
}

TEST(Connection, PasswordQuotedAndStreamingAdded)
{
    // The options are filled in directly, without the parser, so the connection string is tested
    // on its own. A string given in connect is kept as it stands and the password is appended to
    // it.
    cli::Options o;
    o.connect = "Driver=SQLite3;Database=x";
    setenv("ROWVANE_PASSWORD", "a}b;c", 1);
    EXPECT_EQ(cli::ConnectionString(o), "Driver=SQLite3;Database=x;PWD={a}}b;c}");
    unsetenv("ROWVANE_PASSWORD");
    // With neither a connect option nor the variable set, the result falls back to a SQLite file
    // in the working directory, with the streaming attribute already in it.
    o.connect.clear();
    unsetenv("ROWVANE_CONNECT");
    EXPECT_EQ(cli::ConnectionString(o), "Driver=SQLite3;Database=rowvane.db;StepAPI=1");

    // The driver's file name selects the attributes, and one that the connection string already
    // sets is not added again, so the user's own choice holds. Names match without regard to case
    // or to blanks around them. With Fetch=50 given, UseDeclareFetch is still added, but with
    // UseDeclareFetch given nothing is. Text inside a braced password does not count as an
    // attribute.
    struct Case {
        const char* driver;
        const char* connect;
        const char* added;
    } cases[] = {
        {"psqlodbca.so", "DSN=app", "UseDeclareFetch=1;Fetch=1000"},
        {"psqlodbcw.so", "Driver={PostgreSQL Unicode};Server=h", "UseDeclareFetch=1;Fetch=1000"},
        {"psqlodbca.so", "DSN=app;usedeclarefetch=0", ""},
        {"psqlodbca.so", "DSN=app;Fetch=50", "UseDeclareFetch=1"},
        {"psqlodbca.so", "DSN=app; UseDeclareFetch =1", ""},
        {"psqlodbca.so", "DSN=app;Pwd={x;UseDeclareFetch=0}", "UseDeclareFetch=1;Fetch=1000"},
        {"libsqlite3odbc.so", "DSN=local", "StepAPI=1"},
        {"libsqlite3odbc.so", "Driver=SQLite3;Database=a.db;StepAPI=0", ""},
        {"libmaodbc.so", "DSN=maria", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cli::StreamingAttributes(c.driver, c.connect), c.added) << c.driver << " " << c.connect;
}

// The marker's letter decides the type stored, and a marker without a letter, passed as a zero
// character, stores a string. The expected texts come from the variable's own conversion, not from
// the tool's output code, which is why 2.5 reads 2.50 and dates show the day first. The Y row
// proves that a number was stored: byte 65 prints as the character A.
TEST(ParamText, ConvertsByLetter)
{
    struct Case {
        char letter;
        const char* text;
        DWORD type;
        const char* asText;
    } cases[] = {
        {'L', "-2147483648", DBVT_LONG, "-2147483648"},
        {'I', "32767", DBVT_SHORT, "32767"},
        {'Y', "65", DBVT_UCHAR, "A"},
        {'D', "2.5", DBVT_DOUBLE, "2.50"},
        {'F', "0.25", DBVT_SINGLE, "0.25"},
        {'B', "true", DBVT_LONG, "1"},
        {'B', "f", DBVT_LONG, "0"},
        {'T', "2003-07-04 09:30", DBVT_DATE, "04/07/2003 09:30"},
        {'T', "2003-07-04T09:30", DBVT_DATE, "04/07/2003 09:30"},
        {'T', "2003-07-04", DBVT_DATE, "04/07/2003 00:00"},
        {'X', "0x01abFF", DBVT_BINARY, "0x01abff"},
        {'C', "text", DBVT_STRING, "text"},
        {'\0', "12", DBVT_STRING, "12"},
    };
    for (const Case& c : cases) {
        Rowvane::CQueryVar v;
        cli::SetParam(v, c.letter, c.text, 1);
        EXPECT_EQ(v.m_dwType, c.type) << c.text;
        EXPECT_STREQ(static_cast<const char*>(v), c.asText) << c.text;
    }
}

TEST(ParamText, RejectsTextsThatDoNotConvert)
{
    // Several rows sit just past a limit: 2147483648 is one more than a 32-bit long holds, 256 one
    // more than a byte, and 1e39 is beyond a single's range of about 3.4e38. Binary text needs the
    // 0x prefix and an even number of digits. Year 50 and a fraction of a second are refused for a
    // parameter, although the timestamp parser tested further down accepts early years and
    // fractions.
    struct Case {
        char letter;
        const char* text;
    } cases[] = {
        {'L', "2147483648"}, {'L', "12x"},        {'L', ""},
        {'I', "40000"},      {'Y', "256"},        {'Y', "-1"},
        {'D', "abc"},        {'D', "1e400"},      {'F', "1e39"},
        {'F', "-3.5e38"},    {'B', "yes"},        {'T', "2003-13-01"},
        {'T', "2003-02-29"}, {'T', "0050-01-01"}, {'T', "2003-07-04 09:30:15.5"},
        {'X', "01ab"},       {'X', "0x1"},        {'X', "0xzz"},
    };
    for (const Case& c : cases) {
        Rowvane::CQueryVar v;
        // The exception is caught by hand because its message matters: it must name the parameter
        // by the number passed in, here 3. A call that returns normally is reported as a failure
        // by the line after it.
        try {
            cli::SetParam(v, c.letter, c.text, 3);
            ADD_FAILURE() << "accepted " << c.letter << " " << c.text;
        } catch (const cli::UsageError& e) {
            EXPECT_NE(std::string(e.what()).find("parameter 3"), std::string::npos) << e.what();
        }
    }
}

TEST(ParamText, NullMarkerNullsEveryKindOfMarker)
{
    // The zero character is appended separately to stand for the marker without a letter. Written
    // inside the literal it would be lost, since building a string from a literal stops at the
    // first zero.
    for (char letter : std::string("LIYFDBTCX") + '\0') {
        Rowvane::CQueryVar v;
        // Starting from a real value proves that the call sets NULL, not that a fresh variable
        // happened to be NULL.
        v = 7L;
        cli::SetParam(v, letter, "<NULL>", 1);
        EXPECT_TRUE(v.IsNull()) << letter;
    }
}

// Formats a timestamp as the tool prints it for the given SQL type. The fields are written
// straight into the variable, past the date class, so that nanoseconds and years such as 50 or
// 10000 reach the formatter unchanged.
std::string Iso(const TIMESTAMP_STRUCT& ts, short sqlType)
{
    Rowvane::CQueryVar v;
    // Which date this is does not matter. The assignment makes the variable a date and gives it
    // the storage that is overwritten next; without it m_pdate would not point to a timestamp.
    COleDateTime any(2000, 1, 1, 0, 0, 0);
    v = any;
    *v.m_pdate = ts;
    std::string out;
    cli::AppendValue(out, v, sqlType);
    return out;
}

TEST(ValueText, DatesFromTheirFields)
{
    // The SQL type picks the parts that are printed: a time drops its date, and a date drops its
    // time. Both the older and the newer ODBC type codes are covered. The fraction counts
    // nanoseconds and loses its trailing zeros, so 250000000 prints as .25 and 0 prints no point
    // at all. Years are padded to four digits but may be longer.
    struct Case {
        TIMESTAMP_STRUCT ts;
        short sqlType;
        const char* text;
    } cases[] = {
        {{2003, 7, 4, 9, 30, 15, 0}, SQL_TIMESTAMP, "2003-07-04 09:30:15"},
        {{2003, 7, 4, 9, 30, 15, 250000000}, SQL_TYPE_TIMESTAMP, "2003-07-04 09:30:15.25"},
        {{2003, 7, 4, 9, 30, 15, 123456789}, SQL_TIMESTAMP, "2003-07-04 09:30:15.123456789"},
        {{2003, 7, 4, 0, 0, 0, 0}, SQL_DATE, "2003-07-04"},
        {{2003, 7, 4, 0, 0, 0, 0}, SQL_TYPE_DATE, "2003-07-04"},
        {{2026, 12, 24, 9, 30, 15, 500000000}, SQL_TIME, "09:30:15.5"},
        {{2026, 12, 24, 23, 59, 59, 0}, SQL_TYPE_TIME, "23:59:59"},
        {{50, 3, 1, 0, 0, 0, 0}, SQL_TIMESTAMP, "0050-03-01 00:00:00"},
        {{1, 1, 1, 0, 0, 0, 0}, SQL_DATE, "0001-01-01"},
        {{10000, 1, 1, 0, 0, 0, 0}, SQL_DATE, "10000-01-01"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Iso(c.ts, c.sqlType), c.text) << c.text;
}

TEST(ValueText, NumbersReadBackAsTheSameValue)
{
    // The list takes in the smallest positive double, 5e-324, and the largest, where too few
    // digits or a careless parse would show first. The comparison is exact on purpose: a tolerance
    // would hide a lost last digit.
    const double doubles[] = {1e-10, 0.1,    1.0 / 3,           -2.5,
                              1e300, 5e-324, 123456789012345.0, std::numeric_limits<double>::max()};
    for (double d : doubles) {
        Rowvane::CQueryVar v(d);
        std::string text;
        cli::AppendValue(text, v, SQL_DOUBLE);
        double back = 0;
        ASSERT_TRUE(cli::ParseDouble(text, back)) << text;
        EXPECT_EQ(back, d) << text;
    }
    // Singles go through their own parser. 1e-40f lies below the normal range of a float, so it
    // checks that such tiny values are not refused or turned to zero.
    const float floats[] = {0.1f, 1e-40f, 3.4e38f, -7.25f};
    for (float f : floats) {
        Rowvane::CQueryVar v(f);
        std::string text;
        cli::AppendValue(text, v, SQL_REAL);
        float back = 0;
        ASSERT_TRUE(cli::ParseFloat(text, back)) << text;
        EXPECT_EQ(back, f) << text;
    }
    // These rows fix the exact spelling. Negative zero keeps its sign, and NaN can be checked
    // because texts are compared, whereas NaN as a number does not equal itself. The lowest long
    // is written as a subtraction, since 2147483648 on its own does not fit a 32-bit long.
    struct Case {
        Rowvane::CQueryVar value;
        const char* text;
    } cases[] = {
        {Rowvane::CQueryVar(1e-10), "1e-10"},
        {Rowvane::CQueryVar(0.1f), "0.1"},
        // PostgreSQL's notation: fixed from 1e-4 to below 1e15 (a single's 1e6).
        {Rowvane::CQueryVar(100000.0), "100000"},
        {Rowvane::CQueryVar(123456789012345.0), "123456789012345"},
        {Rowvane::CQueryVar(1e15), "1e+15"},
        {Rowvane::CQueryVar(0.0001), "0.0001"},
        {Rowvane::CQueryVar(0.00001), "1e-05"},
        {Rowvane::CQueryVar(-0.0), "-0"},
        {Rowvane::CQueryVar(123456.79f), "123456.79"},
        {Rowvane::CQueryVar(16777216.0f), "1.6777216e+07"},
        {Rowvane::CQueryVar(std::numeric_limits<double>::infinity()), "Infinity"},
        {Rowvane::CQueryVar(-std::numeric_limits<double>::infinity()), "-Infinity"},
        {Rowvane::CQueryVar(std::nan("")), "NaN"},
        {Rowvane::CQueryVar(-2147483647L - 1), "-2147483648"},
        {Rowvane::CQueryVar(static_cast<short>(-5)), "-5"},
    };
    for (Case& c : cases) {
        std::string text;
        // SQL_DOUBLE is passed even for singles and integers, so the variable's own type has to
        // decide the text: 0.1f must give 0.1, not the longer digits of the double nearest to it.
        cli::AppendValue(text, c.value, SQL_DOUBLE);
        EXPECT_EQ(text, c.text);
    }
}

TEST(ValueText, BinaryOfAnyLengthAsHex)
{
    // Each byte becomes two digits after the 0x prefix, so 100000 bytes give 200002 characters.
    // The pattern i * 7 makes neighbouring bytes differ: the first four are 00, 07, 0e and 15, and
    // the last, 99999 * 7 cut to a byte, is 0x59. A shifted or shortened copy would not match.
    const size_t n = 100000;
    CLongBinary data;
    // Moveable memory is reached through a handle, so it has to be locked to get a pointer, and
    // that pointer must not be used after the unlock.
    data.m_hData = GlobalAlloc(GMEM_MOVEABLE, n);
    data.m_dwDataLength = n;
    unsigned char* p = static_cast<unsigned char*>(GlobalLock(data.m_hData));
    for (size_t i = 0; i < n; ++i)
        p[i] = static_cast<unsigned char>(i * 7);
    GlobalUnlock(data.m_hData);
    Rowvane::CQueryVar v(data);
    std::string text;
    cli::AppendValue(text, v, SQL_LONGVARBINARY);
    ASSERT_EQ(text.size(), 2 + 2 * n);
    EXPECT_EQ(text.substr(0, 10), "0x00070e15");
    std::string bytes;
    ASSERT_TRUE(cli::ParseHex(text, bytes));
    EXPECT_EQ(bytes.size(), n);
    EXPECT_EQ(static_cast<unsigned char>(bytes[n - 1]), static_cast<unsigned char>((n - 1) * 7));
}

TEST(TextParse, Timestamps)
{
    // Seconds may be left out, but a fraction needs them and has one to nine digits, scaled to
    // nanoseconds: .25 gives 250000000. Month, day and year need their full width. 2000 was a leap
    // year and 1900 was not, as a century must divide by 400. Year 0 and a trailing blank are
    // refused.
    struct Case {
        const char* text;
        bool ok;
        TIMESTAMP_STRUCT ts;
    } cases[] = {
        {"2003-07-04", true, {2003, 7, 4, 0, 0, 0, 0}},
        {"2003-07-04 09:30", true, {2003, 7, 4, 9, 30, 0, 0}},
        {"2003-07-04T09:30:15", true, {2003, 7, 4, 9, 30, 15, 0}},
        {"2003-07-04 09:30:15.25", true, {2003, 7, 4, 9, 30, 15, 250000000}},
        {"2003-07-04 09:30:15.123456789", true, {2003, 7, 4, 9, 30, 15, 123456789}},
        {"2000-02-29 23:59:59", true, {2000, 2, 29, 23, 59, 59, 0}},
        {"0001-01-01", true, {1, 1, 1, 0, 0, 0, 0}},
        {"1900-02-29", false, {}},
        {"2003-04-31", false, {}},
        {"2003-07-04 24:00", false, {}},
        {"2003-07-04 09:60", false, {}},
        {"2003-07-04 09:30:15.", false, {}},
        {"2003-07-04 09:30:15.1234567890", false, {}},
        {"2003-07-04 09:30.5", false, {}},
        {"2003-7-4", false, {}},
        {"0000-01-01", false, {}},
        {"2003-07-04 ", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        TIMESTAMP_STRUCT ts;
        // Stopping here on a mismatch matters, because ts starts uninitialised and is read below
        // on the strength of a successful parse.
        ASSERT_EQ(cli::ParseTimestamp(c.text, true, ts), c.ok) << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(Iso(ts, SQL_TIMESTAMP), Iso(c.ts, SQL_TIMESTAMP)) << c.text;
        EXPECT_EQ(ts.fraction, c.ts.fraction) << c.text;
    }
}

// A writer on a throwaway output: fields go to its buffer, never written.
struct Writer {
    explicit Writer(Format format, const char* null = nullptr)
    {
        opts.format = format;
        // The default markers repeat those the option parser sets for each format. Options are
        // filled in directly here, so the parser's checks on markers do not apply.
        opts.null = null ? null : format == Format::Tsv ? "\\N" : format == Format::Csv ? "" : "<NULL>";
    }
    // Returns one row as the writer encodes it, without a line end. The separators are added here,
    // since the writer's Field call adds just the encoded text. The buffer is copied and then
    // emptied, so that the next call does not start with this row's text.
    std::string Fields(const std::vector<std::string>& texts)
    {
        cli::RowWriter w(out, opts);
        for (size_t i = 0; i < texts.size(); ++i) {
            if (i)
                out.Buffer() += opts.format == Format::Csv ? ',' : '\t';
            w.Field(texts[i]);
        }
        std::string line = out.Buffer();
        out.Buffer().clear();
        return line;
    }
    cli::Options opts;
    cli::Output out{"/dev/null"};
};

TEST(RowWriter, EscapesAndQuotesByFormat)
{
    // Text that equals the NULL marker has to come out differently from NULL. In TSV its first
    // byte becomes an octal escape: with marker NULL the text NULL turns into \116ULL, 116 being N
    // in octal. With marker \t a tab may not use its usual escape, so it becomes \011. CSV puts
    // quotes around such text instead, which is why an empty field is quoted under the default
    // marker but bare under NA. The text format escapes nothing.
    struct Case {
        Format format;
        const char* null;
        std::vector<std::string> fields;
        const char* line;
    } cases[] = {
        {Format::Tsv, nullptr, {"a\tb", "x\ny", "c\\d", "e\rf"}, "a\\tb\tx\\ny\tc\\\\d\te\\rf"},
        {Format::Tsv, nullptr, {"\\N", "<NULL>", ""}, "\\\\N\t<NULL>\t"},
        {Format::Tsv, "NULL", {"NULL", "NULLx"}, "\\116ULL\tNULLx"},
        {Format::Tsv, "\\t", {"\t"}, "\\011"},
        {Format::Csv,
         nullptr,
         {"plain", "", "a,b", "say \"hi\"", "two\nlines"},
         "plain,\"\",\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\""},
        {Format::Csv, "NA", {"NA", "", "\\N"}, "\"NA\",,\\N"},
        {Format::Text, nullptr, {"a\tb", "<NULL>"}, "a\tb\t<NULL>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Writer(c.format, c.null).Fields(c.fields), c.line) << c.line;
}

// Reads a whole input from memory and returns the fields of its records in one flat list, with the
// line each record starts on and the record count if asked for. The size is passed explicitly, so
// a zero byte in the input does not cut it short. The stream is opened for reading, which is what
// makes the const_cast acceptable.
std::vector<cli::Field> ReadAll(const std::string& input, Format format, const std::string& null,
                                std::vector<long>* lines = nullptr, size_t* records = nullptr)
{
    std::FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    cli::RecordReader reader(in, format, null);
    std::vector<cli::Field> all, fields;
    size_t n = 0;
    while (reader.Next(fields)) {
        ++n;
        if (lines)
            lines->push_back(reader.Line());
        // Next fills the same vector for each record, so its fields are copied out before the
        // following call.
        all.insert(all.end(), fields.begin(), fields.end());
    }
    std::fclose(in);
    if (records)
        *records = n;
    return all;
}

TEST(RecordReader, ReadsByPostgresRules)
{
    // NULL is told from text before escapes or quotes are removed: in CSV a bare empty field is
    // NULL but "" is empty text, and in TSV \N is NULL but \\N is the text \N. \101 and \x42 are A
    // and B by their codes, and \q is just q. A record that contains a line break moves the next
    // one's line on by two. The byte order mark is a separate literal because a following a would
    // be read as part of its last hex escape.
    struct Case {
        Format format;
        const char* input;
        std::vector<const char*> fields;  // nullptr for NULL
        std::vector<long> lines;
    } cases[] = {
        {Format::Csv, "1,a\n2,\"b,c\"\n", {"1", "a", "2", "b,c"}, {1, 2}},
        {Format::Csv, "1,\"x\ny\"\r\n3,\n", {"1", "x\ny", "3", nullptr}, {1, 3}},
        {Format::Csv, ",\"\",\"say \"\"hi\"\"\"", {nullptr, "", "say \"hi\""}, {1}},
        {Format::Csv, "a\rb,c\r\n", {"a\rb", "c"}, {1}},
        {Format::Tsv, "1\ta\\tb\\\\\n\\N\t\\\\N\r\n", {"1", "a\tb\\", nullptr, "\\N"}, {1, 2}},
        {Format::Tsv, "\\101\\x42\\q\t\n", {"ABq", ""}, {1}},
        // A backslash takes the byte after it: a tab, a newline, a CR.
        {Format::Tsv, "abc\\\tx\ty\n", {"abc\tx", "y"}, {1}},
        {Format::Tsv, "a\\\nb\tc\n2\t\\\r\r\n", {"a\nb", "c", "2", "\r"}, {1, 3}},
        {Format::Tsv, "end\\", {"end\\"}, {1}},
        // A byte order mark starts no field; one later is a field's.
        {Format::Tsv, "\xEF\xBB\xBF" "a\tb\n\xEF\xBB\xBF\n", {"a", "b", "\xEF\xBB\xBF"}, {1, 2}},
        {Format::Csv, "\xEF\xBB\xBF\"a\",b\n", {"a", "b"}, {1}},
        {Format::Csv, "\xEF\xBB\xBF", {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<long> lines;
        std::vector<cli::Field> got = ReadAll(c.input, c.format, c.format == Format::Csv ? "" : "\\N", &lines);
        // The sizes must agree before the loop indexes both lists by the same position.
        ASSERT_EQ(got.size(), c.fields.size()) << c.input;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].null, c.fields[i] == nullptr) << c.input << " field " << i;
            // A null pointer marks an expected NULL and must not be compared as text, since
            // building or comparing a string from it is undefined.
            if (c.fields[i]) {
                EXPECT_EQ(got[i].text, c.fields[i]) << c.input << " field " << i;
            }
        }
        EXPECT_EQ(lines, c.lines) << c.input;
    }
    // Input that ends inside a quoted field is an error, not a record cut short.
    EXPECT_THROW(ReadAll("1,\"open\n", Format::Csv, ""), cli::RecordError);
    // A NUL byte is kept, for the import to refuse.
    EXPECT_EQ(ReadAll(std::string("a\0b,c\n", 6), Format::Csv, "")[0].text, std::string("a\0b", 3));
}

// What the writer writes, the reader reads back the same, NULL included.
TEST(RecordReader, ReadsBackWhatTheWriterWrites)
{
    // The texts include every marker used below, the separators, quotes, line breaks and the
    // backslash, so each format meets values that would be misread if written bare.
    const std::vector<std::string> texts = {"",       "plain", "a\tb",  "x\ny", "back\\slash", "\\N",
                                            "<NULL>", "NULL",  "\"q\"", "a,b",  "cr\r",        " spaced "};
    struct Case {
        Format format;
        const char* null;
    } cases[] = {{Format::Tsv, nullptr}, {Format::Tsv, "NULL"}, {Format::Csv, nullptr}, {Format::Csv, "NULL"}};
    for (const Case& c : cases) {
        Writer w(c.format, c.null);
        std::string input;
        for (const std::string& t : texts)
            input += w.Fields({t, "end"}) + "\n";
        // The marker is added raw, past the writer, because sending it through Field would encode
        // it as ordinary text and it would not read back as NULL.
        input += w.opts.null + (c.format == Format::Csv ? ",end\n" : "\tend\n");
        size_t records = 0;
        std::vector<cli::Field> got = ReadAll(input, c.format, w.opts.null, nullptr, &records);
        ASSERT_EQ(records, texts.size() + 1) << input;
        // Each record holds its text and the word end, so text i lies at index 2 * i. With 12
        // texts there are 13 records, and the NULL lies at index 24.
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_FALSE(got[2 * i].null) << texts[i];
            EXPECT_EQ(got[2 * i].text, texts[i]);
        }
        EXPECT_TRUE(got[2 * texts.size()].null) << input;
    }
}

TEST(ValuesGroup, SplitsPlainInsertsOnly)
{
    // A split succeeds when the statement has one VALUES group and its parameter markers all lie
    // inside it. Head, group and tail put together give the original text again, blanks and
    // comments included. A second group, a marker in RETURNING, no marker at all, or VALUES inside
    // a subquery or a quoted name is refused. Parentheses inside strings do not count, and under
    // MariaDB 'a\')' is one string.
    struct Case {
        const char* sql;
        bool ok;
        const char* head;
        const char* group;
        const char* tail;
        Rowvane::ESqlDialect dialect = Rowvane::ESqlDialect::common;
    } cases[] = {
        {"INSERT INTO t VALUES (?, ?)", true, "INSERT INTO t VALUES ", "(?, ?)", ""},
        {"insert into t(a, b) values(?, lower(?)) ON CONFLICT DO NOTHING", true, "insert into t(a, b) values",
         "(?, lower(?))", " ON CONFLICT DO NOTHING"},
        {"-- load\nINSERT INTO t VALUES ('(', ?, ')');", true, "-- load\nINSERT INTO t VALUES ", "('(', ?, ')')", ";"},
        {"REPLACE INTO t VALUES (?)", true, "REPLACE INTO t VALUES ", "(?)", ""},
        {"INSERT INTO t VALUES (?), (0)", false, "", "", ""},
        {"INSERT INTO t SELECT ? WHERE ? > 0", false, "", "", ""},
        {"INSERT INTO t SELECT * FROM (VALUES (?)) v", false, "", "", ""},
        {"INSERT INTO t VALUES (?) RETURNING ?", false, "", "", ""},
        {"INSERT INTO t VALUES (1)", false, "", "", ""},
        {"UPDATE t SET a = ? WHERE b IN (SELECT 1)", false, "", "", ""},
        {"INSERT INTO \"values\" SELECT ?", false, "", "", ""},
        {"INSERT INTO t VALUES (?, 'a\\')', ?)", true, "INSERT INTO t VALUES ", "(?, 'a\\')', ?)", "",
         Rowvane::ESqlDialect::mariadb},
        {"# ?\nINSERT INTO t VALUES (?)", true, "# ?\nINSERT INTO t VALUES ", "(?)", "", Rowvane::ESqlDialect::mariadb},
    };
    for (const Case& c : cases) {
        cli::ValuesGroup parts;
        ASSERT_EQ(cli::SplitValuesGroup(c.sql, parts, c.dialect), c.ok) << c.sql;
        if (!c.ok)
            continue;
        EXPECT_EQ(parts.head, c.head);
        EXPECT_EQ(parts.group, c.group);
        EXPECT_EQ(parts.tail, c.tail);
    }
}

TEST(Runner, CallsAndFirstWords)
{
    // The first word is found behind blanks and comments and given in upper case, and an opening
    // brace counts as a word. It is matched whole, so callme is no call. Outside MariaDB a #
    // starts no comment, so the last row has no first word and is not taken for a call, even
    // though CALL stands on the next line.
    struct Case {
        const char* sql;
        const char* word;
        bool call;
        Rowvane::ESqlDialect dialect = Rowvane::ESqlDialect::common;
    } cases[] = {
        {"{?L = call f(?)}", "{", true},
        {"  call p(1)", "CALL", true},
        {"-- c\n/* d */ insert into t", "INSERT", false},
        {"SELECT 1", "SELECT", false},
        {"callme()", "CALLME", false},
        {"# c\n{call p(?)}", "{", true, Rowvane::ESqlDialect::mariadb},
        {"# c\nCALL p()", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cli::FirstWord(c.sql, c.dialect), c.word) << c.sql;
        EXPECT_EQ(cli::IsCall(c.sql, c.dialect), c.call) << c.sql;
    }
}

TEST(Runner, StatementsThatEndTheTransaction)
{
    using End = cli::TransactionEnd;
    // The same text can differ by dialect: END commits in the common one but not in MariaDB, where
    // CREATE TABLE commits implicitly. Temporary tables are the exception there, also behind OR
    // REPLACE, so the words after CREATE or DROP have to be looked at. ROLLBACK TO SAVEPOINT
    // leaves the transaction open and so counts as no end.
    constexpr Rowvane::ESqlDialect kMaria = Rowvane::ESqlDialect::mariadb;
    struct Case {
        const char* sql;
        End end;
        Rowvane::ESqlDialect dialect = Rowvane::ESqlDialect::common;
    } cases[] = {
        {"COMMIT", End::commit},
        {"-- done\n  commit work", End::commit},
        {"END", End::commit},
        {"ROLLBACK", End::rollback},
        {"abort", End::rollback},
        {"ROLLBACK TO SAVEPOINT a", End::none},
        {"CREATE TABLE t (a int)", End::none},
        {"INSERT INTO t VALUES (1)", End::none},
        {"COMMIT", End::commit, kMaria},
        {"END", End::none, kMaria},
        {"# c\nCREATE TABLE t (a int)", End::implicitCommit, kMaria},
        {"create or replace table t (a int)", End::implicitCommit, kMaria},
        {"CREATE TEMPORARY TABLE t (a int)", End::none, kMaria},
        {"CREATE OR REPLACE TEMPORARY TABLE t (a int)", End::none, kMaria},
        {"DROP TEMPORARY TABLE t", End::none, kMaria},
        {"ALTER TABLE t ADD b int", End::implicitCommit, kMaria},
        {"TRUNCATE t", End::implicitCommit, kMaria},
        {"START TRANSACTION", End::implicitCommit, kMaria},
        {"BEGIN NOT ATOMIC SELECT 1; END", End::none, kMaria},
        {"UPDATE t SET a = 1", End::none, kMaria},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cli::EndOfTransaction(c.sql, c.dialect), c.end) << c.sql;
}

TEST(Runner, TimingTextAsPsqlSaysIt)
{
    // Longer times add a clock reading in parentheses, with hours and days appearing once they are
    // needed. 3723004 ms is 3600000 + 120000 + 3004, hence 01:02:03.004, and 90061000 ms is one
    // day of 86400000 plus 3661000, hence 1 d 01:01:01.000.
    struct Case {
        double ms;
        const char* text;
    } cases[] = {
        {0.25, "Time: 0.250 ms"},
        {999.5, "Time: 999.500 ms"},
        {62500, "Time: 62500.000 ms (01:02.500)"},
        {3723004, "Time: 3723004.000 ms (01:02:03.004)"},
        {90061000, "Time: 90061000.000 ms (1 d 01:01:01.000)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cli::TimingText(c.ms), c.text) << c.ms;
}

}  // namespace
