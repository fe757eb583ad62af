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

#include "probes/PlainOdbc.h"
#include "support/Databases.h"

namespace {

// "name:seq,..." of the rows of a query (or of SQLPrimaryKeys when sql is
// empty), from columns nName and nSeq, in the driver's order.
std::string Pairs(Odbc& odbc, const std::string& sql, SQLUSMALLINT nName, SQLUSMALLINT nSeq)
{
    Statement statement(odbc);
    const SQLHSTMT stmt = statement.m_stmt;
    const SQLRETURN rc = sql.empty()
                             ? SQLPrimaryKeys(stmt, nullptr, 0, nullptr, 0, (SQLCHAR*)"rv_probe_keyorder", SQL_NTS)
                             : statement.Exec(sql);
    std::string out = SQL_SUCCEEDED(rc) ? "" : "<error>";
    while (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(SQLFetch(stmt))) {
        char name[128] = "", seq[16] = "";
        SQLLEN ind = 0;
        SQLGetData(stmt, nName, SQL_C_CHAR, name, sizeof name, &ind);
        SQLGetData(stmt, nSeq, SQL_C_CHAR, seq, sizeof seq, &ind);
        out += std::string(out.empty() ? "" : ",") + name + ":" + seq;
    }
    return out;
}

struct Case {
    const char* engine;
    const char* serverOrder;  // the server's own account of the key, sorted by the key's position
    SQLUSMALLINT nName, nSeq;
    const char* driverSays;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.engine; }

class KeyOrder : public testing::TestWithParam<Case> {};

TEST_P(KeyOrder, PrimaryKeysNumberTheKeysColumns)
{
    const Case& c = GetParam();
    testdb::TempSqlite sqlite;
    const std::string engine = c.engine;
    const std::string connect = testdb::ConnectByName(engine, sqlite);
    if (connect.empty())
        GTEST_SKIP() << "no " << engine << " server";
    Odbc odbc(connect);
    ASSERT_TRUE(odbc.Connected());
    odbc.Exec("DROP TABLE IF EXISTS rv_probe_keyorder");
    ASSERT_TRUE(SQL_SUCCEEDED(odbc.Exec(
        "CREATE TABLE rv_probe_keyorder (id INTEGER NOT NULL, k2 VARCHAR(10) NOT NULL, PRIMARY KEY (k2, id))")));
    EXPECT_EQ(Pairs(odbc, c.serverOrder, c.nName, c.nSeq), "k2:1,id:2");
    EXPECT_EQ(Pairs(odbc, "", 4, 5), c.driverSays);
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
