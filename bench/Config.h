// What one benchmark process works on: the engine, its connection, the size
// of the table and how the cases are run.
#pragma once

#include <string>

namespace bench {

enum class Engine { Sqlite, Postgres, MariaDB };

struct Config {
    Engine engine = Engine::Sqlite;
    std::string sqlitePath;   // database file for SQLite
    bool stepApi = false;     // SQLite driver fetches row by row instead of loading the result
    long rows = 0;            // rows of the bench table; also the executions of the insert cases
    int passes = 3;           // timed passes of each case; the fastest is reported
    bool verify = false;      // also check text results value by value (slow; for smoke runs)

    // ODBC connection string: SQLite from sqlitePath, PostgreSQL from ROWVANE_TEST_PG,
    // MariaDB from ROWVANE_TEST_MARIADB.
    // It may hold a password: never print it.
    std::string Connect() const;
    bool IsPostgres() const { return engine == Engine::Postgres; }
    bool IsMariaDB() const { return engine == Engine::MariaDB; }
    bool IsSqlite() const { return engine == Engine::Sqlite; }
};

}  // namespace bench
