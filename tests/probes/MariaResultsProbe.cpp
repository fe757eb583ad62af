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

namespace {

struct Connection {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool connected = false;

    explicit Connection(const char* connect)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        connected = SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)connect, SQL_NTS, nullptr, 0, nullptr,
                                                   SQL_DRIVER_NOPROMPT));
    }
    ~Connection()
    {
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    bool Run(const char* sql)
    {
        SQLHSTMT stmt;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        const bool ok = SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql, SQL_NTS));
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return ok;
    }
};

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
    Connection c(connect);
    ASSERT_TRUE(c.connected);
    ASSERT_TRUE(c.Run("CREATE OR REPLACE PROCEDURE rv_probe_results(OUT r INT) BEGIN SELECT 7 AS a; SET r = 42; END"));
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &stmt);
    SQLINTEGER r = 777;
    SQLLEN ind = 0;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT_OUTPUT, SQL_C_LONG, SQL_INTEGER, 10, 0, &r, sizeof r, &ind);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)"{call rv_probe_results(?)}", SQL_NTS)));
    EXPECT_EQ(Columns(stmt), 1);
    EXPECT_EQ(r, 777) << "not written with the procedure's own result";
    EXPECT_FALSE(c.Run("SELECT 1")) << "2014 while a result is pending";
    ASSERT_EQ(SQLMoreResults(stmt), SQL_SUCCESS);
    EXPECT_EQ(Columns(stmt), 1) << "the row of the OUT values";
    EXPECT_EQ(r, 42);
    ASSERT_EQ(SQLMoreResults(stmt), SQL_SUCCESS);
    EXPECT_EQ(Columns(stmt), 0) << "the call's status";
    EXPECT_TRUE(c.Run("SELECT 1"));
    EXPECT_EQ(SQLMoreResults(stmt), SQL_NO_DATA);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    c.Run("DROP PROCEDURE rv_probe_results");
}

}  // namespace
