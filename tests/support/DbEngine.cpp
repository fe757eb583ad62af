/*
 * Lets one test body run against SQLite, PostgreSQL or MariaDB by hiding their differences in type
 * names, literals and connection strings. SetUp opens m_db, Table and Routine hand out names and
 * record them, and TearDown drops the recorded names over the same connection before closing it.
 * Scalar reads a result through plain ODBC calls while FieldText reads it through a CRowvane
 * recordset, so a test can compare the two.
 */
#include "support/DbEngine.h"

#include <unistd.h>

#include <rowvane/Rowvane.h>

namespace dbtest {

namespace {

const char* NameOf(Engine engine)
{
    switch (engine) {
    case Engine::Sqlite:
        return "Sqlite";
    case Engine::Postgres:
        return "Postgres";
    case Engine::MariaDB:
        return "MariaDB";
    }
    return "?";
}

}  // namespace

std::string EngineName(const testing::TestParamInfo<Engine>& info) { return NameOf(info.param); }

void PrintTo(Engine engine, std::ostream* os) { *os << NameOf(engine); }

std::string BoolTypeOf(Engine engine) { return engine == Engine::Sqlite ? "BIT" : "BOOLEAN"; }

std::string BinaryTypeOf(Engine engine)
{
    switch (engine) {
    case Engine::Postgres:
        return "BYTEA";
    case Engine::MariaDB:
        return "LONGBLOB";
    default:
        return "BLOB";
    }
}

void DbEngineTest::SetUp()
{
    // GTEST_SKIP returns from SetUp, so m_db stays closed when the server is missing.
    if (IsPg() && testdb::PgConnect().empty())
        GTEST_SKIP() << "ROWVANE_TEST_PG not set: no PostgreSQL server";
    if (IsMaria() && testdb::MariaConnect().empty())
        GTEST_SKIP() << "ROWVANE_TEST_MARIADB not set: no MariaDB server";
    m_db.OpenEx(Connect().c_str(), CDatabase::noOdbcDialog);
}

void DbEngineTest::TearDown()
{
    // After a skip or a failed open there is no connection to drop anything with.
    if (!m_db.IsOpen())
        return;
    // MariaDB has no DROP ROUTINE: a name is either kind.
    if (IsMaria()) {
        DropAll("PROCEDURE", m_routines);
        DropAll("FUNCTION", m_routines);
    } else {
        DropAll("ROUTINE", m_routines);
    }
    DropAll("TABLE", m_tables);
    m_db.Close();
}

void DbEngineTest::DropAll(const char* kind, const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        try {
            Exec(std::string("DROP ") + kind + " IF EXISTS " + name);
        } catch (CDBException* e) {
            // A failed drop is swallowed so that the remaining names still get their turn;
            // MFC-style exceptions are freed with Delete.
            e->Delete();
        }
    }
}

std::string DbEngineTest::Connect(const std::string& extra) const
{
    if (IsPg())
        return testdb::PgConnect() + ";" + extra;
    if (IsMaria())
        return testdb::MariaConnect() + ";" + extra;
    return m_sqlite.Connect(extra);
}

std::string DbEngineTest::Table(const std::string& base)
{
    // The process id keeps test processes that run at the same time apart: "t" becomes "t_4711" in
    // process 4711.
    const std::string name = base + "_" + std::to_string(getpid());
    // Recorded before the test creates the table, so TearDown drops it even if the test stops
    // halfway.
    m_tables.push_back(name);
    try {
        Exec("DROP TABLE IF EXISTS " + name);
    } catch (CDBException* e) {
        e->Delete();
    }
    return name;
}

std::string DbEngineTest::Routine(const std::string& base)
{
    const std::string name = base + "_" + std::to_string(getpid());
    m_routines.push_back(name);
    return name;
}

std::string DbEngineTest::Scalar(const std::string& sql)
{
    HSTMT hstmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, m_db.m_hdbc, &hstmt);
    // This stays the result when the statement fails or yields no row.
    std::string out = "<error>";
    if (SQL_SUCCEEDED(SQLExecDirect(hstmt, (SQLCHAR*)sql.c_str(), SQL_NTS)) &&
        SQL_SUCCEEDED(SQLFetch(hstmt))) {
        std::string text;
        char chunk[4096];
        SQLLEN ind = 0;
        SQLRETURN rc;
        // Each call fills at most 4095 characters plus the terminator. SQL_SUCCESS_WITH_INFO means
        // more is left, and SQL_SUCCESS marks the last piece: 10000 characters arrive as 4095,
        // 4095 and 1810.
        while (SQL_SUCCEEDED(rc = SQLGetData(hstmt, 1, SQL_C_CHAR, chunk, sizeof chunk, &ind))) {
            if (ind == SQL_NULL_DATA) {
                text = "<NULL>";
                break;
            }
            text += chunk;
            if (rc == SQL_SUCCESS)
                break;
        }
        out = text;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
    return out;
}

std::string DbEngineTest::FieldText(const std::string& sql)
{
    Rowvane::CRowvane rs(&m_db);
    rs.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly);
    // The text is copied into the returned string before rs, which owns the field, is destroyed.
    return rs.Field(0).IsNull() ? "<NULL>" : static_cast<const char*>(rs.Field(0));
}

std::string DbEngineTest::BinaryLiteral(const std::string& hex) const
{
    // For hex "01ab" this gives '\x01ab'::bytea on PostgreSQL and X'01ab' on the other two.
    return IsPg() ? "'\\x" + hex + "'::bytea" : "X'" + hex + "'";
}

std::string StateOf(CDBException* e)
{
    // The state has to be copied out before Delete frees the exception; the caller must not use e
    // afterwards.
    std::string s = static_cast<LPCTSTR>(e->m_strStateNativeOrigin);
    e->Delete();
    return s;
}

}  // namespace dbtest
