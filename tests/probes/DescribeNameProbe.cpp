// Plain ODBC, no library code: what SQLDescribeCol gives for a column alias
// of 700 bytes, in a buffer of 256 and in one that holds it.
//
// SQLite's driver (libsqliteodbc 0.9998) cuts the name to the buffer and
// reports the cut length with SQL_SUCCESS: no 01004, no full length. This
// is why a name that fills the buffer is asked for again in a larger one.
// PostgreSQL's server keeps 63 bytes of an identifier, MariaDB's 255
// characters of an alias; their drivers report those lengths.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include "probes/PlainOdbc.h"
#include "support/Databases.h"

namespace {

struct Case {
    const char* engine;
    SQLRETURN rcSmall;    // with a buffer of 256
    SQLSMALLINT cbSmall;  // the length reported then
    size_t nWhole;        // the length of the name the driver gives at most
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.engine; }

class DescribeName : public testing::TestWithParam<Case> {};

TEST_P(DescribeName, LongAliasInASmallAndALargeBuffer)
{
    const Case& c = GetParam();
    testdb::TempSqlite sqlite;
    const std::string engine = c.engine;
    const std::string connect = testdb::ConnectByName(engine, sqlite);
    if (connect.empty())
        GTEST_SKIP() << "no " << engine << " server";
    Odbc odbc(connect);
    ASSERT_TRUE(odbc.Connected());
    std::string alias;
    for (int i = 0; alias.size() < 700; ++i)
        alias += "c" + std::to_string(i) + "_";
    Statement statement(odbc);
    const SQLHSTMT stmt = statement.m_stmt;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepare(stmt, (SQLCHAR*)("SELECT 1 AS " + alias).c_str(), SQL_NTS)));
    SQLCHAR name[1024] = "";
    SQLSMALLINT cbName = 0, nType = 0, nScale = 0, nNullable = 0;
    SQLULEN nSize = 0;
    EXPECT_EQ(SQLDescribeCol(stmt, 1, name, 256, &cbName, &nType, &nSize, &nScale, &nNullable), c.rcSmall);
    EXPECT_EQ(cbName, c.cbSmall);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name)), alias.substr(0, std::min<size_t>(255, c.nWhole)));
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLDescribeCol(stmt, 1, name, sizeof name, &cbName, &nType, &nSize, &nScale, &nNullable)));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name)), alias.substr(0, c.nWhole));
    // PostgreSQL's driver holds the result it read to describe the column
    // until the cursor is closed, and loses it when the handle is freed without.
    SQLFreeStmt(stmt, SQL_CLOSE);
}

INSTANTIATE_TEST_SUITE_P(Drivers, DescribeName,
                         testing::Values(Case{"Sqlite", SQL_SUCCESS, 255, 700},
                                         Case{"Postgres", SQL_SUCCESS, 63, 63},
                                         Case{"MariaDB", SQL_SUCCESS, 255, 255}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.engine); });

}  // namespace
