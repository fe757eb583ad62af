// Shared helpers of the reliability tests: the engines to run against and
// the capture of whatever an operation throws.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <platform/Database.h>
#include <platform/DBException.h>
#include <rowvane/Rowvane.h>

#include "support/Databases.h"

namespace reliability {

// One engine: a name for the output and a connection string.
struct Engine {
    std::string name;
    std::string connect;
};

// SQLite on a fresh file, and PostgreSQL and MariaDB when ./test.sh started
// their servers.
class Engines {
public:
    Engines();
    const std::vector<Engine>& All() const { return m_engines; }

private:
    testdb::TempSqlite m_sqlite;
    std::vector<Engine> m_engines;
};

// What an operation threw: its kind ("none", "CDBException",
// "CQueryVar::eException", "CQueryVariant::eException", "CMemoryException",
// "std::exception", "unknown") and, for a database exception, its SQLSTATE
// and message; for an enumeration, its value as text.
struct Thrown {
    std::string kind = "none";
    std::string state;
    std::string message;
    std::string stateText;  // the whole m_strStateNativeOrigin
    int code = 0;
};

// Runs f and reports what it threw; a CDBException is deleted here.
Thrown Capture(const std::function<void()>& f);

// An open connection; throws CDBException as OpenEx does.
std::unique_ptr<CDatabase> Connect(const std::string& connect);

// Runs a statement on the connection, ignoring a failure when told to.
void Exec(CDatabase& db, const std::string& sql, bool ignoreFailure = false);

}  // namespace reliability
