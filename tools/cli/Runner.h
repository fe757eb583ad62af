// Runs statements through CRowvane and prints their rows as tabbed lines.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <platform/Database.h>

#include "cli/Options.h"

namespace cli {

class Runner {
public:
    // `db` must be open and outlive the runner; rows go to `out`.
    Runner(CDatabase& db, const Options& opts, std::FILE* out);

    // Runs each statement in turn, taking the parameter values in marker
    // order across all of them. Throws UsageError before running anything
    // when the number of values does not match the markers; database errors
    // pass through as CDBException*.
    void RunAll(const std::vector<std::string>& statements);

private:
    void Run(const std::string& sql, const std::string& letters, size_t firstParam);

    CDatabase& m_db;
    const Options& m_opts;
    std::FILE* m_out;
};

// The type letter of each marker of `sql` in order ('\0' for a bare ?).
std::string MarkerLetters(const std::string& sql);

// "INTEGER", "VARCHAR", ... for an ODBC SQL type code.
const char* SqlTypeName(int code);

}  // namespace cli
