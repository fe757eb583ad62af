/*
 * Gives tests a private SQLite file path in a new temporary folder and reads the server connection
 * strings from the environment, with an empty string for an unset variable.
 */
#include "support/Databases.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace testdb {

TempSqlite::TempSqlite()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "rowvane-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    // mkdtemp has replaced the Xs in place, so pattern now holds the real folder name.
    m_dir = pattern;
    m_path = m_dir + "/test.db";
}

TempSqlite::~TempSqlite()
{
    // The error_code overload keeps a failed cleanup from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

std::string TempSqlite::Connect(const std::string& extra) const
{
    return "Driver=SQLite3;Database=" + m_path + ";" + extra;
}

std::string PgConnect()
{
    const char* s = std::getenv("ROWVANE_TEST_PG");
    return s ? s : "";
}

std::string MariaConnect()
{
    const char* s = std::getenv("ROWVANE_TEST_MARIADB");
    return s ? s : "";
}

}  // namespace testdb
