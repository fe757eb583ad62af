// rowvane: runs SQL with typed parameter markers and prints rows as
// tab-separated lines.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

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

std::vector<std::string> Lines(const char* text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// The SQLSTATE of the first diagnostic record that is not a warning (01xxx),
// from lines of the form "State:XXXXX,Native:n,Origin:...".
std::string ErrorState(const std::vector<std::string>& records)
{
    std::string first;
    for (const std::string& r : records) {
        if (r.rfind("State:", 0) != 0 || r.size() < 11)
            continue;
        std::string state = r.substr(6, 5);
        if (state.rfind("01", 0) != 0)
            return state;
        if (first.empty())
            first = state;
    }
    return first.empty() ? "HY000" : first;
}

// "rowvane: SQLSTATE: message" from a database exception; the platform
// has already removed any password from the driver's text.
int DatabaseError(CDBException* e)
{
    std::string state = ErrorState(Lines(e->m_strStateNativeOrigin));
    std::string message;
    for (const std::string& line : Lines(e->m_strError))
        message += (message.empty() ? "" : "; ") + line;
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
