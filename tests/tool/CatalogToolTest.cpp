// The tool's catalog commands and --import --table, run as a user runs
// them on each engine: SQLite, PostgreSQL and MariaDB.
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/Options.h"
#include "support/Databases.h"
#include "support/Text.h"

namespace {

using Result = testdb::ToolResult;
using testdb::Quote;
using testdb::Slurp;
using testdb::Contains;

// Runs the tool through a shell on each of three engines and checks its exit status and the text
// of its two outputs. Run is the one way in: Sql and Table go through it, so a test's tables are
// made by the tool itself, and input files and both outputs share one temporary folder. Each run
// overwrites the outputs of the last, which is why Run returns their text. The closing test calls
// the option parser directly, without a database.
enum class Engine { Sqlite, Postgres, MariaDb };

void PrintTo(Engine engine, std::ostream* os)
{
    *os << (engine == Engine::Sqlite ? "SQLite" : engine == Engine::Postgres ? "PostgreSQL" : "MariaDB");
}

// The tool in the folder of a fresh SQLite file, or on the suite's server;
// the tables a test makes are dropped at the end.
class CatalogTool : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (GetParam() == Engine::Postgres && testdb::PgConnect().empty())
            GTEST_SKIP() << "ROWVANE_TEST_PG not set: no PostgreSQL server";
        if (GetParam() == Engine::MariaDb && testdb::MariaConnect().empty())
            GTEST_SKIP() << "ROWVANE_TEST_MARIADB not set: no MariaDB server";
    }
    void TearDown() override
    {
        // After a skip in SetUp no table was recorded, so nothing is run against a server that is
        // not there.
        for (const std::string& t : m_tables)
            Sql("DROP TABLE IF EXISTS " + Name(t));
    }

    std::string Dir() const { return m_db.Path().substr(0, m_db.Path().rfind('/')); }
    std::string Connection() const
    {
        switch (GetParam()) {
        // The path is relative because Run changes into Dir() first; the space at the end parts it
        // from the arguments that follow.
        case Engine::Sqlite: return "--db t.db ";
        case Engine::Postgres: return "-c " + Quote(testdb::PgConnect()) + " ";
        default: return "-c " + Quote(testdb::MariaConnect()) + " ";
        }
    }
    // `name` quoted for the engine's SQL.
    std::string Name(const std::string& name) const
    {
        return GetParam() == Engine::MariaDb ? "`" + name + "`" : "\"" + name + "\"";
    }
    // The engine's name of a type given as SQLite spells it.
    std::string Type(const std::string& type) const
    {
        if (GetParam() == Engine::Postgres && type == "BLOB")
            return "BYTEA";
        if (GetParam() == Engine::Postgres && type == "DOUBLE")
            return "DOUBLE PRECISION";
        return type;
    }
    // A table of the test's own: (name, type) pairs, types as SQLite spells them.
    void Table(const std::string& name, const std::vector<std::pair<std::string, std::string>>& columns)
    {
        std::string sql = "CREATE TABLE " + Name(name) + " (";
        // The bindings refer to the vector's own pairs, so comparing addresses finds the first
        // column, the one without a comma. On PostgreSQL n BIGINT and d DOUBLE become "n" BIGINT,
        // "d" DOUBLE PRECISION.
        for (const auto& [column, type] : columns)
            sql += (&column == &columns.front().first ? "" : ", ") + Name(column) + " " + Type(type);
        Sql("DROP TABLE IF EXISTS " + Name(name));
        Result r = Sql(sql + ")");
        ASSERT_EQ(r.status, 0) << r.err;
        m_tables.push_back(name);
    }

    Result Run(const std::string& args)
    {
        // The caller's connection settings are taken out of the environment so that Connection()
        // decides the database, and /dev/null keeps the tool from reading the test's own input.
        // The output files land in Dir(), as the redirections follow the cd.
        std::string cmd = "cd " + Quote(Dir()) + " && env -u ROWVANE_CONNECT -u ROWVANE_PASSWORD " + ROWVANE_TOOL +
                          " </dev/null " + Connection() + args + " >out.txt 2>err.txt";
        // std::system hands its string to sh, so the whole command is quoted once more to reach
        // bash as a single word.
        int rc = std::system(("bash -c " + Quote(cmd)).c_str());
        return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, Slurp(Dir() + "/out.txt"), Slurp(Dir() + "/err.txt")};
    }
    Result Sql(const std::string& sql) { return Run(Quote(sql)); }
    void WriteFile(const std::string& name, const std::string& text)
    {
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before the next Run reads it.
        std::ofstream(Dir() + "/" + name, std::ios::binary) << text;
    }

    testdb::TempSqlite m_db;
    std::vector<std::string> m_tables;
};

std::string EngineName(const testing::TestParamInfo<Engine>& info)
{
    return info.param == Engine::Sqlite ? "Sqlite" : info.param == Engine::Postgres ? "Postgres" : "MariaDb";
}

INSTANTIATE_TEST_SUITE_P(Engines, CatalogTool, testing::Values(Engine::Sqlite, Engine::Postgres, Engine::MariaDb),
                         EngineName);

TEST_P(CatalogTool, TablesAndColumnsAsTheEngineNamesThem)
{
    Table("tool_cat_items", {{"id", "INTEGER NOT NULL"}, {"label", "VARCHAR(20)"}});
    Table("tool_cat_notes", {{"body", "TEXT"}});
    // PostgreSQL alone reports a schema here; for the others the column is NULL, which tsv writes
    // as \N.
    const std::string schema = GetParam() == Engine::Postgres ? "public" : "\\N";

    Result tables = Run("-H --tables 'tool_cat%'");
    ASSERT_EQ(tables.status, 0) << tables.err;
    EXPECT_EQ(tables.out, "schema\tname\ttype\n" + schema + "\ttool_cat_items\tTABLE\n" + schema +
                              "\ttool_cat_notes\tTABLE\n");
    EXPECT_EQ(Run("--tables=tool_cat_n%").out, schema + "\ttool_cat_notes\tTABLE\n");
    EXPECT_TRUE(Contains(Run("--tables").out, "\ttool_cat_items\tTABLE\n"));

    Result columns = Run("-H --columns tool_cat_items");
    ASSERT_EQ(columns.status, 0) << columns.err;
    const char* intName = GetParam() == Engine::Postgres ? "int4" : GetParam() == Engine::MariaDb ? "INT" : "INTEGER";
    // SQLite's driver gives the declaration.
    const char* textName =
        GetParam() == Engine::Postgres ? "varchar" : GetParam() == Engine::MariaDb ? "VARCHAR" : "VARCHAR(20)";
    // rfind from position 0 with a result of 0 is a test for a prefix; it stops before the
    // integer's size, which is left open.
    EXPECT_EQ(columns.out.rfind(std::string("column\ttype\tsize\tscale\tnullable\nid\t") + intName + "\t", 0), 0u)
        << columns.out;
    EXPECT_TRUE(Contains(columns.out, "\tNOT NULL\nlabel\t" + std::string(textName) + "\t20\t")) << columns.out;
    EXPECT_TRUE(Contains(columns.out, "\tNULL\n")) << columns.out;

    Result missing = Run("--columns tool_cat_none");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "rowvane: 42S02: no table named tool_cat_none\n");
}

// The INSERT comes from the table's columns, by position or by the
// header's names; names that need quotes get the driver's, and values go
// as parameters, never into the SQL text.
TEST_P(CatalogTool, ImportByTableNamesTheColumnsAndBindsTheValues)
{
    Table("tool imp", {{"id", "INTEGER"}, {"two words", "VARCHAR(60)"}, {"big", "BIGINT"}, {"data", "BLOB"}});
    const std::string select = Quote("SELECT id, " + Name("two words") + ", big, data FROM " + Name("tool imp") +
                                     " ORDER BY id");
    // The text would end a literal and drop a table if it were pasted into SQL; 9000000000 and its
    // negative need more than 32 bits.
    WriteFile("pos.tsv", "1\tx'); DROP TABLE tool_imp; --\t9000000000\t0x00ff\n2\t\\N\t-9000000000\t\\N\n");
    Result byPosition = Run("-v --import pos.tsv --table 'tool imp'");
    ASSERT_EQ(byPosition.status, 0) << byPosition.err;
    EXPECT_EQ(byPosition.err, "INSERT 2\n");

    // The header gives the columns in another order, writes ID for id and leaves out big, which
    // stays NULL. In row 4 the empty fields become NULL as well.
    WriteFile("named.csv", "data,ID,two words\n0x10,3,\"a,b\"\n,4,\n");
    Result byHeader = Run("--format csv -H --import named.csv --table 'tool imp'");
    ASSERT_EQ(byHeader.status, 0) << byHeader.err;
    // tsv writes binary as PostgreSQL's text format writes bytea.
    EXPECT_EQ(Run(select).out, "1\tx'); DROP TABLE tool_imp; --\t9000000000\t\\\\x00ff\n"
                               "2\t\\N\t-9000000000\t\\N\n"
                               "3\ta,b\t\\N\t\\\\x10\n"
                               "4\t\\N\t\\N\t\\N\n");

    // Nothing is stored when the header or the table is wrong.
    WriteFile("bad.csv", "id,nope\n5,x\n");
    Result bad = Run("--format csv -H --import bad.csv --table 'tool imp'");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "rowvane: 42S22: the header names 'nope', which is no column of tool imp\n");
    Result none = Run("--import pos.tsv --table tool_imp_none");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "rowvane: 42S02: no table named tool_imp_none\n");
    // Without -H the header line counts as data: its three names are three fields against the
    // table's four columns.
    Result shorter = Run("--format csv --import named.csv --table 'tool imp'");
    EXPECT_EQ(shorter.status, 1);
    EXPECT_TRUE(Contains(shorter.err, "has 3 field(s), the statement takes 4")) << shorter.err;
    EXPECT_EQ(Run(Quote("SELECT count(*) FROM " + Name("tool imp"))).out, "4\n");
}

// Values reach the column as the engine reads its own literals: integers
// past 32 bits, doubles to the last bit, times of day, and an export
// imports back into the same table as the same rows.
TEST_P(CatalogTool, ImportByTableIsExact)
{
    Table("tool_exact", {{"n", "BIGINT"}, {"d", "DOUBLE"}, {"t", "TIME"}, {"s", "VARCHAR(20)"}});
    // 9007199254740993 is 2^53 + 1, which a double cannot hold: passing through one would store
    // 9007199254740992, and the count below would be 0.
    WriteFile("in.tsv", "9007199254740993\t278853.5969157675\t09:30:15\ttab\\there\n"
                        "-1\t1e-10\t23:59:59\t\\N\n");
    ASSERT_EQ(Run("--import in.tsv --table tool_exact").status, 0);
    Result exported = Run("-H -o out.tsv " + Quote("SELECT * FROM tool_exact ORDER BY n DESC"));
    ASSERT_EQ(exported.status, 0) << exported.err;
    // In MariaDB the e0 makes the literal a double; without it the number would be an exact
    // decimal.
    Result exact = Run(Quote("SELECT count(*) FROM tool_exact WHERE n = 9007199254740993 AND d = 278853.5969157675e0"));
    EXPECT_EQ(exact.out, "1\n") << exact.err;
    Sql("DELETE FROM tool_exact");
    ASSERT_EQ(Run("-H --import out.tsv --table tool_exact").status, 0);
    // out.tsv was written with -H and the SELECT below runs without it, so the header line is cut
    // off before the two are compared. Both sort by n so that the rows line up.
    const std::string rows = Slurp(Dir() + "/out.tsv");
    EXPECT_EQ(Run(Quote("SELECT * FROM tool_exact ORDER BY n DESC")).out, rows.substr(rows.find('\n') + 1));
}

TEST(CatalogOptions, TheCommandsStandAlone)
{
    // The program's name goes in front because argv[0] is not an option.
    auto parse = [](std::vector<const char*> args) {
        args.insert(args.begin(), "rowvane");
        return cli::ParseOptions(static_cast<int>(args.size()), const_cast<char**>(args.data()));
    };
    EXPECT_TRUE(parse({"--tables"}).listTables);
    EXPECT_EQ(parse({"--tables", "it%"}).tablesPattern, "it%");
    EXPECT_EQ(parse({"--tables=it%"}).tablesPattern, "it%");
    EXPECT_EQ(parse({"--tables", "it%"}).sql, "");
    EXPECT_EQ(parse({"--columns", "items"}).columnsOf, "items");
    EXPECT_EQ(parse({"--import", "f.csv", "--table", "items"}).table, "items");
    // Each line breaks one rule: two commands at once, SQL beside a command (b is left over, as =
    // already gave the pattern), a missing table name, a script or a parameter for a command,
    // --table without --import or beside an INSERT, and the text format for an import.
    std::vector<std::vector<const char*>> bad = {
        {"--tables", "--columns", "items"},
        {"--tables=a", "b"},
        {"--columns", "items", "SELECT 1"},
        {"--columns"},
        {"--tables", "-f", "s.sql"},
        {"--tables", "-p", "1"},
        {"--table", "items", "SELECT 1"},
        {"--import", "f.csv", "--table", "items", "INSERT INTO items VALUES (?)"},
        {"--import", "f.csv", "--table", "items", "--format", "text"},
    };
    for (auto& argv : bad)
        EXPECT_THROW(parse(argv), cli::UsageError) << argv.front() << " ... (" << argv.size() << " words)";
}

}  // namespace
