// Plain ODBC, no library code (ODBC 2 environment, as the library's): what
// the drivers do with a query timeout, a cancel from another thread, a
// cancel outside an execution, and a login timeout.
//
// - PostgreSQL (odbc-postgresql 13.02) keeps SQL_ATTR_QUERY_TIMEOUT and
//   stops the statement with 57014; SQLCancel from another thread gives
//   57014 too; SQL_ATTR_LOGIN_TIMEOUT ends a login to a silent server
//   (08001).
// - MariaDB (odbc-mariadb 3.1.15) refuses SQL_ATTR_QUERY_TIMEOUT: 01S02
//   "Option value changed to default (no timeout)", and it reads back 0, so
//   SELECT SLEEP(3) runs to its end. SQLCancel from another thread stops a
//   statement with 70100, native 1317 ("Query execution was interrupted").
//   SQL_ATTR_LOGIN_TIMEOUT is ignored: a login to a server that never
//   answers waits until the server gives up; CONN_TIMEOUT in the connection
//   string ends it (08S01, native 2013). The library therefore times
//   MariaDB's statements itself and passes the login timeout as CONN_TIMEOUT.
// - SQLite (libsqliteodbc 0.9998) takes SQL_ATTR_QUERY_TIMEOUT without a
//   warning and reads back 0: it keeps no timeout either.
// - On all three, SQLCancel on a statement between calls closes its cursor
//   (ODBC 2 behaviour): the next SQLFetch fails with S1010. The library
//   cancels a statement only while it runs.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include "probes/PlainOdbc.h"
#include "support/Databases.h"
#include "support/SilentListener.h"

namespace {

std::string Required(const char* variable)
{
    const char* value = std::getenv(variable);
    return value ? value : "";
}

struct Engine {
    const char* name;
    const char* variable;  // NULL: a SQLite file
    SQLRETURN nSetTimeout;
    const char* setState;  // the state of the warning, "" for none
    SQLULEN nKept;
};

class QueryTimeout : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (GetParam().variable && Required(GetParam().variable).empty())
            GTEST_SKIP() << GetParam().variable << " not set";
        m_odbc.reset(new Odbc(GetParam().variable ? Required(GetParam().variable) : m_file.Connect()));
        ASSERT_TRUE(m_odbc->Connected());
        m_stmt.reset(new Statement(*m_odbc));
    }
    testdb::TempSqlite m_file;
    std::unique_ptr<Odbc> m_odbc;
    std::unique_ptr<Statement> m_stmt;
};

TEST_P(QueryTimeout, KeptOnlyByPostgres)
{
    const SQLRETURN rc = SQLSetStmtAttr(m_stmt->m_stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(1), 0);
    EXPECT_EQ(rc, GetParam().nSetTimeout);
    EXPECT_EQ(FirstDiag(SQL_HANDLE_STMT, m_stmt->m_stmt).state, GetParam().setState);
    SQLULEN nKept = 99;
    EXPECT_TRUE(SQL_SUCCEEDED(SQLGetStmtAttr(m_stmt->m_stmt, SQL_ATTR_QUERY_TIMEOUT, &nKept, 0, nullptr)));
    EXPECT_EQ(nKept, GetParam().nKept);
}

TEST_P(QueryTimeout, CancelOutsideAnExecutionClosesTheCursor)
{
    ASSERT_TRUE(SQL_SUCCEEDED(m_stmt->Exec("SELECT 1 UNION ALL SELECT 2")));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(m_stmt->m_stmt)));
    EXPECT_TRUE(SQL_SUCCEEDED(SQLCancel(m_stmt->m_stmt)));
    EXPECT_EQ(SQLFetch(m_stmt->m_stmt), SQL_ERROR);
    EXPECT_EQ(FirstDiag(SQL_HANDLE_STMT, m_stmt->m_stmt).state, "S1010");
}

INSTANTIATE_TEST_SUITE_P(Drivers, QueryTimeout,
                         testing::Values(Engine{"Postgres", "ROWVANE_TEST_PG", SQL_SUCCESS, "", 1},
                                         Engine{"MariaDB", "ROWVANE_TEST_MARIADB", SQL_SUCCESS_WITH_INFO, "01S02", 0},
                                         Engine{"Sqlite", nullptr, SQL_SUCCESS, "", 0}),
                         [](const testing::TestParamInfo<Engine>& info) { return std::string(info.param.name); });

TEST(QueryTimeoutEffect, StopsPgSleepButNotMariaDbSleep)
{
    const std::string pg = Required("ROWVANE_TEST_PG"), maria = Required("ROWVANE_TEST_MARIADB");
    if (pg.empty() || maria.empty())
        GTEST_SKIP() << "needs ROWVANE_TEST_PG and ROWVANE_TEST_MARIADB";
    Odbc onPg(pg);
    Statement pgStmt(onPg);
    SQLSetStmtAttr(pgStmt.m_stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(1), 0);
    EXPECT_EQ(pgStmt.Exec("SELECT pg_sleep(3)"), SQL_ERROR);
    const Diag d = FirstDiag(SQL_HANDLE_STMT, pgStmt.m_stmt);
    EXPECT_EQ(d.state, "57014");
    EXPECT_NE(d.message.find("statement timeout"), std::string::npos) << d.message;

    Odbc onMaria(maria);
    Statement mariaStmt(onMaria);
    SQLSetStmtAttr(mariaStmt.m_stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(1), 0);
    ASSERT_TRUE(SQL_SUCCEEDED(mariaStmt.Exec("SELECT SLEEP(3)")));
    char value[8] = "";
    SQLLEN ind = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(mariaStmt.m_stmt)));
    SQLGetData(mariaStmt.m_stmt, 1, SQL_C_CHAR, value, sizeof value, &ind);
    EXPECT_STREQ(value, "0") << "SLEEP returns 0 when it ran to its end";
}

// Another thread sends one SQLCancel once the server shows the statement
// running.
TEST(CancelFromAnotherThread, StopsTheStatementWithTheServersState)
{
    struct Case {
        const char* variable;
        const char* sql;
        const char* running;  // counts the sessions running sql
        const char* state;
        SQLINTEGER native;
    } cases[] = {
        {"ROWVANE_TEST_PG", "SELECT pg_sleep(30)",
         "SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND query = 'SELECT pg_sleep(30)'", "57014", 1},
        {"ROWVANE_TEST_MARIADB", "SELECT SLEEP(30)",
         "SELECT count(*) FROM information_schema.PROCESSLIST WHERE INFO = 'SELECT SLEEP(30)'", "70100", 1317},
    };
    for (const Case& c : cases) {
        const std::string connect = Required(c.variable);
        if (connect.empty())
            GTEST_SKIP() << c.variable << " not set";
        Odbc runner(connect), watcher(connect);
        Statement running(runner);
        const SQLHSTMT stmt = running.m_stmt;
        std::atomic<bool> bReturned{false};
        std::thread canceller([&] {
            while (!bReturned && watcher.Scalar(c.running) != "1")
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!bReturned)
                SQLCancel(stmt);
        });
        const SQLRETURN rc = running.Exec(c.sql);
        bReturned = true;
        canceller.join();
        EXPECT_EQ(rc, SQL_ERROR) << c.sql;
        const Diag d = FirstDiag(SQL_HANDLE_STMT, stmt);
        EXPECT_EQ(d.state, c.state) << d.message;
        EXPECT_EQ(d.native, c.native) << d.message;
    }
}

// A listener that accepts and never answers, holding the connection 5 s.
TEST(LoginTimeoutProbe, PostgresTakesTheAttributeMariaDbOnlyConnTimeout)
{
    const std::string pg = Required("ROWVANE_TEST_PG"), maria = Required("ROWVANE_TEST_MARIADB");
    if (pg.empty() || maria.empty())
        GTEST_SKIP() << "needs ROWVANE_TEST_PG and ROWVANE_TEST_MARIADB";
    struct Case {
        std::string connect;
        const char* state;
        bool bBeforeRelease;  // the attempt ended while the listener still held it
    } cases[] = {
        {pg, "08001", true},
        {maria, "08S01", false},
        {maria + ";CONN_TIMEOUT=1", "08S01", true},
    };
    for (const Case& c : cases) {
        testdb::SilentListener listener(5);
        const Odbc odbc(testdb::WithPort(c.connect, listener.Port()), SQL_OV_ODBC2, 1);
        EXPECT_FALSE(odbc.Connected());
        EXPECT_EQ(odbc.ConnectDiag().state, c.state) << odbc.ConnectDiag().message;
        EXPECT_TRUE(listener.Accepted());
        EXPECT_EQ(!listener.Released(), c.bBeforeRelease) << c.connect.substr(0, c.connect.find(';'));
    }
}

}  // namespace
