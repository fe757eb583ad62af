// Plain ODBC, no library code: the KEY_SEQ that SQLPrimaryKeys gives for a
// key whose column order differs from the table's, PRIMARY KEY (k2, id) on
// columns (id, k2).
//
// PostgreSQL's driver (odbc-postgresql 13.02) numbers the key's columns in
// the key's order: k2 1, id 2. MariaDB's (odbc-mariadb 3.1.15) and SQLite's
// (libsqliteodbc 0.9998) number them in the table's column order: id 1,
// k2 2, while the servers themselves say k2 comes first
// (information_schema.KEY_COLUMN_USAGE, PRAGMA table_info). The catalog
// test's expectations for primary keys follow these answers.
#include <string>

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include "support/Databases.h"

namespace {

class Odbc {
public:
    explicit Odbc(const std::string& connect)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env);
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc);
        m_rc = SQLDriverConnect(m_dbc, nullptr, (SQLCHAR*)connect.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                SQL_DRIVER_NOPROMPT);
    }
    ~Odbc()
    {
        SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    }
    bool Connected() const { return SQL_SUCCEEDED(m_rc); }
    SQLRETURN Exec(const std::string& sql)
    {
        SQLHSTMT stmt;
        SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt);
        const SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return rc;
    }
    // "name:seq,..." of the rows of a query (or of SQLPrimaryKeys when sql
    // is empty), from columns nName and nSeq, in the driver's order.
    std::string Pairs(const std::string& sql, SQLUSMALLINT nName, SQLUSMALLINT nSeq)
    {
        SQLHSTMT stmt;
        SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt);
        const SQLRETURN rc = sql.empty()
                                 ? SQLPrimaryKeys(stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"rv_probe_keyorder", SQL_NTS)
                                 : SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
        std::string out = SQL_SUCCEEDED(rc) ? "" : "<error>";
        while (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLFetch(stmt))) {
            char name[128] = "", seq[16] = "";
            SQLLEN ind = 0;
            SQLGetData(stmt, nName, SQL_C_CHAR, name, sizeof name, &ind);
            SQLGetData(stmt, nSeq, SQL_C_CHAR, seq, sizeof seq, &ind);
            out += std::string(out.empty() ? "" : ",") + name + ":" + seq;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return out;
    }

private:
    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    SQLRETURN m_rc = SQL_ERROR;
};

struct Case {
    const char* engine;
    const char* serverOrder;  // the server's own account of the key, sorted by the key's position
    SQLUSMALLINT nName, nSeq;
    const char* driverSays;
};

class KeyOrder : public testing::TestWithParam<Case> {};

TEST_P(KeyOrder, PrimaryKeysNumberTheKeysColumns)
{
    const Case& c = GetParam();
    testdb::TempSqlite sqlite;
    const std::string engine = c.engine;
    const std::string connect = engine == "Postgres" ? testdb::PgConnect()
                                : engine == "MariaDB" ? testdb::MariaConnect()
                                                      : sqlite.Connect();
    if (connect.empty())
        GTEST_SKIP() << "no " << engine << " server";
    Odbc odbc(connect);
    ASSERT_TRUE(odbc.Connected());
    odbc.Exec("DROP TABLE IF EXISTS rv_probe_keyorder");
    ASSERT_TRUE(SQL_SUCCEEDED(odbc.Exec(
        "CREATE TABLE rv_probe_keyorder (id INTEGER NOT NULL, k2 VARCHAR(10) NOT NULL, PRIMARY KEY (k2, id))")));
    EXPECT_EQ(odbc.Pairs(c.serverOrder, c.nName, c.nSeq), "k2:1,id:2");
    EXPECT_EQ(odbc.Pairs("", 4, 5), c.driverSays);
    odbc.Exec("DROP TABLE rv_probe_keyorder");
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, KeyOrder,
    testing::Values(
        Case{"Postgres",
             "SELECT a.attname, k.n FROM pg_index i CROSS JOIN unnest(i.indkey) WITH ORDINALITY AS k(attnum, n) "
             "JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum WHERE i.indisprimary "
             "AND i.indrelid = 'rv_probe_keyorder'::regclass ORDER BY 2",
             1, 2, "k2:1,id:2"},
        Case{"MariaDB",
             "SELECT COLUMN_NAME, ORDINAL_POSITION FROM information_schema.KEY_COLUMN_USAGE WHERE "
             "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'rv_probe_keyorder' AND CONSTRAINT_NAME = "
             "'PRIMARY' ORDER BY 2",
             1, 2, "id:1,k2:2"},
        Case{"Sqlite", "SELECT name, pk FROM pragma_table_info('rv_probe_keyorder') WHERE pk > 0 ORDER BY pk", 1,
             2, "id:1,k2:2"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.engine); });

}  // namespace
