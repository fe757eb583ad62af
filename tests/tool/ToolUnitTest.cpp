// The tool's own logic: option parsing, script splitting, parameter texts.
#include <cstdlib>

#include <gtest/gtest.h>

#include "cli/Options.h"
#include "cli/ParamText.h"
#include "cli/Script.h"

namespace {

using cli::SplitStatements;

TEST(Script, SplitsAtSemicolonEndingALineOutsideQuotes)
{
    struct Case {
        const char* text;
        std::vector<std::string> statements;
    } cases[] = {
        {"SELECT 1;\nSELECT 2;\n", {"SELECT 1", "SELECT 2"}},
        {"SELECT 1;  \nSELECT 2", {"SELECT 1", "SELECT 2"}},
        {"SELECT 'a;\nb';\nSELECT 2;", {"SELECT 'a;\nb'", "SELECT 2"}},
        {"SELECT 1; SELECT 2;\n", {"SELECT 1; SELECT 2"}},
        {"SELECT \"x;\n\" FROM t;\n", {"SELECT \"x;\n\" FROM t"}},
        {"-- note;\nSELECT 1;\n", {"-- note;\nSELECT 1"}},
        {"/* a;\n */ SELECT 1;", {"/* a;\n */ SELECT 1"}},
        {";\n;\n  \n", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitStatements(c.text), c.statements) << c.text;
}

TEST(Options, ParsesAndRejects)
{
    const char* ok[] = {"rowvane", "-H", "--digits=3", "-p", "1", "--param", "x", "--db", "f.db", "SELECT ?L, ?C"};
    cli::Options o = cli::ParseOptions(10, const_cast<char**>(ok));
    EXPECT_TRUE(o.header);
    EXPECT_EQ(o.digits, 3);
    EXPECT_EQ(o.params, (std::vector<std::string>{"1", "x"}));
    EXPECT_EQ(o.db, "f.db");
    EXPECT_EQ(o.sql, "SELECT ?L, ?C");

    std::vector<std::vector<const char*>> bad = {
        {"rowvane"},
        {"rowvane", "--bogus", "SELECT 1"},
        {"rowvane", "-p"},
        {"rowvane", "--digits", "x", "SELECT 1"},
        {"rowvane", "-f", "a.sql", "SELECT 1"},
        {"rowvane", "SELECT 1", "SELECT 2"},
    };
    for (auto& argv : bad)
        EXPECT_THROW(cli::ParseOptions(static_cast<int>(argv.size()), const_cast<char**>(argv.data())),
                     cli::UsageError)
            << argv.back();
}

TEST(Options, PasswordFromEnvironmentIsQuoted)
{
    cli::Options o;
    o.connect = "Driver=SQLite3;Database=x";
    setenv("ROWVANE_PASSWORD", "a}b;c", 1);
    EXPECT_EQ(cli::ConnectionString(o), "Driver=SQLite3;Database=x;PWD={a}}b;c}");
    o.connect = "DRIVER=PostgreSQL ANSI;Uid=u";
    EXPECT_EQ(cli::ConnectionString(o), "DRIVER=PostgreSQL ANSI;Uid=u;UseDeclareFetch=1;Fetch=1000;PWD={a}}b;c}");
    o.connect = "Driver=PostgreSQL ANSI;UseDeclareFetch=0";
    EXPECT_EQ(cli::ConnectionString(o), "Driver=PostgreSQL ANSI;UseDeclareFetch=0;PWD={a}}b;c}");
    o.connect = "Driver=MariaDB Unicode;Server=127.0.0.1;Database=postgresql";
    EXPECT_EQ(cli::ConnectionString(o), "Driver=MariaDB Unicode;Server=127.0.0.1;Database=postgresql;PWD={a}}b;c}")
        << "no option of another driver";
    unsetenv("ROWVANE_PASSWORD");
    o.connect.clear();
    unsetenv("ROWVANE_CONNECT");
    EXPECT_EQ(cli::ConnectionString(o), "Driver=SQLite3;Database=rowvane.db;StepAPI=1");
}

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
        {'T', "2003-07-04 09:30", DBVT_DATE, "04/07/2003 09:30"},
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
    struct Case {
        char letter;
        const char* text;
    } cases[] = {
        {'L', "2147483648"}, {'L', "12x"}, {'L', ""},         {'I', "40000"},
        {'Y', "256"},        {'Y', "-1"},  {'D', "abc"},      {'B', "yes"},
        {'T', "2003-13-01"}, {'T', "2003-07-04T09:30"},       {'X', "01ab"},
        {'X', "0x1"},        {'X', "0xzz"}, {'L', "<NULL>"},
    };
    for (const Case& c : cases) {
        Rowvane::CQueryVar v;
        try {
            cli::SetParam(v, c.letter, c.text, 3);
            ADD_FAILURE() << "accepted " << c.letter << " " << c.text;
        } catch (const cli::UsageError& e) {
            EXPECT_NE(std::string(e.what()).find("parameter 3"), std::string::npos) << e.what();
        }
    }
    Rowvane::CQueryVar v;
    cli::SetParam(v, '\0', "<NULL>", 1);
    EXPECT_TRUE(v.IsNull());
}

}  // namespace
