// Runs statements through CRowvane and writes their rows.
#pragma once

#include <chrono>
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
    void NoteTransactionEnd(const std::string& sql, size_t i);
    int RollBackScript(const std::vector<Statement>& statements, size_t failed, const std::string& source);

    CDatabase& m_db;
    const Options& m_opts;
    Output& m_out;
    Rowvane::ESqlDialect m_dialect = Rowvane::ESqlDialect::common;  // how the engine reads the statements
    bool m_sqliteDriver = false;
    // --single-transaction: the statements the engine has committed on its
    // own (the first m_committed), the one that committed them, and whether
    // it did so before that one ran; whether the last failed statement was
    // refused before it ran (a MariaDB syntax error).
    size_t m_committed = 0;
    size_t m_committer = 0;
    bool m_committedBefore = false;
    bool m_refusedUnread = false;
};

// The type letter of each marker of `sql` in order ('\0' for a bare ?).
std::string MarkerLetters(const std::string& sql, Rowvane::ESqlDialect dialect);

// TRUE for a procedure call: "{...}" (the ODBC call escape) or CALL.
bool IsCall(const std::string& sql, Rowvane::ESqlDialect dialect = Rowvane::ESqlDialect::common);

// What a statement does to the transaction it runs in, read from its
// first words as its engine reads them.
enum class TransactionEnd {
    none,
    commit,          // COMMIT, and END but on MariaDB
    implicitCommit,  // MariaDB: a statement it commits before and after (ALTER, CREATE, DROP, LOCK, ...)
    rollback         // ROLLBACK and ABORT, not ROLLBACK TO a savepoint
};
TransactionEnd EndOfTransaction(const std::string& sql, Rowvane::ESqlDialect dialect);

// The statement's first word in upper case ("INSERT"), past leading comments.
std::string FirstWord(const std::string& sql, Rowvane::ESqlDialect dialect = Rowvane::ESqlDialect::common);

// "INTEGER", "VARCHAR", ... for an ODBC SQL type code.
const char* SqlTypeName(int code);

// "INSERT 3" on standard error, as psql tags a command: the statement's
// first word ("CALL" for the call escape) and the rows, or the word alone
// when rows is negative (a count the driver does not give).
void ReportCount(const std::string& sql, Rowvane::ESqlDialect dialect, long long rows);

// TRUE when what a statement without rows did is reported: under -v, or
// when standard error is a terminal.
bool ReportsWrites(const Options& opts);

// "Time: 1.234 ms" for `ms` milliseconds, as psql's \timing says it; past a
// second the minutes and seconds follow, "(01:02.500)", and the hours and
// days past those.
std::string TimingText(double ms);

// Writes TimingText of the wall time since `start` on standard error.
void ReportTime(std::chrono::steady_clock::time_point start);

}  // namespace cli
