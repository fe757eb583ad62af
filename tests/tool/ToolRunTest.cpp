// The rowvane tool run as a user runs it: a subprocess on real databases.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/Databases.h"

namespace {

struct Result {
    int status;
    std::string out;
    std::string err;
};

std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string Slurp(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ToolRun : public ::testing::Test {
protected:
    // Runs the tool with `args` (already shell-quoted) in the test's folder.
    Result Run(const std::string& args, const std::string& env = "")
    {
        std::string dir = m_db.Path().substr(0, m_db.Path().rfind('/'));
        std::string cmd = "cd " + Quote(dir) + " && env -u ROWVANE_CONNECT -u ROWVANE_PASSWORD " + env + " " +
                          ROWVANE_TOOL + " </dev/null " + args + " >out.txt 2>err.txt";
        int rc = std::system(cmd.c_str());
        return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, Slurp(dir + "/out.txt"), Slurp(dir + "/err.txt")};
    }

    std::string Dir() const { return m_db.Path().substr(0, m_db.Path().rfind('/')); }

    void WriteFile(const std::string& name, const std::string& text) { std::ofstream(Dir() + "/" + name) << text; }

    testdb::TempSqlite m_db;
};

const char* kScript =
    "CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(20), price DOUBLE, at TIMESTAMP);\n"
    "INSERT INTO t VALUES (1, 'one', 1.5, '2003-07-04 09:30:15');\n"
    "INSERT INTO t VALUES (2, NULL, 2.25, NULL);\n"
    "INSERT INTO t VALUES (3, 'semi;colon', NULL, '2020-02-29 00:00:00');\n";

TEST_F(ToolRun, ScriptThenTypedQueryWithHeaderAndNulls)
{
    WriteFile("s.sql", kScript);
    Result made = Run("--db t.db -f s.sql");
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out, "");

    Result r = Run("--db t.db -H -p 1 -p 2003-01-01 " +
                   Quote("SELECT id, name, price, at FROM t WHERE id > ?L OR at < ?T ORDER BY id"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "id\tname\tprice\tat\n"
              "2\t<NULL>\t2.25\t<NULL>\n"
              "3\tsemi;colon\t<NULL>\t29/02/2020 00:00\n");
}

TEST_F(ToolRun, FormatsAndUntypedNullParameter)
{
    WriteFile("s.sql", kScript);
    ASSERT_EQ(Run("--db t.db -f s.sql").status, 0);
    Result r = Run("--db t.db --digits 3 --date-format %Y-%m-%d -p '<NULL>' " +
                   Quote("SELECT price, at, ? IS NULL FROM t WHERE id = 1"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1.500\t2003-07-04\t1\n");
}

TEST_F(ToolRun, DescribeListsColumns)
{
    WriteFile("s.sql", kScript);
    ASSERT_EQ(Run("--db t.db -f s.sql").status, 0);
    Result r = Run("--db t.db --describe " + Quote("SELECT id, name FROM t"));
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_EQ(first.rfind("id\tINTEGER(4)\t", 0), 0u) << first;
    EXPECT_EQ(second.rfind("name\tVARCHAR(12)\t", 0), 0u) << second;
}

TEST_F(ToolRun, ScriptFromStandardInput)
{
    WriteFile("s.sql", "CREATE TABLE u (a INTEGER);\nINSERT INTO u VALUES (?L);\nSELECT a * 2 FROM u;\n");
    Result r = Run("--db t.db -p 21 -f - <s.sql");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "21\n42\n");
}

TEST_F(ToolRun, ExitStatusAndMessages)
{
    struct Case {
        std::string args;
        int status;
        const char* errPart;
    } cases[] = {
        {"--help", 0, ""},
        {"--db t.db " + Quote("SELEC 1"), 1, "rowvane: "},
        {"--db t.db " + Quote("SELECT * FROM missing_table"), 1, "missing_table"},
        {"--db t.db -p 1 " + Quote("SELECT 1"), 2, "1 value(s)"},
        {"--db t.db " + Quote("SELECT ?L"), 2, "1 parameter marker"},
        {"--db t.db -p x " + Quote("SELECT ?L"), 2, "parameter 1"},
        {"--nope", 2, "unknown option --nope"},
        {"-c " + Quote("Driver=NoSuchDriver;Pwd=hunter2") + " " + Quote("SELECT 1"), 1, "NoSuchDriver"},
    };
    for (const Case& c : cases) {
        Result r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.errPart), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_EQ(r.err.find("hunter2"), std::string::npos) << r.err;
    }
    EXPECT_NE(Run("--help").out.find("Examples:"), std::string::npos);
    EXPECT_NE(Run("--version").out.find("2.0.1"), std::string::npos);
}

TEST_F(ToolRun, PostgresTypedParametersAndPasswordNeverShown)
{
    REQUIRE_PG();
    std::string conn = testdb::PgConnect();
    size_t pwd = conn.find("Pwd=");
    ASSERT_NE(pwd, std::string::npos);
    size_t end = conn.find(';', pwd);
    std::string secret = conn.substr(pwd + 4, end == std::string::npos ? std::string::npos : end - pwd - 4);
    std::string noPwd = conn.substr(0, pwd) + (end == std::string::npos ? "" : conn.substr(end + 1));
    ASSERT_EQ(noPwd.find(secret), std::string::npos);

    Result r = Run("-c " + Quote(noPwd) + " -p 41 -p abc " + Quote("SELECT ?L + 1, upper(?C), NULL"),
                   "ROWVANE_PASSWORD=" + Quote(secret));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "42\tABC\t<NULL>\n");

    Result made = Run("-c " + Quote(conn) + " " +
                      Quote("CREATE OR REPLACE FUNCTION rowvane_tool_twice(x integer) RETURNS integer "
                            "LANGUAGE sql AS 'SELECT x * 2'"));
    ASSERT_EQ(made.status, 0) << made.err;
    Result call = Run("-c " + Quote(conn + ";UseServerSidePrepare=0") + " -p 0 -p 21 " +
                      Quote("{?L = call rowvane_tool_twice(?)}"));
    ASSERT_EQ(call.status, 0) << call.err;
    EXPECT_EQ(call.out, "42\t21\n");

    Result bad = Run("-c " + Quote(noPwd + "Pwd=WrongSecret42") + " " + Quote("SELECT 1"));
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(bad.err.rfind("rowvane: 08001: ", 0) == 0 || bad.err.rfind("rowvane: 28", 0) == 0) << bad.err;
    EXPECT_EQ(bad.err.find("WrongSecret42"), std::string::npos) << bad.err;
    Result badEnv = Run("-c " + Quote(noPwd) + " " + Quote("SELECT 1"), "ROWVANE_PASSWORD=WrongSecret42");
    EXPECT_EQ(badEnv.status, 1);
    EXPECT_EQ(badEnv.err.find("WrongSecret42"), std::string::npos) << badEnv.err;
}

// MariaDB: its driver gets no streaming option of the PostgreSQL driver's,
// and output values come from a procedure's OUT parameter.
TEST_F(ToolRun, MariaDbTypedParametersCallAndPasswordNeverShown)
{
    REQUIRE_MARIADB();
    const std::string conn = testdb::MariaConnect();
    const size_t pwd = conn.find("Pwd=");
    ASSERT_NE(pwd, std::string::npos);
    const size_t end = conn.find(';', pwd);
    const std::string secret = conn.substr(pwd + 4, end == std::string::npos ? std::string::npos : end - pwd - 4);
    const std::string noPwd = conn.substr(0, pwd) + (end == std::string::npos ? "" : conn.substr(end + 1));

    Result r = Run("-c " + Quote(noPwd) + " -p 41 -p abc " + Quote("SELECT ?L + 1, upper(?C), NULL"),
                   "ROWVANE_PASSWORD=" + Quote(secret));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "42\tABC\t<NULL>\n");

    Result made = Run("-c " + Quote(conn) + " " +
                      Quote("CREATE OR REPLACE PROCEDURE rowvane_tool_twice(IN x INTEGER, OUT y INTEGER) "
                            "SET y = x * 2"));
    ASSERT_EQ(made.status, 0) << made.err;
    Result call = Run("-c " + Quote(conn) + " -H -p 21 -p 0 " + Quote("{call rowvane_tool_twice(?, ?L)}"));
    ASSERT_EQ(call.status, 0) << call.err;
    EXPECT_EQ(call.out, "y\n42\n") << "the one-row result of the OUT value";
    Run("-c " + Quote(conn) + " " + Quote("DROP PROCEDURE rowvane_tool_twice"));

    Result bad = Run("-c " + Quote(noPwd + "Pwd=WrongSecret42") + " " + Quote("SELECT 1"));
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err.rfind("rowvane: 28000: ", 0), 0u) << bad.err;
    EXPECT_EQ(bad.err.find("WrongSecret42"), std::string::npos) << bad.err;
    EXPECT_EQ(r.err.find(secret), std::string::npos) << r.err;
}

}  // namespace
