// What a database holds, read through the engine's own command-line client
// (sqlite3, psql, mariadb) instead of ODBC: for checks where the driver's
// word is what is in doubt.
#pragma once

#include <string>

namespace testdb {

// The first column of the first row sql reads, as the client of the engine
// behind the ODBC connection string connect prints it; "<error>" when the
// client fails. The password goes to the client through its environment.
std::string ClientScalar(const std::string& connect, const std::string& sql);

}  // namespace testdb
