// rowvane: runs SQL with typed parameter markers and prints rows as
// tab-separated lines.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include <platform/Database.h>
#include <platform/DBException.h>
#include <platform/Exception.h>
#include <rowvane/Rowvane.h>
#include <tamsel/Tamsel.h>

#include "cli/Options.h"
#include "cli/Runner.h"
#include "cli/Script.h"

namespace {

int Usage(const std::string& message)
{
    std::fprintf(stderr, "rowvane: %s\nTry 'rowvane --help' for more information.\n", message.c_str());
    return 2;
}

std::string ReadScript(const std::string& file)
{
    if (file == "-")
        return std::string(std::istreambuf_iterator<char>(std::cin), {});
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw cli::UsageError("cannot read " + file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// "rowvane: SQLSTATE: message" from a database exception; the platform
// has already removed any password from the driver's text.
int DatabaseError(CDBException* e)
{
    std::string state = static_cast<const char*>(e->m_strStateNativeOrigin);
    state = state.rfind("State:", 0) == 0 ? state.substr(6, 5) : "HY000";
    std::string message = static_cast<const char*>(e->m_strError);
    for (char& c : message)
        if (c == '\n')
            c = ' ';
    while (!message.empty() && message.back() == ' ')
        message.pop_back();
    std::fprintf(stderr, "rowvane: %s: %s\n", state.c_str(), message.c_str());
    e->Delete();
    return 1;
}

int Run(const cli::Options& opts)
{
    std::vector<std::string> statements =
        opts.file.empty() ? std::vector<std::string>{opts.sql} : cli::SplitStatements(ReadScript(opts.file));
    CDatabase db;
    db.OpenEx(cli::ConnectionString(opts).c_str(), CDatabase::noOdbcDialog);
    cli::Runner(db, opts, stdout).RunAll(statements);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        cli::Options opts = cli::ParseOptions(argc, argv);
        if (opts.help) {
            std::fputs(cli::kUsage, stdout);
            return 0;
        }
        if (opts.version) {
            std::printf("rowvane %s\nRowvane library %s (file %s)\nTamsel library %s\n",
                        Rowvane::RowvaneProductVersion, Rowvane::RowvaneProductVersion, Rowvane::RowvaneVersion,
                        CTamsel::ProductVersion());
            return 0;
        }
        return Run(opts);
    } catch (const cli::UsageError& e) {
        return Usage(e.what());
    } catch (CDBException* e) {
        return DatabaseError(e);
    } catch (CMemoryException* e) {
        e->Delete();
        std::fprintf(stderr, "rowvane: out of memory\n");
        return 1;
    } catch (Rowvane::CQueryVar::eException e) {
        std::fprintf(stderr, "rowvane: %s\n",
                     e == Rowvane::CQueryVar::eTypeMismatch ? "value of the wrong type" : "no such column");
        return 1;
    } catch (Rowvane::CQueryVariant::eException e) {
        std::fprintf(stderr, "rowvane: %s\n",
                     e == Rowvane::CQueryVariant::eTooLong ? "binary value longer than 32,767 bytes cannot be printed"
                                                            : "no such field");
        return 1;
    }
}
