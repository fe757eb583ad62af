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

#include "probes/PlainOdbc.h"
#include "support/Databases.h"

namespace {

void ManualCommit(Odbc& c, bool manual)
{
    SQLSetConnectAttr(c.m_dbc, SQL_ATTR_AUTOCOMMIT,
                      reinterpret_cast<SQLPOINTER>(manual ? SQL_AUTOCOMMIT_OFF : SQL_AUTOCOMMIT_ON), 0);
}

bool Rollback(Odbc& c) { return SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, c.m_dbc, SQL_ROLLBACK)); }

// The rows of probe_end, their x values joined by commas.
std::string Rows(Odbc& c)
{
    Statement stmt(c);
    std::string rows;
    char text[32];
    SQLLEN ind = 0;
    if (SQL_SUCCEEDED(stmt.Exec("SELECT x FROM probe_end ORDER BY x")))
        while (SQL_SUCCEEDED(SQLFetch(stmt.m_stmt)) &&
               SQL_SUCCEEDED(SQLGetData(stmt.m_stmt, 1, SQL_C_CHAR, text, sizeof text, &ind)))
            rows += (rows.empty() ? "" : ",") + std::string(text);
    return rows;
}

// INSERT 1, COMMIT, then `between` (if any), INSERT 2, and a rollback:
// whether the rollback succeeded, and the rows left.
std::pair<bool, std::string> CommitThenRollback(const std::string& connect, const char* between)
{
    Odbc c(connect);
    EXPECT_TRUE(c.Connected()) << connect;
    c.Exec("DROP TABLE IF EXISTS probe_end");
    EXPECT_TRUE(SQL_SUCCEEDED(c.Exec("CREATE TABLE probe_end (x INTEGER)")));
    ManualCommit(c, true);
    EXPECT_TRUE(SQL_SUCCEEDED(c.Exec("INSERT INTO probe_end VALUES (1)")));
    EXPECT_TRUE(SQL_SUCCEEDED(c.Exec("COMMIT")));
    if (between) {
        EXPECT_TRUE(SQL_SUCCEEDED(c.Exec(between)));
    }
    EXPECT_TRUE(SQL_SUCCEEDED(c.Exec("INSERT INTO probe_end VALUES (2)")));
    const bool rolledBack = Rollback(c);
    ManualCommit(c, false);
    std::pair<bool, std::string> result{rolledBack, Rows(c)};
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
        Odbc c(testdb::MariaConnect());
        ASSERT_TRUE(c.Connected());
        c.Exec("DROP TABLE IF EXISTS probe_end");
        ASSERT_TRUE(SQL_SUCCEEDED(c.Exec("CREATE TABLE probe_end (x INTEGER)")));
        ManualCommit(c, true);
        EXPECT_TRUE(SQL_SUCCEEDED(c.Exec("INSERT INTO probe_end VALUES (1)")));
        EXPECT_FALSE(SQL_SUCCEEDED(c.Exec(k.create)));
        EXPECT_TRUE(Rollback(c));
        ManualCommit(c, false);
        EXPECT_EQ(Rows(c), k.rows) << k.create;
        c.Exec("DROP TABLE probe_end");
    }
}

}  // namespace
