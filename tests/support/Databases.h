// Connection strings for the engines the suite runs against.
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace testdb {

// A fresh SQLite database file under a temporary folder, removed on destruction.
class TempSqlite {
public:
    TempSqlite();
    ~TempSqlite();
    TempSqlite(const TempSqlite&) = delete;
    TempSqlite& operator=(const TempSqlite&) = delete;

    const std::string& Path() const { return m_path; }
    // "Driver=SQLite3;Database=<path>" plus any extra "Key=Value;" pairs.
    std::string Connect(const std::string& extra = "") const;

private:
    std::string m_dir;
    std::string m_path;
};

// The PostgreSQL connection string that ./test.sh exports as ROWVANE_TEST_PG,
// or an empty string when no server is available.
std::string PgConnect();

// The MariaDB connection string that ./test.sh exports as
// ROWVANE_TEST_MARIADB, or an empty string when no server is available.
std::string MariaConnect();

// The connection string of the engine named "Postgres" or "MariaDB", else
// of the SQLite file `sqlite`; empty when that server is not available.
inline std::string ConnectByName(const std::string& engine, const TempSqlite& sqlite)
{
    return engine == "Postgres" ? PgConnect() : engine == "MariaDB" ? MariaConnect() : sqlite.Connect();
}

}  // namespace testdb

// Skips the current test when no PostgreSQL server was started.
#define REQUIRE_PG()                                                         \
    do {                                                                     \
        if (testdb::PgConnect().empty())                                     \
            GTEST_SKIP() << "ROWVANE_TEST_PG not set: no PostgreSQL server"; \
    } while (0)

// Skips the current test when no MariaDB server was started.
#define REQUIRE_MARIADB()                                                          \
    do {                                                                           \
        if (testdb::MariaConnect().empty())                                        \
            GTEST_SKIP() << "ROWVANE_TEST_MARIADB not set: no MariaDB server";     \
    } while (0)
