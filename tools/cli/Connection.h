// The connection the tool opens: its string and the attributes it adds.
#pragma once

#include <string>

#include <platform/Database.h>

#include "cli/Options.h"

namespace cli {

// The connection string to use: the given one or ROWVANE_CONNECT, with
// ROWVANE_PASSWORD added as PWD when set; else the embedded SQLite default
// on --db (which ParseOptions has checked).
std::string ConnectionString(const Options& opts);

// TRUE when the connection string sets `key` (case-insensitive), braces honoured.
bool HasKey(const std::string& connect, const char* key);

// What the tool adds to a connection on the driver of file `driver` (as
// the driver reports its name) so that rows stream: empty when nothing,
// else "Key=Value;..." pairs the string does not set already.
std::string StreamingAttributes(const std::string& driver, const std::string& connect);

// Opens db on ConnectionString(opts), with --timeout as the query timeout;
// when the connected driver streams only with attributes the string lacks,
// connects again with them added.
void Connect(CDatabase& db, const Options& opts);

}  // namespace cli
