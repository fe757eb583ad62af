// A database fixture run once against each engine (SQLite, PostgreSQL,
// MariaDB), with tables and routines of the test's own.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <platform/AfxDb.h>

#include "support/Databases.h"

namespace dbtest {

enum class Engine { Sqlite, Postgres, MariaDB };

std::string EngineName(const testing::TestParamInfo<Engine>& info);
void PrintTo(Engine engine, std::ostream* os);

// The engine's column types for a boolean and for binary data of any length.
std::string BoolTypeOf(Engine engine);
std::string BinaryTypeOf(Engine engine);

class DbEngineTest : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override;
    void TearDown() override;

    bool IsPg() const { return GetParam() == Engine::Postgres; }
    bool IsMaria() const { return GetParam() == Engine::MariaDB; }
    // The engine's connection string plus extra "Key=Value;" pairs.
    std::string Connect(const std::string& extra = "") const;
    // A table name of this test's own; dropped at the end.
    std::string Table(const std::string& base);
    // A function or procedure name of this test's own; dropped at the end.
    std::string Routine(const std::string& base);
    void Exec(const std::string& sql) { m_db.ExecuteSQL(sql.c_str()); }
    // The first column of the first row of a query, as the driver gives it
    // as text ("<NULL>" for NULL).
    std::string Scalar(const std::string& sql);
    // The first column of the first row of a query, as CRowvane's Field(0)
    // converts it to text ("<NULL>" for NULL).
    std::string FieldText(const std::string& sql);
    // SQL for a binary literal of the engine from hexadecimal digits.
    std::string BinaryLiteral(const std::string& hex) const;
    // SQL casting expr to the engine's integer type (MariaDB's is a BIGINT).
    std::string AsInteger(const std::string& expr) const
    {
        return "CAST(" + expr + (IsMaria() ? " AS SIGNED)" : " AS INTEGER)");
    }
    // Driver options that change how a result is read: stepping row by
    // row (SQLite) or a server cursor fetched in pieces (PostgreSQL). The
    // MariaDB driver knows no such option and reads the whole result.
    std::vector<std::string> ReadingOptions() const
    {
        if (IsPg())
            return {"", "UseDeclareFetch=1;Fetch=5"};
        return {"", "StepAPI=1"};
    }
    std::string BoolType() const { return BoolTypeOf(GetParam()); }
    std::string BinaryType() const { return BinaryTypeOf(GetParam()); }

    testdb::TempSqlite m_sqlite;
    CDatabase m_db;

private:
    void DropAll(const char* kind, const std::vector<std::string>& names);

    std::vector<std::string> m_tables;
    std::vector<std::string> m_routines;
};

// The exception's state text; deletes the exception.
std::string StateOf(CDBException* e);

}  // namespace dbtest

#define DBTEST_ENGINES(suite)                                                          \
    INSTANTIATE_TEST_SUITE_P(Engines, suite,                                           \
                             testing::Values(dbtest::Engine::Sqlite, dbtest::Engine::Postgres, \
                                             dbtest::Engine::MariaDB),                          \
                             dbtest::EngineName)

// Runs stmt and expects a CDBException whose state text starts with state.
#define EXPECT_DB_STATE(stmt, state)                                            \
    do {                                                                        \
        std::string got_;                                                       \
        try {                                                                   \
            stmt;                                                               \
            got_ = "<no exception>";                                            \
        } catch (CDBException * e_) {                                           \
            got_ = static_cast<LPCTSTR>(e_->m_strStateNativeOrigin);            \
            e_->Delete();                                                       \
        }                                                                       \
        EXPECT_EQ(got_.rfind(std::string("State:") + (state), 0), 0u) << got_;  \
    } while (0)
