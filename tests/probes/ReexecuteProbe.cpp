// Plain ODBC, no library code: where a prepared SELECT starts again when it
// is closed (SQLFreeStmt SQL_CLOSE) and executed again (SQLExecute), which
// Requery relies on to re-execute without a new SQLPrepare.
//
// Each case prepares "SELECT k ... WHERE k > ? ORDER BY k" once, executes it
// and fetches part of the result, closes the cursor and executes it again
// with the same or another parameter value. PostgreSQL's driver
// (odbc-postgresql 13.02, with UseServerSidePrepare 0 and 1) and MariaDB's
// (Connector/ODBC 3.1.15) start again from the first row of the new
// result. SQLite's (sqliteodbc 0.9998) does too without StepAPI. With
// StepAPI=1 it resumes the closed cursor (HasResumedPrepared, disabled):
// the re-execution gives the row after the last one fetched, of the old
// parameter value. Preparing again restarts it. The driver says so in no
// attribute or info type; the parameter count of the prepared statement is
// the same either way.
//
// MariaDB's driver does not return from SQLExecute of a prepared statement
// whose last execution SQLCancel stopped (70100), closed in between
// (CancelledThenRunAgain, disabled: it hangs; the library prepares again
// after any failed execution). PostgreSQL's and SQLite's run it again.
//   tests/test_probes --gtest_also_run_disabled_tests --gtest_filter='*Restarts*:*Cancelled*'
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include "probes/PlainOdbc.h"
#include "support/Databases.h"

namespace {

enum class Engine { Sqlite, SqliteStepping, Postgres, PostgresServerPrepare, MariaDB };

const char* NameOf(Engine engine)
{
    switch (engine) {
    case Engine::Sqlite: return "Sqlite";
    case Engine::SqliteStepping: return "SqliteStepping";
    case Engine::Postgres: return "Postgres";
    case Engine::PostgresServerPrepare: return "PostgresServerPrepare";
    case Engine::MariaDB: return "MariaDB";
    }
    return "?";
}

void PrintTo(Engine engine, std::ostream* os) { *os << NameOf(engine); }

std::string ProbeName(const testing::TestParamInfo<Engine>& info) { return NameOf(info.param); }

// A connection, the table rv_probe_reexec holding k = 1 to 5, and the
// statement "SELECT k FROM rv_probe_reexec WHERE k > ? ORDER BY k" prepared
// once on it, its parameter bound to m_above and its column to m_k.
class Reexecute : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        const Engine engine = GetParam();
        std::string connect = m_sqlite.Connect(engine == Engine::SqliteStepping ? "StepAPI=1" : "");
        if (engine == Engine::Postgres || engine == Engine::PostgresServerPrepare)
            connect = testdb::PgConnect() + (engine == Engine::PostgresServerPrepare ? ";UseServerSidePrepare=1"
                                                                                     : ";UseServerSidePrepare=0");
        if (engine == Engine::MariaDB)
            connect = testdb::MariaConnect();
        if (connect.empty() || connect[0] == ';')
            GTEST_SKIP() << "no server for " << NameOf(engine);
        m_odbc.reset(new Odbc(connect, SQL_OV_ODBC3));
        ASSERT_TRUE(m_odbc->Connected());
        m_odbc->Exec("DROP TABLE IF EXISTS rv_probe_reexec");
        ASSERT_TRUE(SQL_SUCCEEDED(m_odbc->Exec("CREATE TABLE rv_probe_reexec (k INTEGER)")));
        ASSERT_TRUE(SQL_SUCCEEDED(m_odbc->Exec("INSERT INTO rv_probe_reexec VALUES (1), (2), (3), (4), (5)")));
        m_statement.reset(new Statement(*m_odbc));
        m_stmt = m_statement->m_stmt;
        ASSERT_TRUE(SQL_SUCCEEDED(
            SQLPrepare(m_stmt, (SQLCHAR*)"SELECT k FROM rv_probe_reexec WHERE k > ? ORDER BY k", SQL_NTS)));
        SQLBindParameter(m_stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 10, 0, &m_above, 0, &m_aboveLen);
        SQLBindCol(m_stmt, 1, SQL_C_LONG, &m_k, 0, &m_kLen);
    }
    void TearDown() override
    {
        m_statement.reset();
        if (m_odbc)
            m_odbc->Exec("DROP TABLE IF EXISTS rv_probe_reexec");
    }
    // Executes with the parameter above and fetches nRows rows; their k
    // values joined by spaces ("end" for a fetch past the last).
    std::string Run(SQLINTEGER above, int nRows)
    {
        m_above = above;
        SQLFreeStmt(m_stmt, SQL_CLOSE);
        if (!SQL_SUCCEEDED(SQLExecute(m_stmt)))
            return "execute failed: " + FirstDiag(SQL_HANDLE_STMT, m_stmt).state;
        std::string rows;
        for (int i = 0; i < nRows; ++i) {
            const SQLRETURN rc = SQLFetch(m_stmt);
            rows += (i ? " " : "") + (SQL_SUCCEEDED(rc) ? std::to_string(m_k) : std::string("end"));
        }
        return rows;
    }

    testdb::TempSqlite m_sqlite;
    std::unique_ptr<Odbc> m_odbc;
    std::unique_ptr<Statement> m_statement;
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;  // m_statement's
    SQLINTEGER m_above = 0;
    SQLLEN m_aboveLen = 0;
    SQLINTEGER m_k = 0;
    SQLLEN m_kLen = 0;
};

// The second execution's rows, after a first one read in part.
class Restarts : public Reexecute {};

TEST_P(Restarts, FromTheFirstRowOfTheNewResult)
{
    EXPECT_EQ(Run(0, 2), "1 2");
    EXPECT_EQ(Run(0, 2), "1 2");
    EXPECT_EQ(Run(3, 3), "4 5 end");
    EXPECT_EQ(Run(1, 1), "2");
}

// The same without a parameter: "SELECT k ... ORDER BY k" prepared on a
// statement of its own.
TEST_P(Restarts, WithoutParameters)
{
    Statement statement(*m_odbc);
    const SQLHSTMT stmt = statement.m_stmt;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepare(stmt, (SQLCHAR*)"SELECT k FROM rv_probe_reexec ORDER BY k", SQL_NTS)));
    SQLBindCol(stmt, 1, SQL_C_LONG, &m_k, 0, &m_kLen);
    std::string rows;
    for (int run = 0; run < 3; ++run) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt)));
        for (int i = 0; i < 2; ++i)
            rows += SQL_SUCCEEDED(SQLFetch(stmt)) ? std::to_string(m_k) : std::string("end");
        rows += " ";
    }
    EXPECT_EQ(rows, "12 12 12 ");
}

// "SELECT SLEEP(?)" (pg_sleep on PostgreSQL; SQLite has none, a long
// recursive count instead) prepared once, cancelled from another thread
// while it runs, closed, then executed again to return at once.
class CancelledThenRunAgain : public Reexecute {};

TEST_P(CancelledThenRunAgain, RunsAndReturnsTheNewRow)
{
    const Engine engine = GetParam();
    const char* sql = engine == Engine::MariaDB ? "SELECT SLEEP(?)"
                      : engine == Engine::Sqlite
                          ? "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < ? * 10000000) "
                            "SELECT count(*) FROM c"
                          : "SELECT pg_sleep(?)";
    Statement statement(*m_odbc);
    const SQLHSTMT stmt = statement.m_stmt;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS)));
    SQLINTEGER seconds = 30;
    SQLLEN secondsLen = 0;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 10, 0, &seconds, 0, &secondsLen);
    std::thread canceller([stmt] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        SQLCancel(stmt);
    });
    SQLRETURN rc = SQLExecute(stmt);
    if (SQL_SUCCEEDED(rc))
        rc = SQLFetch(stmt);
    canceller.join();
    EXPECT_FALSE(SQL_SUCCEEDED(rc));
    SQLFreeStmt(stmt, SQL_CLOSE);
    seconds = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << FirstDiag(SQL_HANDLE_STMT, stmt).message;
    EXPECT_TRUE(SQL_SUCCEEDED(SQLFetch(stmt)));
}

INSTANTIATE_TEST_SUITE_P(Engines, CancelledThenRunAgain, testing::Values(Engine::Sqlite, Engine::Postgres),
                         ProbeName);
INSTANTIATE_TEST_SUITE_P(DISABLED_Hangs, CancelledThenRunAgain, testing::Values(Engine::MariaDB), ProbeName);

INSTANTIATE_TEST_SUITE_P(Engines, Restarts,
                         testing::Values(Engine::Sqlite, Engine::Postgres, Engine::PostgresServerPrepare,
                                         Engine::MariaDB),
                         ProbeName);
INSTANTIATE_TEST_SUITE_P(DISABLED_Stepping, Restarts, testing::Values(Engine::SqliteStepping), ProbeName);

}  // namespace
