/*
 * Turns the command line into an Options value, or throws UsageError for the first thing it cannot
 * accept. ParseOptions walks the words once and stores values as they come, so --null may stand
 * before --format. Only after the loop does it settle what depends on several options: the
 * --tables pattern, the default format, the NULL marker of that format and whether the prompt
 * runs. CheckCombinations then tests the finished Options with the smaller Check functions. Flags
 * such as haveSql tell an option that was not given from one given with an empty or default value.
 */
#include "cli/Options.h"

#include <cstdlib>
#include <cstring>

namespace cli {

// The option names and defaults are typed here by hand, apart from the parser below: a change to
// one needs the same change in the other. In '\xE2\x80\xA6' the last hex escape ends at the quote
// after it; a hex digit in that place would be read as part of the escape.
const char* const kUsage =
    "usage: rowvane [options] [--] SQL\n"
    "       rowvane [options] -f FILE            (FILE '-' reads standard input)\n"
    "       rowvane [options] --import FILE SQL  (FILE '-' reads standard input)\n"
    "       rowvane [options] --import FILE --table TABLE\n"
    "       rowvane [options] --tables [PATTERN] | --columns TABLE\n"
    "       rowvane [options]                    (at a terminal: the prompt)\n"
    "\n"
    "Runs SQL with typed parameter markers and writes the rows it returns.\n"
    "\n"
    "Markers: ?L long  ?I short  ?Y byte  ?F float  ?D double  ?B bool\n"
    "         ?T date  ?C text   ?X binary  ? untyped (sent as text)\n"
    "\n"
    "Output:\n"
    "      --format F        tsv (default off a terminal): PostgreSQL's text\n"
    "                        format, one line per row, tab, newline, CR and\n"
    "                        backslash escaped as \\t \\n \\r \\\\, NULL as \\N;\n"
    "                        csv: RFC 4180 quoting, NULL as an empty unquoted\n"
    "                        field, empty text as \"\";\n"
    "                        text: fields joined by tabs as they are, NULL as\n"
    "                        <NULL>; table: for people, columns aligned under a\n"
    "                        header, numbers to the right, NULL as <NULL>, a\n"
    "                        value wider than 40 columns cut with '\xE2\x80\xA6', tab,\n"
    "                        newline and other control characters as \\t \\n\n"
    "                        \\xNN, the row count after ('(3 rows)'), a write's\n"
    "                        count ('INSERT 3'). table is the default when\n"
    "                        standard output is a terminal; -o FILE or --format\n"
    "                        keeps the other formats' bytes\n"
    "      --null TEXT       the NULL marker instead of the format's; it may not\n"
    "                        hold the separator, a newline, a CR or (csv) a quote\n"
    "  -H, --header          a first line of column names (a text with several\n"
    "                        results prints each in turn, with its own header,\n"
    "                        an empty line between two)\n"
    "  -o, --output FILE     write the rows to FILE instead of standard output\n"
    "      --digits N        doubles and floats with N decimals (default: the\n"
    "                        shortest text that reads back as the same value\n"
    "                        the driver gives; SQLite's gives 15 significant\n"
    "                        digits, as the sqlite3 shell prints them)\n"
    "      --date-format FMT strftime pattern for dates (default ISO 8601:\n"
    "                        2003-07-04 09:30:15.25, a DATE as 2003-07-04, a TIME\n"
    "                        as 09:30:15); a value a date cannot hold prints as\n"
    "                        the database's text (infinity, 838:59:59)\n"
    "                        Binary values print as 0x and hex, of any length;\n"
    "                        tsv writes them as PostgreSQL's text format writes\n"
    "                        bytea (\\\\x00ff10), which \\copy FROM reads back\n"
    "      --block-rows N    fetch up to N rows per driver call where the result\n"
    "                        allows it (default 500; 1 fetches one at a time);\n"
    "                        the rows are the same either way\n"
    "  -v, --verbose         the row count of each statement (each result) on\n"
    "                        standard error; when standard error is a terminal,\n"
    "                        a statement without rows says what it did without\n"
    "                        -v (INSERT 3: the rows it inserted, changed or\n"
    "                        deleted; the table format shows them with the\n"
    "                        rows instead)\n"
    "      --timing          each statement's wall time on standard error, from\n"
    "                        sending it to its last row written (Time: 1.234 ms);\n"
    "                        for --import, the whole load's\n"
    "      --describe        print the result columns (column, type as the\n"
    "                        engine names it, size, scale, nullable) without\n"
    "                        running the statement; -H adds a header line\n"
    "\n"
    "Parameters:\n"
    "  -p, --param VALUE     parameter value, repeatable, in marker order;\n"
    "                        <NULL> is NULL for any marker; ?T takes\n"
    "                        YYYY-MM-DD[ HH:MM[:SS]], ?X takes 0x and hex\n"
    "\n"
    "Scripts:\n"
    "  -f, --file FILE       run the statements of FILE, split at a ';' that ends\n"
    "                        a line outside quotes and comments; by default the\n"
    "                        first error stops the script (statements before it\n"
    "                        stay committed)\n"
    "      --single-transaction  run the whole script as one transaction: all\n"
    "                        of it or, after an error, none of it; but what the\n"
    "                        engine commits on its own stays (the script's own\n"
    "                        COMMIT; on MariaDB CREATE, ALTER, DROP and the other\n"
    "                        statements it commits implicitly), and the tool says\n"
    "                        which statements stayed\n"
    "      --continue-on-error   report an error and go on; exit 1 at the end\n"
    "                        (not with --import)\n"
    "\n"
    "Import:\n"
    "      --import FILE     run SQL once per record of FILE (csv or tsv by\n"
    "                        --format, NULL and empty text as for output), the\n"
    "                        record's fields going to the markers in order; one\n"
    "                        prepared statement, rows sent in batches, all in one\n"
    "                        transaction; -H skips a header line, a UTF-8 byte\n"
    "                        order mark at the start is skipped; a field holding\n"
    "                        a NUL byte is refused, so is a statement that\n"
    "                        returns rows; -v counts the rows affected\n"
    "      --batch N         commit every N records instead of once at the end\n"
    "      --skip-bad        skip records whose fields do not convert, and count\n"
    "                        them, instead of stopping with nothing kept\n"
    "      --table TABLE     with --import and no SQL: INSERT into TABLE (or\n"
    "                        SCHEMA.TABLE, names as stored), into the columns\n"
    "                        the header names under -H (exactly, else regardless\n"
    "                        of case), else into all of them in order; binary\n"
    "                        columns take 0x hex, bit columns 1/0/true/false/t/f,\n"
    "                        other values go as text that the engine reads as\n"
    "                        its own literals\n"
    "\n"
    "Catalog:\n"
    "      --tables [PATTERN]  the tables and views (schema, name, type) whose\n"
    "                        names match PATTERN (% any text, _ one character)\n"
    "      --columns TABLE   the columns of TABLE (or SCHEMA.TABLE, names as\n"
    "                        stored) as --describe lists a result's\n"
    "\n"
    "Prompt: with standard input a terminal and no SQL, -f, --import, --tables\n"
    "or --columns, statements are read at a prompt. Lines gather until a ';'\n"
    "ends one, read as -f reads a script; line editing (libedit, ~/.editrc)\n"
    "and history (~/.rowvane_history); rows as above. An error is reported and\n"
    "the prompt goes on (--continue-on-error changes nothing there); each\n"
    "statement commits on its own unless BEGIN starts a transaction\n"
    "(--single-transaction and -p are refused). Ctrl-C drops the lines typed;\n"
    "while a statement runs it ends the tool. Ctrl-D or \\q quits.\n"
    "  \\dt [PATTERN]         the tables and views\n"
    "  \\d [TABLE]            the columns of TABLE; without one, the tables\n"
    "  \\timing [on|off]      how long each statement takes\n"
    "  \\?                    the commands\n"
    "\n"
    "Connection:\n"
    "  -c, --connect STRING  ODBC connection string (or ROWVANE_CONNECT)\n"
    "      --dsn NAME        a data source by name, or\n"
    "      --driver NAME     pg, mariadb, sqlite (the drivers PostgreSQL ANSI,\n"
    "                        MariaDB Unicode, SQLite3) or an installed driver's\n"
    "                        name, with:\n"
    "  -h, --host HOST       the server's host (Server=)\n"
    "      --port PORT       its port\n"
    "  -U, --user USER       the user (Uid=)\n"
    "  -d, --database NAME   the database (for sqlite the file)\n"
    "                        Each value goes in braces where it holds ';', '{'\n"
    "                        or '}'; the PostgreSQL and SQLite drivers cannot\n"
    "                        take such a value, and it is refused for them.\n"
    "  -W, --password        ask for the password before connecting\n"
    "                        The password comes from ROWVANE_PASSWORD (sent as\n"
    "                        PWD, never printed) or, when standard input is a\n"
    "                        terminal and the server wants one, from a prompt\n"
    "                        (not echoed); never from the command line.\n"
    "      --db FILE         SQLite database when no connection is given\n"
    "                        (default rowvane.db, created if missing), opened as\n"
    "                        Driver=SQLite3;Database=FILE;StepAPI=1; a name\n"
    "                        holding ';', '{' or '}' is refused; one that cannot\n"
    "                        be opened is named with the reason (a folder that\n"
    "                        does not exist, say)\n"
    "                        So that rows stream instead of being held in memory,\n"
    "                        the tool adds to a connection it finds on the\n"
    "                        PostgreSQL driver UseDeclareFetch=1;Fetch=1000, and\n"
    "                        to one on the SQLite driver StepAPI=1, unless the\n"
    "                        string sets them (a DSN too: the driver is asked\n"
    "                        after connecting, then the tool connects again).\n"
    "\n"
    "      --timeout SECONDS stop each statement that runs longer (0, the\n"
    "                        default: no limit); Ctrl-C cancels the statement\n"
    "                        running, keeps the rows written and exits with 130\n"
    "\n"
    "  --                    ends the options: the SQL may start with '-'\n"
    "      --help            this text\n"
    "      --version         library versions\n"
    "\n"
    "Examples:\n"
    "  rowvane \"SELECT 1, 'one'\"\n"
    "  rowvane -H -p 10 \"SELECT * FROM items WHERE id < ?L\"\n"
    "  rowvane -p 2003-07-04 -p caf \"SELECT ?T, ?C || 'e'\"\n"
    "  rowvane --format csv -H -o items.csv \"SELECT * FROM items\"\n"
    "  rowvane --format csv -H --import items.csv \\\n"
    "          \"INSERT INTO items VALUES (?L, ?C, ?D, ?T)\"\n"
    "  rowvane --format csv -H --import items.csv --table items\n"
    "  rowvane --tables 'item%'; rowvane -H --columns items\n"
    "  rowvane -c 'Driver=PostgreSQL ANSI;Server=127.0.0.1;Database=app;Uid=me' \\\n"
    "          --single-transaction -f migrate.sql\n"
    "  rowvane --driver mariadb -h 127.0.0.1 -U me -d app --timing \"SELECT 1\"\n"
    "\n"
    "Exit status: 0 success, 1 database or output error, 2 usage error,\n"
    "130 interrupted; the prompt ends with 0.\n";

namespace {

// Value of an option taking an argument, from "--opt=V" or the next word.
std::string TakeValue(int argc, char** argv, int& i, const char* name, const char* inlineValue)
{
    // An inline value wins even when it is empty: --null= gives an empty text and leaves the next
    // word alone. Hence the test for a null pointer and not for an empty text.
    if (inlineValue)
        return inlineValue;
    // The next word is taken whatever it looks like, so -p -5 passes the value -5. Only running
    // out of words is an error.
    if (i + 1 >= argc)
        throw UsageError(std::string("option ") + name + " needs a value");
    // i is the caller's loop index: moving it on keeps ParseOptions from reading the value again
    // as an option or as SQL.
    return argv[++i];
}

// Reads a decimal number and refuses a text that is not wholly one or lies outside lo to hi, both
// included. What it returns is in that range, so a caller can narrow it without a check of its
// own.
long ParseCount(const std::string& text, const char* name, long lo, long hi)
{
    char* end = nullptr;
    long n = std::strtol(text.c_str(), &end, 10);
    // end stops at the first character strtol did not use, so '12x' leaves it at 'x' and fails. An
    // empty text leaves it at the terminator with n 0, which a range starting at 0 (--timeout,
    // --digits) would accept, hence the separate test. On overflow strtol gives LONG_MAX or
    // LONG_MIN, which the bounds used here refuse.
    if (text.empty() || *end || n < lo || n > hi)
        throw UsageError(std::string(name) + " needs a number from " + std::to_string(lo) + " to " +
                         std::to_string(hi) + ", not '" + text + "'");
    return n;
}

// The names match exactly, in lower case; 'CSV' falls through to the error.
Format ParseFormat(const std::string& text)
{
    if (text == "tsv")
        return Format::Tsv;
    if (text == "csv")
        return Format::Csv;
    if (text == "text")
        return Format::Text;
    if (text == "table")
        return Format::Table;
    throw UsageError("--format takes tsv, csv, text or table, not '" + text + "'");
}

// The result lands in o.null as a --null value would and goes through the same checks, so a new
// default must pass CheckNull for its format, and the one for tsv must not be empty.
const char* DefaultNull(Format format)
{
    switch (format) {
    case Format::Tsv: return "\\N";
    case Format::Csv: return "";
    // Text and table share this marker.
    default: return "<NULL>";
    }
}

// The driver of a --driver short name, or the name as given.
std::string DriverName(const std::string& text)
{
    // Short names are replaced while parsing, so later checks see the full name: CheckConnection
    // compares with "SQLite3", not "sqlite". The match is exact; 'PG' is kept as an installed
    // driver's name.
    if (text == "pg")
        return "PostgreSQL ANSI";
    if (text == "mariadb")
        return "MariaDB Unicode";
    if (text == "sqlite")
        return "SQLite3";
    // To CheckConnection an empty o.driver means that no --driver was given, so --driver= has to
    // be refused here or it would go unnoticed.
    if (text.empty())
        throw UsageError("--driver needs a name: pg, mariadb, sqlite or an installed ODBC driver's");
    return text;
}

// A NULL marker holding the separator, a csv quote or a line break could
// not be told from the fields around it.
void CheckNull(const Options& o)
{
    // Refused for every format, text and table too.
    if (o.null.find_first_of("\r\n") != std::string::npos)
        throw UsageError("--null cannot hold a newline or a carriage return");
    // The separator is the comma for csv and the tab for the other formats: 'a,b' is refused with
    // csv and accepted with tsv.
    if (o.null.find(o.format == Format::Csv ? ',' : '\t') != std::string::npos)
        throw UsageError(o.format == Format::Csv ? "--null cannot hold the comma that separates csv fields"
                                                 : "--null cannot hold the tab that separates fields");
    // The other formats do not quote fields, so their marker may hold a quote.
    if (o.format == Format::Csv && o.null.find('"') != std::string::npos)
        throw UsageError("--null cannot hold the quote of csv");
}

// In an ODBC connection string a ';' ends a value and braces enclose one, so a value holding any
// of these cannot be written bare.
bool NeedsBraces(const std::string& value) { return value.find_first_of(";{}") != std::string::npos; }

// The connection options: -c alone, or --dsn or --driver with the server's.
void CheckConnection(const Options& o, bool haveDb)
{
    // -W is not counted, so it can go with -c. An empty text stands for an option not given.
    const bool server = !o.host.empty() || !o.port.empty() || !o.user.empty() || !o.database.empty();
    // Leaves before the rules below, which would otherwise ask for a driver when the connection
    // comes from -c, --db or the default.
    if (!server && o.dsn.empty() && o.driver.empty())
        return;
    if (!o.connect.empty())
        throw UsageError("-c takes a whole connection string: give either -c or --dsn, --driver and the server options");
    // haveDb is needed because o.db is never empty here: CheckCombinations has already refused an
    // empty one, so the text cannot show whether --db was given.
    if (haveDb)
        throw UsageError("--db names the SQLite file of the default connection; with --driver sqlite use -d FILE");
    // This test and the next leave exactly one of dsn and driver set for the rest of the function.
    if (!o.dsn.empty() && !o.driver.empty())
        throw UsageError("--dsn and --driver cannot be combined: the data source names its driver");
    if (o.dsn.empty() && o.driver.empty())
        throw UsageError("--host, --port, --user and --database need --driver or --dsn");
    // Reached by --driver sqlite and --driver SQLite3 alike, since DriverName gives the same text
    // for both.
    if (o.driver == "SQLite3") {
        if (!o.host.empty() || !o.port.empty() || !o.user.empty() || o.askPassword)
            throw UsageError("--driver sqlite takes only -d FILE");
        // --db was refused above, so the file can only come from -d, and there is no default to
        // fall back on.
        if (o.database.empty() || NeedsBraces(o.database))
            throw UsageError("--driver sqlite needs -d FILE, a name without ';', '{' or '}'");
    }
    // The PostgreSQL driver takes the braces of a value as part of it (but in PWD).
    if (o.driver.find("PostgreSQL") == std::string::npos)
        return;
    // --port is left out because ParseCount has reduced it to digits. With --dsn the driver is
    // empty and the function has returned above, so these values are tested only for a driver
    // named on the command line.
    const std::pair<const char*, const std::string*> values[] = {
        {"--host", &o.host}, {"--user", &o.user}, {"--database", &o.database}};
    for (const auto& [name, value] : values) {
        // The first value that fails is the one named: with --user 'a;b' and --database 'c{d' the
        // message is about --user.
        if (NeedsBraces(*value))
            throw UsageError(std::string(name) + ": the PostgreSQL driver cannot take a value holding ';', '{' or '}'");
    }
}

// Holds for an empty text too, as the search then finds nothing.
bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n\f\v") == std::string::npos; }

// The prompt takes no values for markers, and its statements commit one by one.
void CheckInteractive(const Options& o)
{
    // Reached only without SQL and without -f, so the values have no statement to go to.
    if (!o.params.empty())
        throw UsageError("-p values go with SQL or -f, not with the prompt");
    if (o.singleTransaction)
        throw UsageError("--single-transaction goes with -f; at the prompt, BEGIN and COMMIT make a transaction");
}

// The catalog commands stand alone: no SQL, script, import or values.
void CheckCatalog(const Options& o, bool haveSql)
{
    if (o.listTables && !o.columnsOf.empty())
        throw UsageError("give either --tables or --columns, not both");
    // haveSql matters only for --columns: with --tables a free word is the pattern, and
    // ParseOptions has already moved it to tablesPattern and cleared haveSql.
    if ((!o.columnsOf.empty() && haveSql) || !o.file.empty() || !o.import.empty() || !o.params.empty())
        throw UsageError(std::string(o.listTables ? "--tables" : "--columns") +
                         " takes no SQL, -f, --import or -p");
}

// --import --table builds its statement: it takes none.
void CheckTableImport(const Options& o, bool haveSql)
{
    // Without this a lone --table would pass, because the test for missing SQL in
    // CheckCombinations leaves out any run with --table.
    if (o.import.empty())
        throw UsageError("--table goes with --import");
    // The SQL here may be an empty word; that counts as given as well.
    if (haveSql)
        throw UsageError("--import --table builds its INSERT from the table: give no SQL");
}

// Refuses combinations that cannot mean anything.
void CheckCombinations(const Options& o, bool haveSql, bool haveDb)
{
    // A command line that breaks several rules gets the message of the first one, so the rules of
    // a single mode come before the general ones.
    if (o.listTables || !o.columnsOf.empty())
        CheckCatalog(o, haveSql);
    if (!o.table.empty())
        CheckTableImport(o, haveSql);
    if (!o.import.empty()) {
        if (!o.file.empty())
            throw UsageError("--import takes its statement as SQL, not from -f");
        if (o.continueOnError)
            throw UsageError("--import stops at a record the database refuses; --continue-on-error goes with -f "
                             "(--skip-bad skips records whose fields do not convert)");
        if (!o.params.empty() || o.describe)
            throw UsageError("--import takes its values from the file, not with -p or --describe");
        // ParseOptions does not apply the terminal's table default to an import, so --import typed
        // at a terminal is not refused here merely for lack of a --format.
        if (o.format == Format::Text || o.format == Format::Table)
            throw UsageError("--import reads csv or tsv");
    } else if (o.batch || o.skipBad) {
        // A zero o.batch stands for no --batch; ParseCount accepts 1 and up for it, so a given one
        // is never zero.
        throw UsageError("--batch and --skip-bad go with --import");
    }
    // An empty marker can only come from --null here, as the tsv default is \N. Both NULL and an
    // empty text would then be written as nothing between two tabs.
    if (o.format == Format::Tsv && o.null.empty())
        throw UsageError("--null '' with tsv cannot tell NULL from an empty text (csv can)");
    CheckNull(o);
    if (o.singleTransaction && o.continueOnError)
        throw UsageError("--single-transaction and --continue-on-error cannot be combined");
    // The catalog options and --import --table bring their own statement, so they need neither SQL
    // nor -f.
    const bool takesSql = !o.listTables && o.columnsOf.empty() && o.table.empty();
    // The equality in the else branch holds when both or neither were given: SQL with -f is true
    // == true, no SQL and no -f is false == false. Exactly one of them makes the sides differ and
    // passes, as does --import with SQL. The prompt expects neither, so it skips that test.
    if (o.interactive)
        CheckInteractive(o);
    else if (takesSql && haveSql == !o.file.empty())
        throw UsageError(haveSql ? "give either SQL or -f FILE, not both" : "no SQL given");
    // haveSql is true for an empty word as well, so rowvane '' gets this message and not 'no SQL
    // given'.
    if (haveSql && IsBlank(o.sql))
        throw UsageError("the SQL text is empty");
    // Tested whether or not --db was given, on the same three characters as NeedsBraces.
    if (o.db.find_first_of(";{}") != std::string::npos)
        throw UsageError("--db: a file name holding ';', '{' or '}' cannot be passed to the SQLite driver");
    if (o.db.empty())
        throw UsageError("--db needs a file name");
    CheckConnection(o, haveDb);
}

}  // namespace

Options ParseOptions(int argc, char** argv, Terminals terminals)
{
    Options o;
    // The stored values cannot show by themselves whether they were given: rowvane '' gives an
    // empty SQL text and --null '' an empty marker. optionsEnded is set by -- and stays set.
    bool haveSql = false, haveNull = false, haveDb = false, haveFormat = false, optionsEnded = false;
    // An option with a single value keeps the last one when repeated; -p adds to a list, and a
    // second SQL text is refused.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const char* inlineValue = nullptr;
        std::string name = arg;
        size_t eq = arg.find('=');
        // Only long options split at '=', and at the first one: --null=a=b gives the name --null
        // and the value a=b, while -p=5 stays whole and ends as an unknown option.
        if (!optionsEnded && arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            inlineValue = argv[i] + eq + 1;
        }
        // A lone '-' and an empty word count as SQL; the test for empty has to precede the look at
        // arg[0]. The '-' of -f - does not get here, since TakeValue has consumed it.
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            if (haveSql)
                throw UsageError("more than one SQL text given (quote the statement)");
            // This may turn out to be the --tables pattern, which is known only after the loop
            // because --tables may follow the word.
            o.sql = arg;
            haveSql = true;
        } else if (name == "--") {
            // Later words all take the SQL branch above, dashes or not.
            optionsEnded = true;
        } else if (name == "--help") {
            o.help = true;
        } else if (name == "--version") {
            o.version = true;
        } else if (name == "-H" || name == "--header") {
            o.header = true;
        } else if (name == "--describe") {
            o.describe = true;
        } else if (name == "-v" || name == "--verbose") {
            o.verbose = true;
        } else if (name == "--timing") {
            o.timing = true;
        } else if (name == "-W" || name == "--password") {
            o.askPassword = true;
        } else if (name == "--skip-bad") {
            o.skipBad = true;
        } else if (name == "--single-transaction") {
            o.singleTransaction = true;
        } else if (name == "--continue-on-error") {
            o.continueOnError = true;
        } else if (name == "-c" || name == "--connect") {
            o.connect = TakeValue(argc, argv, i, "--connect", inlineValue);
        } else if (name == "--db") {
            o.db = TakeValue(argc, argv, i, "--db", inlineValue);
            haveDb = true;
        } else if (name == "--dsn") {
            o.dsn = TakeValue(argc, argv, i, "--dsn", inlineValue);
        } else if (name == "--driver") {
            o.driver = DriverName(TakeValue(argc, argv, i, "--driver", inlineValue));
        } else if (name == "-h" || name == "--host") {
            o.host = TakeValue(argc, argv, i, "--host", inlineValue);
        } else if (name == "--port") {
            // Kept as text because an empty o.port means not given. The trip through a number
            // checks the range and drops leading zeros: 05432 becomes 5432.
            o.port = std::to_string(ParseCount(TakeValue(argc, argv, i, "--port", inlineValue), "--port", 1, 65535));
        } else if (name == "-U" || name == "--user") {
            o.user = TakeValue(argc, argv, i, "--user", inlineValue);
        } else if (name == "-d" || name == "--database") {
            o.database = TakeValue(argc, argv, i, "--database", inlineValue);
        } else if (name == "-p" || name == "--param") {
            // Appending keeps the order of the command line, which is the order of the markers.
            o.params.push_back(TakeValue(argc, argv, i, "--param", inlineValue));
        } else if (name == "-f" || name == "--file") {
            o.file = TakeValue(argc, argv, i, "--file", inlineValue);
        } else if (name == "-o" || name == "--output") {
            o.output = TakeValue(argc, argv, i, "--output", inlineValue);
        } else if (name == "--import") {
            o.import = TakeValue(argc, argv, i, "--import", inlineValue);
        } else if (name == "--table") {
            o.table = TakeValue(argc, argv, i, "--table", inlineValue);
        } else if (name == "--tables") {
            // The pattern is optional, so the next word is not taken as TakeValue would take it:
            // with --tables -H that would swallow the -H. A pattern written as a separate word
            // comes through the SQL branch and is moved after the loop.
            o.listTables = true;
            if (inlineValue)
                o.tablesPattern = inlineValue;
        } else if (name == "--columns") {
            o.columnsOf = TakeValue(argc, argv, i, "--columns", inlineValue);
        } else if (name == "--format") {
            o.format = ParseFormat(TakeValue(argc, argv, i, "--format", inlineValue));
            // Marks the format as asked for, so that the terminal default below leaves it alone.
            haveFormat = true;
        } else if (name == "--null") {
            o.null = TakeValue(argc, argv, i, "--null", inlineValue);
            haveNull = true;
        } else if (name == "--batch") {
            // The upper limit fits a long of 32 bits too.
            o.batch = ParseCount(TakeValue(argc, argv, i, "--batch", inlineValue), "--batch", 1, 1000000000);
        } else if (name == "--block-rows") {
            o.blockRows = ParseCount(TakeValue(argc, argv, i, "--block-rows", inlineValue), "--block-rows", 1, 100000);
        } else if (name == "--timeout") {
            // The range includes 0, which sets no limit.
            o.timeout = ParseCount(TakeValue(argc, argv, i, "--timeout", inlineValue), "--timeout", 0, 1000000);
        } else if (name == "--digits") {
            // 0 to 30 fits an int, so the cast loses nothing.
            o.digits =
                static_cast<int>(ParseCount(TakeValue(argc, argv, i, "--digits", inlineValue), "--digits", 0, 30));
        } else if (name == "--date-format") {
            o.dateFormat = TakeValue(argc, argv, i, "--date-format", inlineValue);
        } else {
            // Shows the whole word with its '=' part, not only the name.
            throw UsageError("unknown option " + arg);
        }
    }
    // --tables PATTERN: the pattern stands where SQL would.
    if (o.listTables && haveSql) {
        // Catches --tables=a b, where a pattern came both ways. An empty one, as in --tables= b,
        // counts as none and b is used.
        if (!o.tablesPattern.empty())
            throw UsageError("--tables takes one pattern");
        // For --tables 'item%' the loop left sql as 'item%' and haveSql true. After these lines
        // tablesPattern is 'item%', sql is empty and haveSql false, so later checks do not take
        // the word for a statement.
        o.tablesPattern = o.sql;
        o.sql.clear();
        haveSql = false;
    }
    // Changes the format only when nothing asked otherwise. An import is left out because
    // CheckCombinations refuses the table format for it.
    if (!haveFormat && o.output.empty() && o.import.empty() && terminals.output)
        o.format = Format::Table;
    // Must follow the choice of the format: at a terminal without --format the marker becomes
    // <NULL>, with --format csv it becomes empty. A marker from --null is kept, even an empty one.
    if (!haveNull)
        o.null = DefaultNull(o.format);
    // Leaves before the checks, so rowvane --help works with no SQL. Words the loop itself
    // refuses, such as an unknown option, have thrown by then.
    if (o.help || o.version)
        return o;
    // True when nothing to run was named and standard input is a terminal. Without the terminal it
    // stays false, and CheckCombinations reports 'no SQL given'. It comes after the --tables step
    // because that step can clear haveSql.
    o.interactive = !haveSql && o.file.empty() && o.import.empty() && !o.listTables && o.columnsOf.empty() &&
                    terminals.input;
    // Reads the final format, NULL marker, haveSql and o.interactive, so it has to stay behind the
    // steps that set them.
    CheckCombinations(o, haveSql, haveDb);
    return o;
}

}  // namespace cli
