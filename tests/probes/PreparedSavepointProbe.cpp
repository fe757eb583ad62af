// Plain ODBC, no library code: an edit's INSERT kept prepared runs again
// and again inside the caller's transaction between savepoints, also after
// it was refused and the savepoint rolled back to. Run directly, on
// statements of their own or on one kept for them, the savepoint
// statements do so on every driver; kept prepared, PostgreSQL's
// driver (odbc-postgresql 13.02) loses the savepoint a prepared SAVEPOINT
// set once a statement is refused (ROLLBACK TO: 3B001, the savepoint does
// not exist, and the transaction stays aborted): the savepoints are run
// directly on one statement of the connection's. Each case passes while the driver behaves so.
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "probes/PlainOdbc.h"

namespace {

struct Engine {
    const char* variable;
    const char* create;
    const char* preparedFails;  // the states SavepointRounds gives with the statements prepared
};

class PreparedSavepoint : public testing::TestWithParam<Engine> {};

// A statement prepared once; Run executes it and gives the first
// diagnostic's state, "" for a success.
class Prepared {
public:
    Prepared(Odbc& odbc, const std::string& sql) : m_stmt(odbc)
    {
        EXPECT_TRUE(SQL_SUCCEEDED(SQLPrepare(m_stmt.m_stmt, (SQLCHAR*)sql.c_str(), SQL_NTS))) << sql;
    }
    std::string Run()
    {
        const SQLRETURN rc = SQLExecute(m_stmt.m_stmt);
        if (SQL_SUCCEEDED(rc))
            return "";
        const Diag d = FirstDiag(SQL_HANDLE_STMT, m_stmt.m_stmt);
        SQLFreeStmt(m_stmt.m_stmt, SQL_CLOSE);
        return d.state + " " + d.message;
    }
    SQLHSTMT Get() const { return m_stmt.m_stmt; }

private:
    Statement m_stmt;
};

// Runs sql directly; the first diagnostic's state, "" for a success.
std::string Direct(Odbc& odbc, const std::string& sql)
{
    Statement st(odbc);
    if (SQL_SUCCEEDED(st.Exec(sql)))
        return "";
    return FirstDiag(SQL_HANDLE_STMT, st.m_stmt).state;
}

// Three rounds of SAVEPOINT, an INSERT, RELEASE, then SAVEPOINT, the same
// INSERT refused, ROLLBACK TO and RELEASE, inside one transaction; the
// savepoint statements run directly, each on a statement of its own or
// all on one kept statement, or prepared once. The first savepoint
// statement that failed and its state; "" when none did.
enum class Way { own, kept, prepared };

std::string SavepointRounds(Odbc& odbc, Way way)
{
    const bool bPrepared = way == Way::prepared;
    Statement one(odbc);
    const char* sql[] = {"SAVEPOINT probe_sp", "RELEASE SAVEPOINT probe_sp", "ROLLBACK TO SAVEPOINT probe_sp"};
    std::unique_ptr<Prepared> kept[3];
    for (int i = 0; i < 3 && bPrepared; ++i)
        kept[i] = std::make_unique<Prepared>(odbc, sql[i]);
    auto failed = [&](int i) {
        std::string state;
        if (bPrepared)
            state = kept[i]->Run().substr(0, 5);
        else if (way == Way::own)
            state = Direct(odbc, sql[i]);
        else if (!SQL_SUCCEEDED(one.Exec(sql[i])))
            state = FirstDiag(SQL_HANDLE_STMT, one.m_stmt).state;
        return state.empty() ? std::string() : std::string(sql[i]) + ": " + state;
    };
    Prepared insert(odbc, "INSERT INTO probe_kept (id) VALUES (?)");
    SQLINTEGER id = 0;
    SQLLEN ind = 0;
    SQLBindParameter(insert.Get(), 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &ind);
    for (int round = 0; round < 3; ++round) {
        id = 1 + round;
        for (const std::string& f : {failed(0), insert.Run(), failed(1), failed(0)})
            if (!f.empty())
                return f;
        EXPECT_NE(insert.Run(), "") << "the same key again";
        for (int i : {2, 1}) {
            const std::string f = failed(i);
            if (!f.empty())
                return f;
        }
    }
    return "";
}

TEST_P(PreparedSavepoint, SavepointStatementsRunAgainAfterARefusalIsRolledBackTo)
{
    const char* connect = std::getenv(GetParam().variable);
    if (!connect)
        GTEST_SKIP() << GetParam().variable << " is not set";
    for (Way way : {Way::own, Way::kept, Way::prepared}) {
        SCOPED_TRACE(way == Way::own ? "own statements" : way == Way::kept ? "one kept statement" : "prepared");
        Odbc odbc(connect, SQL_OV_ODBC3);
        ASSERT_TRUE(odbc.Connected());
        odbc.Exec("DROP TABLE IF EXISTS probe_kept");
        ASSERT_TRUE(SQL_SUCCEEDED(odbc.Exec(GetParam().create)));
        ASSERT_TRUE(SQL_SUCCEEDED(
            SQLSetConnectAttr(odbc.m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)));
        const std::string failed = SavepointRounds(odbc, way);
        EXPECT_EQ(failed, way == Way::prepared ? GetParam().preparedFails : "");
        SQLEndTran(SQL_HANDLE_DBC, odbc.m_dbc, SQL_COMMIT);
        SQLSetConnectAttr(odbc.m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
        if (failed.empty()) {
            EXPECT_EQ(odbc.Scalar("SELECT COUNT(*) FROM probe_kept"), "3");
        }
        odbc.Exec("DROP TABLE probe_kept");
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, PreparedSavepoint,
                         testing::Values(Engine{"ROWVANE_TEST_PG", "CREATE TABLE probe_kept (id INTEGER PRIMARY KEY)",
                                                "ROLLBACK TO SAVEPOINT probe_sp: 3B001"},
                                         Engine{"ROWVANE_TEST_MARIADB",
                                                "CREATE TABLE probe_kept (id INTEGER PRIMARY KEY) ENGINE=InnoDB", ""}),
                         [](const testing::TestParamInfo<Engine>& info) {
                             return std::string(info.param.variable).find("PG") != std::string::npos ? "Postgres"
                                                                                                      : "MariaDB";
                         });

}  // namespace
