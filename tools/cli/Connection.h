// The connection the tool opens: its string and the attributes it adds.
#pragma once

#include <string>

#include <platform/Database.h>

#include "cli/Options.h"

namespace cli {

// The connection string to use: the one --dsn or --driver and the server
// options make, else -c, else ROWVANE_CONNECT, with ROWVANE_PASSWORD added
// as PWD when set; else the embedded SQLite default on --db (which
// ParseOptions has checked).
std::string ConnectionString(const Options& opts);

// `value` as a connection string takes it: as it is, or in braces (a '}'
// doubled) when it holds ';', '{' or '}', starts or ends with a blank, or
// is empty.
std::string ConnectValue(const std::string& value);

// TRUE when the connection string sets `key` (case-insensitive), braces honoured.
bool HasKey(const std::string& connect, const char* key);

// What the tool adds to a connection on the driver of file `driver` (as
// the driver reports its name) so that rows stream: empty when nothing,
// else "Key=Value;..." pairs the string does not set already.
std::string StreamingAttributes(const std::string& driver, const std::string& connect);

// Opens db on ConnectionString(opts), with --timeout as the query timeout,
// first asking for the password on the terminal under -W; when the
// connection fails for want of a password and standard input is a
// terminal, asks for it and tries again. When the connected driver streams
// only with attributes the string lacks, connects again with them added.
void Connect(CDatabase& db, const Options& opts);

}  // namespace cli
