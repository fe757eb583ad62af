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

#include "support/Databases.h"
#include "support/SilentListener.h"

namespace {

struct Diag {
    std::string state;
    SQLINTEGER native = 0;
    std::string message;
};

Diag FirstDiag(SQLSMALLINT nType, SQLHANDLE h)
{
    SQLCHAR state[6] = "", message[512] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(nType, h, 1, state, &native, message, sizeof message, &len)))
        return {};
    return {reinterpret_cast<char*>(state), native, reinterpret_cast<char*>(message)};
}

class Connection {
public:
    // Connects with a login timeout (seconds) unless it is negative.
    explicit Connection(const std::string& connect, long nLoginTimeout = -1)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env);
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc);
        if (nLoginTimeout >= 0)
            SQLSetConnectAttr(m_dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(nLoginTimeout), 0);
        m_rc = SQLDriverConnect(m_dbc, nullptr, (SQLCHAR*)connect.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                SQL_DRIVER_NOPROMPT);
        if (!Connected())
            m_diag = FirstDiag(SQL_HANDLE_DBC, m_dbc);
    }
    ~Connection()
    {
        SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
        if (Connected())
            SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    }
    bool Connected() const { return SQL_SUCCEEDED(m_rc); }
    const Diag& ConnectDiag() const { return m_diag; }
    // The connection's one statement, made on first use.
    SQLHSTMT Stmt()
    {
        if (!m_stmt)
            SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &m_stmt);
        return m_stmt;
    }
    SQLRETURN Exec(const std::string& sql) { return SQLExecDirect(Stmt(), (SQLCHAR*)sql.c_str(), SQL_NTS); }
    // The first column of the first row of a query on a statement of its own.
    std::string Scalar(const std::string& sql)
    {
        SQLHSTMT stmt;
        SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt);
        char text[256] = "";
        SQLLEN ind = 0;
        if (SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS)) && SQL_SUCCEEDED(SQLFetch(stmt)))
            SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &ind);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return text;
    }

private:
    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
    SQLRETURN m_rc = SQL_ERROR;
    Diag m_diag;
};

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
        m_odbc.reset(new Connection(GetParam().variable ? Required(GetParam().variable) : m_file.Connect()));
        ASSERT_TRUE(m_odbc->Connected());
    }
    testdb::TempSqlite m_file;
    std::unique_ptr<Connection> m_odbc;
};

TEST_P(QueryTimeout, KeptOnlyByPostgres)
{
    const SQLRETURN rc = SQLSetStmtAttr(m_odbc->Stmt(), SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(1), 0);
    EXPECT_EQ(rc, GetParam().nSetTimeout);
    EXPECT_EQ(FirstDiag(SQL_HANDLE_STMT, m_odbc->Stmt()).state, GetParam().setState);
    SQLULEN nKept = 99;
    EXPECT_TRUE(SQL_SUCCEEDED(SQLGetStmtAttr(m_odbc->Stmt(), SQL_ATTR_QUERY_TIMEOUT, &nKept, 0, nullptr)));
    EXPECT_EQ(nKept, GetParam().nKept);
}

TEST_P(QueryTimeout, CancelOutsideAnExecutionClosesTheCursor)
{
    ASSERT_TRUE(SQL_SUCCEEDED(m_odbc->Exec("SELECT 1 UNION ALL SELECT 2")));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(m_odbc->Stmt())));
    EXPECT_TRUE(SQL_SUCCEEDED(SQLCancel(m_odbc->Stmt())));
    EXPECT_EQ(SQLFetch(m_odbc->Stmt()), SQL_ERROR);
    EXPECT_EQ(FirstDiag(SQL_HANDLE_STMT, m_odbc->Stmt()).state, "S1010");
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
    Connection onPg(pg);
    SQLSetStmtAttr(onPg.Stmt(), SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(1), 0);
    EXPECT_EQ(onPg.Exec("SELECT pg_sleep(3)"), SQL_ERROR);
    const Diag d = FirstDiag(SQL_HANDLE_STMT, onPg.Stmt());
    EXPECT_EQ(d.state, "57014");
    EXPECT_NE(d.message.find("statement timeout"), std::string::npos) << d.message;

    Connection onMaria(maria);
    SQLSetStmtAttr(onMaria.Stmt(), SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(1), 0);
    ASSERT_TRUE(SQL_SUCCEEDED(onMaria.Exec("SELECT SLEEP(3)")));
    char value[8] = "";
    SQLLEN ind = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(onMaria.Stmt())));
    SQLGetData(onMaria.Stmt(), 1, SQL_C_CHAR, value, sizeof value, &ind);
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
        Connection runner(connect), watcher(connect);
        const SQLHSTMT stmt = runner.Stmt();
        std::atomic<bool> bReturned{false};
        std::thread canceller([&] {
            while (!bReturned && watcher.Scalar(c.running) != "1")
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!bReturned)
                SQLCancel(stmt);
        });
        const SQLRETURN rc = runner.Exec(c.sql);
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
        const Connection odbc(testdb::WithPort(c.connect, listener.Port()), 1);
        EXPECT_FALSE(odbc.Connected());
        EXPECT_EQ(odbc.ConnectDiag().state, c.state) << odbc.ConnectDiag().message;
        EXPECT_TRUE(listener.Accepted());
        EXPECT_EQ(!listener.Released(), c.bBeforeRelease) << c.connect.substr(0, c.connect.find(';'));
    }
}

}  // namespace
