// Plain ODBC, no library code: the results of a MariaDB procedure call
// through its driver (Connector/ODBC 3.1.15).
//
// {call p(?)} of a procedure that selects a row and sets its OUT parameter
// returns the procedure's own result first, then a one-row result of the
// OUT values, then the call's status (no columns). The bound parameter is
// written only when SQLMoreResults reaches the OUT result; while any result
// is pending the connection runs nothing else (2014 "Commands out of
// sync"). After the status result it does.
//
// Not kept as a test because it crashes the process: SQLMoreResults after
// a text without result columns that the driver took for several
// statements (CREATE PROCEDURE ... BEGIN SELECT 1; SELECT 2; END) fails
// inside mysql_stmt_field_count. The library asks no further result of a
// result without columns on MariaDB.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include "probes/PlainOdbc.h"

namespace {

SQLSMALLINT Columns(SQLHSTMT stmt)
{
    SQLSMALLINT n = -1;
    SQLNumResultCols(stmt, &n);
    return n;
}

TEST(MariaResults, CallOutputComesAfterTheProcedureResultAndHoldsTheConnection)
{
    const char* connect = std::getenv("ROWVANE_TEST_MARIADB");
    if (!connect)
        GTEST_SKIP() << "ROWVANE_TEST_MARIADB not set";
    Odbc c(connect);
    ASSERT_TRUE(c.Connected());
    ASSERT_TRUE(SQL_SUCCEEDED(c.Exec("CREATE OR REPLACE PROCEDURE rv_probe_results(OUT r INT) BEGIN SELECT 7 AS a; SET r = 42; END")));
    Statement statement(c);
    const SQLHSTMT stmt = statement.m_stmt;
    SQLINTEGER r = 777;
    SQLLEN ind = 0;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT_OUTPUT, SQL_C_LONG, SQL_INTEGER, 10, 0, &r, sizeof r, &ind);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)"{call rv_probe_results(?)}", SQL_NTS)));
    EXPECT_EQ(Columns(stmt), 1);
    EXPECT_EQ(r, 777) << "not written with the procedure's own result";
    EXPECT_FALSE(SQL_SUCCEEDED(c.Exec("SELECT 1"))) << "2014 while a result is pending";
    ASSERT_EQ(SQLMoreResults(stmt), SQL_SUCCESS);
    EXPECT_EQ(Columns(stmt), 1) << "the row of the OUT values";
    EXPECT_EQ(r, 42);
    ASSERT_EQ(SQLMoreResults(stmt), SQL_SUCCESS);
    EXPECT_EQ(Columns(stmt), 0) << "the call's status";
    EXPECT_TRUE(SQL_SUCCEEDED(c.Exec("SELECT 1")));
    EXPECT_EQ(SQLMoreResults(stmt), SQL_NO_DATA);
    c.Exec("DROP PROCEDURE rv_probe_results");
}

}  // namespace
