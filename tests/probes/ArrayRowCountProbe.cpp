// Plain ODBC, no library code: how the drivers count the rows an UPDATE
// changed when it ran with a parameter array.
//
// PostgreSQL's driver (odbc-postgresql 13.02) answers SQL_PARAM_ARRAY_ROW_COUNTS
// with SQL_PARC_BATCH: SQLRowCount gives the first row's count, and each
// next one comes with SQLMoreResults. MariaDB's (SQL_PARC_NO_BATCH) and
// SQLite's (which does not answer) give the whole count at once, and
// SQLMoreResults gives SQL_NO_DATA. Adding the counts over SQLMoreResults
// gives the rows changed on all three; this is what CBulkInsert does.
#include <string>

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include "probes/PlainOdbc.h"
#include "support/Databases.h"

namespace {

struct Counts {
    SQLULEN granted = 0;  // the array size the driver took
    SQLLEN first = -1;    // SQLRowCount after SQLExecute
    SQLLEN total = -1;    // that and the counts of every SQLMoreResults after it
};

// "UPDATE t SET v = v + 1 WHERE id = ?" run with ids 2, 3, 1 as one array
// on a table holding ids 1 and 2.
Counts ArrayUpdateCounts(const std::string& connect)
{
    Odbc c(connect);
    EXPECT_TRUE(c.Connected()) << connect;
    c.Exec("DROP TABLE IF EXISTS probe_array_count");
    EXPECT_TRUE(SQL_SUCCEEDED(c.Exec("CREATE TABLE probe_array_count (id INTEGER, v INTEGER)")));
    EXPECT_TRUE(SQL_SUCCEEDED(c.Exec("INSERT INTO probe_array_count VALUES (1, 0)")));
    EXPECT_TRUE(SQL_SUCCEEDED(c.Exec("INSERT INTO probe_array_count VALUES (2, 0)")));
    Statement statement(c);
    const SQLHSTMT stmt = statement.m_stmt;
    EXPECT_TRUE(SQL_SUCCEEDED(
        SQLPrepare(stmt, (SQLCHAR*)"UPDATE probe_array_count SET v = v + 1 WHERE id = ?", SQL_NTS)));
    SQLINTEGER ids[3] = {2, 3, 1};
    SQLLEN ind[3] = {sizeof(SQLINTEGER), sizeof(SQLINTEGER), sizeof(SQLINTEGER)};
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE, (SQLPOINTER)SQL_PARAM_BIND_BY_COLUMN, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)3, 0);
    Counts counts;
    SQLGetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, &counts.granted, 0, nullptr);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, ind);
    if (counts.granted == 3 && SQL_SUCCEEDED(SQLExecute(stmt))) {
        SQLRowCount(stmt, &counts.first);
        counts.total = counts.first;
        while (SQL_SUCCEEDED(SQLMoreResults(stmt))) {
            SQLLEN more = 0;
            SQLRowCount(stmt, &more);
            counts.total += more;
        }
    }
    c.Exec("DROP TABLE probe_array_count");
    return counts;
}

TEST(ArrayRowCountProbe, CountsOverMoreResultsAddUpToTheRowsChanged)
{
    testdb::TempSqlite sqlite;
    std::string engines[][2] = {{"SQLite", sqlite.Connect()},
                                {"PostgreSQL", testdb::PgConnect()},
                                {"MariaDB", testdb::MariaConnect()}};
    for (auto& [name, connect] : engines) {
        if (connect.empty())
            continue;
        const Counts counts = ArrayUpdateCounts(connect);
        EXPECT_EQ(counts.granted, 3u) << name;
        EXPECT_EQ(counts.first, name == "PostgreSQL" ? 1 : 2) << name;
        EXPECT_EQ(counts.total, 2) << name;
    }
}

}  // namespace
