#include "cli/Options.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace cli {

const char* const kUsage =
    "usage: rowvane [options] SQL\n"
    "       rowvane [options] -f FILE      (FILE '-' reads standard input)\n"
    "\n"
    "Runs SQL with typed parameter markers and prints each row as one\n"
    "tab-separated line; a NULL prints as <NULL>.\n"
    "\n"
    "Markers: ?L long  ?I short  ?Y byte  ?F float  ?D double  ?B bool\n"
    "         ?T date  ?C text   ?X binary  ? untyped (sent as text)\n"
    "\n"
    "Options:\n"
    "  -c, --connect STRING  ODBC connection string (or ROWVANE_CONNECT);\n"
    "                        a password may come from ROWVANE_PASSWORD;\n"
    "                        PostgreSQL gets UseDeclareFetch=1 unless set,\n"
    "                        so rows stream\n"
    "      --db FILE         SQLite database used when no connection is\n"
    "                        given (default rowvane.db, created if missing)\n"
    "  -p, --param VALUE     parameter value, repeatable, in marker order;\n"
    "                        <NULL> is NULL (untyped markers only)\n"
    "  -f, --file FILE       run the statements of FILE, split at a ';'\n"
    "                        that ends a line outside quotes\n"
    "  -H, --header          print a first line of column names\n"
    "      --describe        print the result columns instead of rows\n"
    "      --digits N        decimals for float and double values\n"
    "      --date-format FMT strftime pattern for dates\n"
    "      --help            this text\n"
    "      --version         library versions\n"
    "\n"
    "Examples:\n"
    "  rowvane \"SELECT 1, 'one'\"\n"
    "  rowvane -H -p 10 \"SELECT * FROM items WHERE id < ?L\"\n"
    "  rowvane -p 2003-07-04 -p caf \"SELECT ?T, ?C || 'e'\"\n"
    "  rowvane -c 'Driver=PostgreSQL ANSI;Server=127.0.0.1;Port=5432;"
    "Database=app;Uid=me' -f report.sql\n"
    "\n"
    "Exit status: 0 success, 1 database error, 2 usage error.\n";

namespace {

// Value of an option taking an argument, from "--opt=V" or the next word.
std::string TakeValue(int argc, char** argv, int& i, const char* name, const char* inlineValue)
{
    if (inlineValue)
        return inlineValue;
    if (i + 1 >= argc)
        throw UsageError(std::string("option ") + name + " needs a value");
    return argv[++i];
}

int ParseDigits(const std::string& text)
{
    char* end = nullptr;
    long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || n < 0 || n > 30)
        throw UsageError("--digits needs a number from 0 to 30, not '" + text + "'");
    return static_cast<int>(n);
}

}  // namespace

Options ParseOptions(int argc, char** argv)
{
    Options o;
    bool haveSql = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const char* inlineValue = nullptr;
        std::string name = arg;
        size_t eq = arg.find('=');
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            inlineValue = argv[i] + eq + 1;
        }
        if (name == "-h" || name == "--help") {
            o.help = true;
        } else if (name == "--version") {
            o.version = true;
        } else if (name == "-H" || name == "--header") {
            o.header = true;
        } else if (name == "--describe") {
            o.describe = true;
        } else if (name == "-c" || name == "--connect") {
            o.connect = TakeValue(argc, argv, i, "--connect", inlineValue);
        } else if (name == "--db") {
            o.db = TakeValue(argc, argv, i, "--db", inlineValue);
        } else if (name == "-p" || name == "--param") {
            o.params.push_back(TakeValue(argc, argv, i, "--param", inlineValue));
        } else if (name == "-f" || name == "--file") {
            o.file = TakeValue(argc, argv, i, "--file", inlineValue);
        } else if (name == "--digits") {
            o.digits = ParseDigits(TakeValue(argc, argv, i, "--digits", inlineValue));
        } else if (name == "--date-format") {
            o.dateFormat = TakeValue(argc, argv, i, "--date-format", inlineValue);
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            throw UsageError("unknown option " + arg);
        } else if (haveSql) {
            throw UsageError("more than one SQL text given (quote the statement)");
        } else {
            o.sql = arg;
            haveSql = true;
        }
    }
    if (o.help || o.version)
        return o;
    if (haveSql == !o.file.empty())
        throw UsageError(haveSql ? "give either SQL or -f FILE, not both" : "no SQL given");
    return o;
}

namespace {

bool ContainsNoCase(const std::string& text, const char* word)
{
    std::string lower = text;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find(word) != std::string::npos;
}

// The PostgreSQL driver reads a whole result into memory unless it fetches
// through a cursor; ask for that, so rows stream, unless the caller chose.
void AddStreaming(std::string& connect)
{
    if (!ContainsNoCase(connect, "driver=postgresql") || ContainsNoCase(connect, "usedeclarefetch"))
        return;
    if (connect.back() != ';')
        connect += ';';
    connect += "UseDeclareFetch=1;Fetch=1000";
}

}  // namespace

std::string ConnectionString(const Options& opts)
{
    std::string connect = opts.connect;
    if (connect.empty()) {
        if (const char* env = std::getenv("ROWVANE_CONNECT"))
            connect = env;
    }
    if (connect.empty())
        return "Driver=SQLite3;Database=" + opts.db + ";StepAPI=1";
    AddStreaming(connect);
    if (const char* pwd = std::getenv("ROWVANE_PASSWORD")) {
        if (connect.back() != ';')
            connect += ';';
        std::string quoted;
        for (const char* c = pwd; *c; ++c)
            quoted += (*c == '}') ? "}}" : std::string(1, *c);
        connect += "PWD={" + quoted + "}";
    }
    return connect;
}

}  // namespace cli
