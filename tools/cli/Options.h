// Command-line options of the rowvane tool.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace cli {

// A usage error: printed with the usage hint, exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
    std::string sql;                  // the SQL text given on the command line
    std::string file;                 // -f FILE ("-" is standard input); empty if none
    std::string connect;              // -c / ROWVANE_CONNECT; empty for the SQLite default
    std::string db = "rowvane.db";    // --db FILE for the SQLite default
    std::vector<std::string> params;  // -p values in marker order
    bool header = false;              // -H
    bool describe = false;            // --describe
    bool help = false;
    bool version = false;
    int digits = -1;                  // --digits N; -1 keeps the library default
    std::string dateFormat;           // --date-format FMT; empty keeps the default
};

// Parses argv; throws UsageError on a bad command line.
Options ParseOptions(int argc, char** argv);

// The connection string to use: the given one or ROWVANE_CONNECT, with
// ROWVANE_PASSWORD added as PWD when set; else the embedded SQLite default.
std::string ConnectionString(const Options& opts);

extern const char* const kUsage;

}  // namespace cli
