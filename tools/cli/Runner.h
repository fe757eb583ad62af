// Runs statements through CRowvane and writes their rows.
#pragma once

#include <string>
#include <vector>

#include <platform/Database.h>

#include "cli/Options.h"
#include "cli/Output.h"
#include "cli/Script.h"

namespace Rowvane {
class CRowvane;
}

namespace cli {

class RowWriter;

class Runner {
public:
    // `db` must be open and, like `out`, outlive the runner.
    Runner(CDatabase& db, const Options& opts, Output& out);

    // Runs each statement in turn, taking the parameter values in marker
    // order across all of them, the markers read in `dialect` (the
    // script's, as it was split); `source` names the script in messages
    // (empty for SQL from the command line). Throws UsageError before
    // running anything when the number of values does not match the
    // markers. A failed statement is reported on standard error with its
    // number and line; then the run stops (rolling back the whole of it
    // with --single-transaction) or, with --continue-on-error, goes on.
    // Returns the exit status: 0, or 1 after an error. OutputError and
    // OutputClosed pass through.
    int RunAll(const std::vector<Statement>& statements, const std::string& source, Rowvane::ESqlDialect dialect);

private:
    // Writes every result of the statement; an empty line between two.
    void Run(const std::string& sql, const std::string& letters, size_t firstParam);
    // The rows of rs's current result, with a header line under -H.
    void WriteResult(Rowvane::CRowvane& rs, RowWriter& writer, const std::string& sql);
    // The rows of rs's current result aligned for people, the count after.
    void WriteTable(Rowvane::CRowvane& rs);
    bool IsTable() const { return m_opts.format == Format::Table; }
    void Describe(const std::string& sql);
    bool RunReported(const Statement& st, size_t index, const std::string& source, const std::string& letters,
                     size_t firstParam);

    CDatabase& m_db;
    const Options& m_opts;
    Output& m_out;
    Rowvane::ESqlDialect m_dialect = Rowvane::ESqlDialect::common;  // how the engine reads the statements
};

// The type letter of each marker of `sql` in order ('\0' for a bare ?).
std::string MarkerLetters(const std::string& sql, Rowvane::ESqlDialect dialect);

// TRUE for a procedure call: "{...}" (the ODBC call escape) or CALL.
bool IsCall(const std::string& sql, Rowvane::ESqlDialect dialect = Rowvane::ESqlDialect::common);

// The statement's first word in upper case ("INSERT"), past leading comments.
std::string FirstWord(const std::string& sql, Rowvane::ESqlDialect dialect = Rowvane::ESqlDialect::common);

// "INTEGER", "VARCHAR", ... for an ODBC SQL type code.
const char* SqlTypeName(int code);

}  // namespace cli
