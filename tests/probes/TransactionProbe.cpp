// Plain ODBC, no library code: what the drivers report for the ends of
// transactions that did not do what was asked. The library's checks rest
// on these facts (CDatabase::CommitTrans, the edit savepoints); each case
// passes while the driver behaves so.
//
// PostgreSQL's driver (odbc-postgresql 13.02) returns SQL_SUCCESS from
// SQLEndTran(SQL_COMMIT) in manual-commit mode when nothing was committed:
// after the server ended the connection inside the transaction, and after
// a failed statement that the driver does not roll back by itself (a
// savepoint statement) made the server abort the transaction (25P02), whose
// COMMIT the server then runs as a rollback.
//
// MariaDB's driver (odbc-mariadb 3.1.15) returns SQL_SUCCESS, not
// SQL_SUCCESS_WITH_INFO, for a ROLLBACK TO SAVEPOINT that leaves the rows a
// MyISAM table changed: the server's warning (1196) is only seen by asking.
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "probes/PlainOdbc.h"

namespace {

std::unique_ptr<Odbc> Connect(const char* variable)
{
    const char* connect = std::getenv(variable);
    if (!connect)
        return nullptr;
    auto odbc = std::make_unique<Odbc>(connect);
    return odbc->Connected() ? std::move(odbc) : nullptr;
}

SQLRETURN SetAutoCommit(Odbc& odbc, bool bOn)
{
    return SQLSetConnectAttr(odbc.m_dbc, SQL_ATTR_AUTOCOMMIT,
                             reinterpret_cast<SQLPOINTER>(bOn ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0);
}

class PostgresCommit : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("ROWVANE_TEST_PG"))
            GTEST_SKIP() << "ROWVANE_TEST_PG not set";
        m_db = Connect("ROWVANE_TEST_PG");
        m_other = Connect("ROWVANE_TEST_PG");
        ASSERT_TRUE(m_db && m_other);
        m_other->Exec("DROP TABLE IF EXISTS rv_probe_commit");
        ASSERT_TRUE(SQL_SUCCEEDED(m_other->Exec("CREATE TABLE rv_probe_commit (id integer)")));
        ASSERT_TRUE(SQL_SUCCEEDED(SetAutoCommit(*m_db, false)));
        ASSERT_TRUE(SQL_SUCCEEDED(m_db->Exec("INSERT INTO rv_probe_commit VALUES (1)")));
    }
    void TearDown() override
    {
        if (m_other)
            m_other->Exec("DROP TABLE IF EXISTS rv_probe_commit");
    }
    std::unique_ptr<Odbc> m_db;
    std::unique_ptr<Odbc> m_other;
};

TEST_F(PostgresCommit, SucceedsAfterTheConnectionWasLost)
{
    const std::string pid = m_db->Scalar("SELECT pg_backend_pid()");
    ASSERT_FALSE(pid.empty());
    ASSERT_EQ(m_other->Scalar("SELECT pg_terminate_backend(" + pid + ")"), "1");
    EXPECT_EQ(m_db->Exec("INSERT INTO rv_probe_commit VALUES (2)"), SQL_ERROR);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, m_db->m_dbc, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(m_other->Scalar("SELECT COUNT(*) FROM rv_probe_commit"), "0");
}

TEST_F(PostgresCommit, SucceedsForATransactionTheServerAborted)
{
    EXPECT_EQ(m_db->Exec("RELEASE SAVEPOINT no_such_savepoint"), SQL_ERROR);
    EXPECT_EQ(m_db->Exec("INSERT INTO rv_probe_commit VALUES (2)"), SQL_ERROR) << "25P02";
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, m_db->m_dbc, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(m_other->Scalar("SELECT COUNT(*) FROM rv_probe_commit"), "0");
}

TEST(MariaDBRollback, ToASavepointKeepsMyIsamRowsAndReportsSuccess)
{
    std::unique_ptr<Odbc> db = Connect("ROWVANE_TEST_MARIADB");
    if (!db)
        GTEST_SKIP() << "ROWVANE_TEST_MARIADB not set";
    db->Exec("DROP TABLE IF EXISTS rv_probe_myisam");
    ASSERT_TRUE(SQL_SUCCEEDED(db->Exec("CREATE TABLE rv_probe_myisam (id integer) ENGINE=MyISAM")));
    ASSERT_TRUE(SQL_SUCCEEDED(SetAutoCommit(*db, false)));
    ASSERT_TRUE(SQL_SUCCEEDED(db->Exec("SAVEPOINT probe")));
    ASSERT_TRUE(SQL_SUCCEEDED(db->Exec("INSERT INTO rv_probe_myisam VALUES (1)")));
    EXPECT_EQ(db->Exec("ROLLBACK TO SAVEPOINT probe"), SQL_SUCCESS);
    EXPECT_EQ(db->Scalar("SELECT @@warning_count"), "1");
    SQLEndTran(SQL_HANDLE_DBC, db->m_dbc, SQL_ROLLBACK);
    SetAutoCommit(*db, true);
    EXPECT_EQ(db->Scalar("SELECT COUNT(*) FROM rv_probe_myisam"), "1");
    db->Exec("DROP TABLE IF EXISTS rv_probe_myisam");
}

}  // namespace
