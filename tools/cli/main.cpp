// rowvane: runs SQL with typed parameter markers and writes the rows, runs
// scripts, and imports CSV or TSV files.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>
#include <unistd.h>

#include <platform/Database.h>
#include <platform/DBException.h>
#include <platform/Exception.h>
#include <rowvane/Rowvane.h>
#include <tamsel/Tamsel.h>

#include "cli/Catalog.h"
#include "cli/Connection.h"
#include "cli/Errors.h"
#include "cli/Import.h"
#include "cli/Interactive.h"
#include "cli/Interrupt.h"
#include "cli/Options.h"
#include "cli/Output.h"
#include "cli/Runner.h"
#include "cli/Script.h"

namespace {

// Status 2 sets a usage error apart from status 1, which main returns for output, database and
// memory errors.
int Usage(const std::string& message)
{
    std::fprintf(stderr, "rowvane: %s\nTry 'rowvane --help' for more information.\n", message.c_str());
    return 2;
}

// Lists the catalog, or splits the SQL as its engine reads it in the
// session's mode at the start and runs it.
int RunConnected(CDatabase& db, const cli::Options& opts, const std::string& script, cli::Output& out)
{
    if (opts.listTables || !opts.columnsOf.empty())
        return cli::RunCatalog(db, opts, out);
    const std::string& sql = opts.file.empty() ? opts.sql : script;
    const Rowvane::ESqlDialect dialect = Rowvane::CRowvane::DialectOf(&db, sql.c_str());
    std::vector<cli::Statement> statements;
    std::string source;
    if (!opts.file.empty()) {
        statements = cli::SplitStatements(script, dialect);
        source = opts.file == "-" ? "stdin" : opts.file;
    } else {
        statements.push_back({opts.sql, 1});
    }
    return opts.import.empty() ? cli::Runner(db, opts, out).RunAll(statements, source, dialect)
                               : cli::RunImport(db, opts, dialect);
}

// The prompt: Ctrl-C there drops the lines typed, so no watch takes it.
int RunPrompt(const cli::Options& opts)
{
    cli::Output out(opts.output);
    CDatabase db;
    cli::Connect(db, opts);
    const int status = cli::RunInteractive(db, opts, out);
    out.Close();
    return status;
}

int Run(const cli::Options& opts)
{
    if (opts.interactive)
        return RunPrompt(opts);
    const cli::InterruptWatch watch;
    const std::string script = opts.file.empty() ? std::string() : cli::ReadScript(opts.file);
    cli::Output out(opts.output);
    CDatabase db;
    const cli::CancelOnInterrupt cancel(db);
    int status;
    try {
        cli::Connect(db, opts);
        cli::StopIfInterrupted();
        status = RunConnected(db, opts, script, out);
    } catch (const cli::Interrupted&) {
        status = 130;
    }
    // The rows written so far are whole lines.
    out.Close();
    return status;
}

int Main(int argc, char** argv)
{
    try {
        cli::Options opts = cli::ParseOptions(argc, argv, {isatty(STDIN_FILENO) == 1, isatty(STDOUT_FILENO) == 1});
        if (opts.help) {
            std::fputs(cli::kUsage, stdout);
            return 0;
        }
        if (opts.version) {
            std::printf("rowvane %s\nRowvane library %s (file %s)\nTamsel library %s\n", Rowvane::RowvaneProductVersion,
                        Rowvane::RowvaneProductVersion, Rowvane::RowvaneVersion, CTamsel::ProductVersion());
            return 0;
        }
        return Run(opts);
    } catch (const cli::UsageError& e) {
        return Usage(e.what());
    } catch (const cli::OutputError& e) {
        cli::Report(e.what());
        return 1;
    } catch (cli::OutputClosed) {
        return 0;
    } catch (CDBException* e) {
        cli::Report(cli::DatabaseMessage(*e));
        e->Delete();
        return 1;
    } catch (CMemoryException* e) {
        e->Delete();
        cli::Report("out of memory");
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // A closed pipe shows as EPIPE on the write, which ends the run quietly.
    std::signal(SIGPIPE, SIG_IGN);
    const int status = Main(argc, argv);
    if (!cli::WasInterrupted())
        return status;
    cli::Report("interrupted");
    return 130;
}
