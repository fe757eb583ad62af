// Plain ODBC, no library code: the PostgreSQL driver's rollback level on
// errors (the suffix of Protocol=7.4[-N]; odbc-postgresql 13.02). Without a
// suffix or with -2 the driver sets a savepoint of its own before each
// statement in a transaction (begun through the driver or by SQL) and rolls
// back to it when the statement fails: a refused INSERT or UPDATE, also one
// whose trigger wrote first, leaves nothing and the transaction goes on.
// With -0 a refusal aborts the transaction. The completed
// connection string names the level as it was asked for, and Protocol=7.4
// alone when none was. Each case passes while the driver behaves so.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "probes/PlainOdbc.h"

namespace {

struct Level {
    const char* option;     // appended to the connection string
    const char* completed;  // the Protocol pair of the completed string
    bool bUndoesStatement;  // a refusal leaves the transaction going on
};

class StatementRollback : public testing::TestWithParam<Level> {};

// The Protocol=... pair of the completed connection string; "" when absent.
std::string CompletedProtocol(const std::string& connect)
{
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHENV env = SQL_NULL_HENV;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    SQLCHAR out[2048] = "";
    SQLSMALLINT cb = 0;
    const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, (SQLCHAR*)connect.c_str(), SQL_NTS, out, sizeof out, &cb,
                                          SQL_DRIVER_NOPROMPT);
    if (SQL_SUCCEEDED(rc))
        SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    const std::string text = reinterpret_cast<char*>(out);
    const size_t at = text.find("Protocol=");
    if (at == std::string::npos)
        return "";
    return text.substr(at, text.find(';', at) - at);
}

// Inside a transaction begun through the driver or by SQL: an INSERT, the
// same INSERT refused, an UPDATE a constraint refuses after its trigger
// wrote to the log, another INSERT; the rows and log entries committed.
std::string Rounds(Odbc& odbc, bool bBySql)
{
    if (bBySql)
        odbc.Exec("BEGIN");
    else
        SQLSetConnectAttr(odbc.m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    Statement ins(odbc);
    Statement upd(odbc);
    SQLPrepare(ins.m_stmt, (SQLCHAR*)"INSERT INTO probe_svp (id, v) VALUES (?, 1)", SQL_NTS);
    SQLPrepare(upd.m_stmt, (SQLCHAR*)"UPDATE probe_svp SET v = 20 WHERE id = ?", SQL_NTS);
    SQLINTEGER id = 0;
    SQLLEN ind = 0;
    SQLBindParameter(ins.m_stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &ind);
    SQLBindParameter(upd.m_stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &ind);
    id = 1;
    EXPECT_TRUE(SQL_SUCCEEDED(SQLExecute(ins.m_stmt)));
    EXPECT_FALSE(SQL_SUCCEEDED(SQLExecute(ins.m_stmt))) << "the same key again";
    SQLFreeStmt(ins.m_stmt, SQL_CLOSE);
    EXPECT_FALSE(SQL_SUCCEEDED(SQLExecute(upd.m_stmt))) << "the check refuses 20";
    SQLFreeStmt(upd.m_stmt, SQL_CLOSE);
    id = 2;
    SQLExecute(ins.m_stmt);
    if (bBySql) {
        odbc.Exec("COMMIT");
    } else {
        SQLEndTran(SQL_HANDLE_DBC, odbc.m_dbc, SQL_COMMIT);
        SQLSetConnectAttr(odbc.m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    }
    return odbc.Scalar("SELECT COUNT(*) FROM probe_svp") + " rows, " +
           odbc.Scalar("SELECT COUNT(*) FROM probe_svp_log") + " logged";
}

TEST_P(StatementRollback, RefusedStatementInATransactionIsUndoneAtTheStatementLevel)
{
    const char* base = std::getenv("ROWVANE_TEST_PG");
    if (!base)
        GTEST_SKIP() << "ROWVANE_TEST_PG is not set";
    const std::string connect = std::string(base) + GetParam().option;
    Odbc odbc(connect, SQL_OV_ODBC3);
    ASSERT_TRUE(odbc.Connected());
    EXPECT_EQ(CompletedProtocol(connect), GetParam().completed);
    for (bool bBySql : {false, true}) {
        SCOPED_TRACE(bBySql ? "begun by SQL" : "begun through the driver");
        odbc.Exec("DROP TABLE IF EXISTS probe_svp");
        odbc.Exec("DROP TABLE IF EXISTS probe_svp_log");
        ASSERT_TRUE(SQL_SUCCEEDED(odbc.Exec("CREATE TABLE probe_svp (id INTEGER PRIMARY KEY, v INTEGER CHECK (v < 10))")));
        ASSERT_TRUE(SQL_SUCCEEDED(odbc.Exec("CREATE TABLE probe_svp_log (id INTEGER)")));
        ASSERT_TRUE(SQL_SUCCEEDED(odbc.Exec(
            "CREATE FUNCTION probe_svp_logged() RETURNS trigger AS "
            "'BEGIN INSERT INTO probe_svp_log VALUES (NEW.id); RETURN NEW; END' LANGUAGE plpgsql")));
        ASSERT_TRUE(SQL_SUCCEEDED(odbc.Exec("CREATE TRIGGER probe_svp_t BEFORE UPDATE ON probe_svp FOR EACH ROW "
                                            "EXECUTE FUNCTION probe_svp_logged()")));
        EXPECT_EQ(Rounds(odbc, bBySql), GetParam().bUndoesStatement ? "2 rows, 0 logged" : "0 rows, 0 logged");
        odbc.Exec("DROP TABLE probe_svp");
        odbc.Exec("DROP TABLE probe_svp_log");
        odbc.Exec("DROP FUNCTION probe_svp_logged()");
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, StatementRollback,
                         testing::Values(Level{"", "Protocol=7.4", true},
                                         Level{";Protocol=7.4-2", "Protocol=7.4-2", true},
                                         Level{";Protocol=7.4-0", "Protocol=7.4-0", false}),
                         [](const testing::TestParamInfo<Level>& info) {
                             const std::string option = info.param.option;
                             return option.empty() ? std::string("Default") : "Level" + option.substr(option.size() - 1);
                         });

}  // namespace
