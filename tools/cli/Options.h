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

// How rows are written (and, for tsv and csv, read by --import).
enum class Format {
    Tsv,  // PostgreSQL's text format: \t \n \r \\ escaped, NULL as \N
    Csv,  // RFC 4180 quoting, NULL as an empty unquoted field
    Text,  // tab-joined as they are, NULL as <NULL>
    Table  // for people: aligned columns under a header, the row count after
};

// Which of the standard streams are terminals.
struct Terminals {
    bool input = false;
    bool output = false;
};

struct Options {
    std::string sql;                  // the SQL text given on the command line
    std::string file;                 // -f FILE ("-" is standard input); empty if none
    std::string connect;              // -c / ROWVANE_CONNECT; empty for the SQLite default
    std::string dsn;                  // --dsn NAME
    std::string driver;               // --driver, its short name resolved ("PostgreSQL ANSI")
    std::string host;                 // -h / --host
    std::string port;                 // --port, a number from 1 to 65535
    std::string user;                 // -U / --user
    std::string database;             // -d / --database
    bool askPassword = false;         // -W / --password: prompt before connecting
    std::string db = "rowvane.db";    // --db FILE for the SQLite default
    std::vector<std::string> params;  // -p values in marker order
    std::string output;               // -o FILE; empty for standard output
    std::string import;               // --import FILE ("-" is standard input); empty if none
    Format format = Format::Tsv;      // --format
    std::string null;                 // the NULL marker: --null, else the format's own
    bool header = false;              // -H: a header line out, or skipped in
    bool describe = false;            // --describe
    bool verbose = false;             // -v
    bool timing = false;              // --timing
    bool skipBad = false;             // --skip-bad
    bool singleTransaction = false;   // --single-transaction
    bool continueOnError = false;     // --continue-on-error
    long batch = 0;                   // --batch N: commit every N records; 0 commits once
    long blockRows = 500;             // --block-rows N: rows per driver call
    long timeout = 0;                 // --timeout SECONDS: each statement's limit; 0 sets none
    bool help = false;
    bool version = false;
    int digits = -1;         // --digits N; -1 keeps the lossless form
    std::string dateFormat;  // --date-format FMT; empty keeps ISO 8601
    bool interactive = false;  // statements read at a prompt: no SQL, -f or --import, input a terminal
    std::string table;         // --table T: --import builds its INSERT from T's columns
    bool listTables = false;   // --tables [PATTERN]
    std::string tablesPattern; // its PATTERN ('%' any text, '_' one character); empty for all
    std::string columnsOf;     // --columns TABLE
};

// Parses argv; throws UsageError on a bad command line. `terminals` says
// where the rows would go: Table is the default format when they go to a
// terminal (not with -o, --format or --import), and the prompt is used when
// no SQL is given and the input is a terminal.
Options ParseOptions(int argc, char** argv, Terminals terminals = {});

extern const char* const kUsage;

}  // namespace cli
