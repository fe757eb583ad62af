// Plain ODBC, no library code: what a statement that ends a transaction
// does to a connection in manual-commit mode.
//
// SQLite's driver (libsqliteodbc 0.9998) does not see a COMMIT statement
// end its transaction: it begins no new one, so the statements after it
// commit one by one, and SQLEndTran then fails ("cannot rollback - no
// transaction is active"). A BEGIN statement after the COMMIT puts the
// engine in a transaction again, which SQLEndTran ends. PostgreSQL's driver
// begins a new transaction after the COMMIT itself.
//
// MariaDB commits the transaction before it runs a CREATE TABLE, even one
// that then fails (the table exists); not one it cannot parse.
//
// This is why the tool begins anew on the SQLite driver after a script's
// COMMIT under --single-transaction, and says which statements MariaDB kept.
#include <string>

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include "support/Databases.h"

namespace {

class Connection {
public:
    explicit Connection(const std::string& connect)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env);
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc);
        m_rc = SQLDriverConnect(m_dbc, nullptr, (SQLCHAR*)connect.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                SQL_DRIVER_NOPROMPT);
    }
    ~Connection()
    {
        SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    }
    bool Connected() const { return SQL_SUCCEEDED(m_rc); }
    bool Exec(const std::string& sql)
    {
        SQLHSTMT stmt;
        SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt);
        const SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return SQL_SUCCEEDED(rc);
    }
    void ManualCommit(bool manual)
    {
        SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT,
                          reinterpret_cast<SQLPOINTER>(manual ? SQL_AUTOCOMMIT_OFF : SQL_AUTOCOMMIT_ON), 0);
    }
    bool Rollback() { return SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK)); }
    // The rows of probe_end, their x values joined by commas.
    std::string Rows()
    {
        SQLHSTMT stmt;
        SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt);
        std::string rows;
        char text[32];
        SQLLEN ind = 0;
        if (SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)"SELECT x FROM probe_end ORDER BY x", SQL_NTS)))
            while (SQL_SUCCEEDED(SQLFetch(stmt)) && SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &ind)))
                rows += (rows.empty() ? "" : ",") + std::string(text);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return rows;
    }

private:
    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    SQLRETURN m_rc = SQL_ERROR;
};

// INSERT 1, COMMIT, then `between` (if any), INSERT 2, and a rollback:
// whether the rollback succeeded, and the rows left.
std::pair<bool, std::string> CommitThenRollback(const std::string& connect, const char* between)
{
    Connection c(connect);
    EXPECT_TRUE(c.Connected()) << connect;
    c.Exec("DROP TABLE IF EXISTS probe_end");
    EXPECT_TRUE(c.Exec("CREATE TABLE probe_end (x INTEGER)"));
    c.ManualCommit(true);
    EXPECT_TRUE(c.Exec("INSERT INTO probe_end VALUES (1)"));
    EXPECT_TRUE(c.Exec("COMMIT"));
    if (between) {
        EXPECT_TRUE(c.Exec(between));
    }
    EXPECT_TRUE(c.Exec("INSERT INTO probe_end VALUES (2)"));
    const bool rolledBack = c.Rollback();
    c.ManualCommit(false);
    std::pair<bool, std::string> result{rolledBack, c.Rows()};
    c.Exec("DROP TABLE probe_end");
    return result;
}

TEST(TransactionEndProbe, SqliteDriverLosesItsTransactionAtACommitStatement)
{
    testdb::TempSqlite db;
    EXPECT_EQ(CommitThenRollback(db.Connect(), nullptr), std::make_pair(false, std::string("1,2")));
    EXPECT_EQ(CommitThenRollback(db.Connect(), "BEGIN"), std::make_pair(true, std::string("1")));
}

TEST(TransactionEndProbe, PostgresDriverBeginsAgainAfterACommitStatement)
{
    REQUIRE_PG();
    EXPECT_EQ(CommitThenRollback(testdb::PgConnect(), nullptr), std::make_pair(true, std::string("1")));
}

TEST(TransactionEndProbe, MariaDbCommitsBeforeACreateThatFailsToRun)
{
    REQUIRE_MARIADB();
    struct Case {
        const char* create;
        const char* rows;
    } cases[] = {{"CREATE TABLE probe_end (y INTEGER)", "1"}, {"CREATE TABLE probe_other (y INTEGER", ""}};
    for (const Case& k : cases) {
        Connection c(testdb::MariaConnect());
        ASSERT_TRUE(c.Connected());
        c.Exec("DROP TABLE IF EXISTS probe_end");
        ASSERT_TRUE(c.Exec("CREATE TABLE probe_end (x INTEGER)"));
        c.ManualCommit(true);
        EXPECT_TRUE(c.Exec("INSERT INTO probe_end VALUES (1)"));
        EXPECT_FALSE(c.Exec(k.create));
        EXPECT_TRUE(c.Rollback());
        c.ManualCommit(false);
        EXPECT_EQ(c.Rows(), k.rows) << k.create;
        c.Exec("DROP TABLE probe_end");
    }
}

}  // namespace
