// What an engine's own command-line client prints for a query: the value
// as the database holds it, read without ODBC.
#pragma once

#include <string>
#include <vector>

namespace testdb {

// The rows that psql, mariadb or sqlite3 prints for sql, chosen by the
// connection string's driver (PostgreSQL, MariaDB, SQLite3) and run on its
// server or file: one string per row, fields tab-separated as they are
// (no escaping), NULL as ClientNull gives it. The password goes through the
// client's environment, never its command line. A client that fails adds a
// test failure and gives what it printed.
std::vector<std::string> ClientRows(const std::string& connect, const std::string& sql);
// How that client prints NULL: empty, or NULL for mariadb.
std::string ClientNull(const std::string& connect);

}  // namespace testdb
