// The rowvane tool run as a user runs it: a subprocess on real databases.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/Client.h"
#include "support/Databases.h"
#include "support/Text.h"

namespace {

using Result = testdb::ToolResult;
using testdb::Quote;
using testdb::Slurp;
using testdb::Contains;

// Runs the tool in `dir` with `args` (already shell-quoted) and `env`, no
// connection or password from the caller's environment.
Result RunToolIn(const std::string& dir, const std::string& args, const std::string& env = "")
{
    // The -u options come before the assignments in env, so a ROWVANE_PASSWORD passed through env
    // reaches the tool while the caller's own value is dropped. env is pasted in as it stands, so
    // its values must already be quoted for the shell.
    std::string cmd = "cd " + Quote(dir) + " && env -u ROWVANE_CONNECT -u ROWVANE_PASSWORD " + env + " " +
                      ROWVANE_TOOL + " </dev/null " + args + " >out.txt 2>err.txt";
    // system returns a wait status, not an exit code. An ended shell gives its exit status, which
    // is the tool's when the cd worked; anything else, such as a shell killed by a signal, becomes
    // -1.
    int rc = std::system(cmd.c_str());
    // The outputs are read back after the shell has ended, so they are complete. The next run in
    // the same folder truncates both files, but the Result keeps its own copies.
    return Result{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, Slurp(dir + "/out.txt"), Slurp(dir + "/err.txt")};
}

// Runs the shell command `cmd` in `dir` with its standard input and error
// on a new terminal (its controlling one), its standard output to
// out.txt; each time `prompt` shows on the terminal, types `answer` and a
// newline. What the terminal showed goes to `screen`.
Result RunOnTerminal(const std::string& dir, const std::string& cmd, std::string& screen,
                     const std::string& prompt = "", const std::string& answer = "")
{
    // O_NOCTTY keeps this terminal from becoming the controlling one of the test process itself;
    // the child is meant to get it.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    // The slave side can be opened only after grantpt and unlockpt. Without a terminal the caller
    // gets status -1 and the reason in err, and screen keeps what it held before.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return {-1, "", "no pseudo-terminal"};
    // ptsname returns a pointer to storage that a later call may overwrite, so the name is copied
    // before the fork.
    const std::string slave = ptsname(master);
    const pid_t pid = fork();
    if (pid == 0) {
        // The order matters: setsid leaves the child in a new session without a controlling
        // terminal, and the first terminal it then opens without O_NOCTTY becomes that one. Opened
        // before setsid, the slave would not be the terminal a password prompt can find.
        setsid();
        const int fd = open(slave.c_str(), O_RDWR);
        // Input and errors go to the terminal while the shell line sends standard output to a
        // file. So screen shows prompts and messages, and the rows of a query stay apart from
        // them.
        dup2(fd, 0);
        dup2(fd, 2);
        const std::string line = "cd " + Quote(dir) + " && env -u ROWVANE_CONNECT -u ROWVANE_PASSWORD " + cmd +
                                 " >out.txt";
        // execl returns only when it fails. _exit then ends the child at once, without running the
        // exit handlers and buffers it inherited from the test process.
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    screen.clear();
    // The offset in screen from which the prompt is searched next. The search runs over the
    // collected text, not the last buffer, so a prompt that arrives in two reads is still found;
    // moving the offset to the end after each answer keeps one prompt from being answered twice.
    size_t answered = 0;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        // Half a minute without output ends the reading. The limit counts from the last output,
        // not from the start of the command.
        if (poll(&p, 1, 30000) <= 0)
            break;
        char buffer[4096];
        const ssize_t n = read(master, buffer, sizeof buffer);
        // This is the usual way out: on Linux a read from the master fails with EIO once the last
        // descriptor of the slave side is closed, which happens when the command ends. Zero and an
        // error are therefore treated alike.
        if (n <= 0)
            break;
        screen.append(buffer, static_cast<size_t>(n));
        if (!prompt.empty() && screen.find(prompt, answered) != std::string::npos) {
            answered = screen.size();
            // The terminal hands a line to its reader when the newline arrives. If the reader has
            // not turned echo off, the typed text comes back through the master and lands in
            // screen, which is how a test can see a password being echoed.
            const std::string typed = answer + "\n";
            EXPECT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
        }
    }
    int rc = 0;
    // Waiting first makes sure that the command has finished writing out.txt before it is read
    // below.
    waitpid(pid, &rc, 0);
    close(master);
    // What the terminal showed is returned twice, as err and in screen, since standard error went
    // to the terminal and there is no err.txt from this run.
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, Slurp(dir + "/out.txt"), screen};
}

// A connection string without its Pwd= pair, and the password it held.
void SplitPassword(const std::string& conn, std::string& noPwd, std::string& secret)
{
    // For "Uid=u;Pwd=x;Port=1" the key is found at 6 and the ';' at 11, so the password is the 11
    // - 6 - 4 = 1 character at 10, and the rest joins to "Uid=u;Port=1". A password at the very
    // end has no ';' after it and is taken up to the end of the string.
    const size_t pwd = conn.find("Pwd=");
    // ASSERT leaves just this function, not the test that called it, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE. It also needs a void return type, which is why the results come
    // back through references.
    ASSERT_NE(pwd, std::string::npos);
    const size_t end = conn.find(';', pwd);
    secret = conn.substr(pwd + 4, end == std::string::npos ? std::string::npos : end - pwd - 4);
    noPwd = conn.substr(0, pwd) + (end == std::string::npos ? "" : conn.substr(end + 1));
}

// The parameter of the Tool tests: each test body runs once per engine and asks IsPg() where the
// two differ.
enum class Engine { Sqlite, Postgres };

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Engine. Without it a failure message would show the parameter as raw bytes or a number.
void PrintTo(Engine engine, std::ostream* os) { *os << (engine == Engine::Sqlite ? "SQLite" : "PostgreSQL"); }

// The tool in the folder of a fresh SQLite file, on SQLite or on the
// PostgreSQL server of the suite. Tables on PostgreSQL are the test's own
// (prefixed tool_) and dropped at the end.
class Tool : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running. TearDown still runs, but finds no
        // tables to drop because none were made.
        if (IsPg() && testdb::PgConnect().empty())
            GTEST_SKIP() << "ROWVANE_TEST_PG not set: no PostgreSQL server";
    }
    void TearDown() override
    {
        // The tables go through the tool itself, one run for each, and the results are not
        // checked. IF EXISTS covers a table whose creation failed or that the test dropped
        // already.
        for (const std::string& t : m_tables)
            Run(Db() + Quote("DROP TABLE IF EXISTS " + t));
    }

    bool IsPg() const { return GetParam() == Engine::Postgres; }
    // Cuts the path at its last slash: "/tmp/x/t.db" gives "/tmp/x". Db() names the file as plain
    // t.db, so a command built with it has to run in this folder, as Run and Shell see to.
    std::string Dir() const { return m_db.Path().substr(0, m_db.Path().rfind('/')); }
    // The connection options of the engine.
    std::string Db() const { return IsPg() ? "-c " + Quote(testdb::PgConnect()) + " " : "--db t.db "; }
    // A table name of the test's own, made by `columns` (SQLite types; the
    // PostgreSQL ones for DOUBLE and BLOB).
    std::string Table(const std::string& base, std::string columns)
    {
        // The prefix keeps the test's tables apart from others on a shared server. The name is the
        // same in every run, so leftovers of an earlier run are dropped below before the table is
        // made.
        std::string name = "tool_" + base;
        if (IsPg()) {
            // The search goes on from at + 1 because "DOUBLE PRECISION" contains "DOUBLE" itself;
            // starting again at the same place would replace it forever. The match is on plain
            // text, so a column name with DOUBLE or BLOB in capitals would be changed as well.
            for (auto [from, to] : {std::pair{"DOUBLE", "DOUBLE PRECISION"}, std::pair{"BLOB", "BYTEA"}})
                for (size_t at = columns.find(from); at != std::string::npos; at = columns.find(from, at + 1))
                    columns.replace(at, std::strlen(from), to);
        }
        // Two runs of the tool in one shell line: the table is created only if the drop succeeded.
        // The redirections that Run adds at the end belong to the second command, so r.err holds
        // what CREATE said, while output of the drop goes to the test's own streams.
        Result r = Run(Db() + Quote("DROP TABLE IF EXISTS " + name) + Then() + Db() +
                       Quote("CREATE TABLE " + name + " (" + columns + ")"));
        // An EXPECT, because ASSERT cannot be used in a function that returns a value. The name is
        // recorded even after a failure, and the test goes on to fail where it uses the table.
        EXPECT_EQ(r.status, 0) << r.err;
        m_tables.push_back(name);
        return name;
    }

    // Runs the tool with `args` (already shell-quoted) in the test's folder.
    Result Run(const std::string& args, const std::string& env = "")
    {
        // env applies to the first command of the line; a second run chained with Then() starts
        // with no additions to its environment.
        std::string cmd = "cd " + Quote(Dir()) + " && " + Env(env) + Command() + args + " >out.txt 2>err.txt";
        // Two shells read this line: the one system starts and the bash it calls. The whole
        // command is therefore quoted once more, on top of the quoting that args already carry for
        // bash.
        int rc = std::system(("bash -c " + Quote(cmd)).c_str());
        return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, Slurp(Dir() + "/out.txt"), Slurp(Dir() + "/err.txt")};
    }
    // The redirection stands before the arguments on purpose. The shell applies redirections from
    // left to right, so a "<s.sql" in the arguments replaces /dev/null, while a run without one
    // finds an empty input instead of the caller's.
    static std::string Command() { return std::string(ROWVANE_TOOL) + " </dev/null "; }
    // " && " and the tool again, to chain a second run into one.
    static std::string Then() { return " && " + Env("") + Command(); }
    // Runs a shell command line of the test's own in the test's folder; its exit status.
    int Shell(const std::string& cmd)
    {
        // Unlike Run, this adds no redirections: a test that wants to look at the output puts them
        // into cmd and reads the files with ReadFile. Bash is needed for pipefail.
        int rc = std::system(("bash -c " + Quote("cd " + Quote(Dir()) + " && " + cmd)).c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    // As the -u options are handled before the assignments, a ROWVANE_PASSWORD in env survives.
    // The trailing space lets a command follow directly.
    static std::string Env(const std::string& env) { return "env -u ROWVANE_CONNECT -u ROWVANE_PASSWORD " + env + " "; }

    void WriteFile(const std::string& name, const std::string& text)
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and a tool started next sees all of it. Writing a std::string in binary mode
        // keeps NUL bytes and line ends as given.
        std::ofstream(Dir() + "/" + name, std::ios::binary) << text;
    }
    std::string ReadFile(const std::string& name) const { return Slurp(Dir() + "/" + name); }

    // GoogleTest builds a new fixture for each test, so the SQLite file is not shared between
    // tests. On PostgreSQL it still provides the folder for scripts and output files.
    testdb::TempSqlite m_db;
    // Filled by Table() and emptied into DROP statements by TearDown(); a table that a test
    // creates by other means has to be dropped by the test.
    std::vector<std::string> m_tables;
};

std::string EngineName(const testing::TestParamInfo<Engine>& info)
{
    // The text becomes the end of the test's name, where GoogleTest accepts letters, digits and
    // underscores but no spaces.
    return info.param == Engine::Sqlite ? "Sqlite" : "Postgres";
}

INSTANTIATE_TEST_SUITE_P(Engines, Tool, testing::Values(Engine::Sqlite, Engine::Postgres), EngineName);

TEST_P(Tool, ScriptThenTypedQueryWithHeaderAndNulls)
{
    std::string t = Table("items", "id INTEGER PRIMARY KEY, name VARCHAR(20), price DOUBLE, at TIMESTAMP");
    // The ';' inside the literal of row 3 must not end the statement. The NULLs lie in different
    // columns of rows 2 and 3, so each nullable type is printed both as a value and as NULL.
    WriteFile("s.sql", "INSERT INTO " + t +
                           " VALUES (1, 'one', 1.5, '2003-07-04 09:30:15');\n"
                           "INSERT INTO " +
                           t +
                           " VALUES (2, NULL, 2.25, NULL);\n"
                           "INSERT INTO " +
                           t + " VALUES (3, 'semi;colon', NULL, '2020-02-29 00:00:00');\n");
    Result made = Run(Db() + "-f s.sql");
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out, "");

    // The -p values fill the markers in order: 1 goes to ?L and the date to ?T. Row 1 fails both
    // conditions, as its id is not above 1 and its time lies after 2003-01-01; rows 2 and 3 pass
    // by their id.
    Result r = Run(Db() + "-H -p 1 -p 2003-01-01 " +
                   Quote("SELECT id, name, price, at FROM " + t + " WHERE id > ?L OR at < ?T ORDER BY id"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "id\tname\tprice\tat\n"
              "2\t\\N\t2.25\t\\N\n"
              "3\tsemi;colon\t\\N\t2020-02-29 00:00:00\n");
    // The same two rows in the text format: NULL appears as <NULL> instead of \N, the time follows
    // the given pattern, and without -H there is no header line.
    Result text = Run(Db() + "--format text --digits 2 --date-format '%d/%m/%Y %H:%M' " +
                      Quote("SELECT name, price, at FROM " + t + " WHERE id > 1 ORDER BY id"));
    EXPECT_EQ(text.out, "<NULL>\t2.25\t<NULL>\nsemi;colon\t<NULL>\t29/02/2020 00:00\n");
}

TEST_P(Tool, ScriptFromStandardInput)
{
    std::string t = Table("stdin", "a INTEGER");
    // The script has one marker and one -p value, and the marker stands in its first statement.
    // Reading back 42 proves that 21 was bound there and that the second statement ran after it.
    WriteFile("s.sql", "INSERT INTO " + t + " VALUES (?L);\nSELECT a * 2 FROM " + t + ";\n");
    // The "<s.sql" comes after the "</dev/null" that Command() puts in, so it is the one that
    // counts.
    Result r = Run(Db() + "-p 21 -f - <s.sql");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "42\n");
}

TEST(ToolRun, LibraryFormsAndNullParameters)
{
    testdb::TempSqlite db;
    std::string dir = db.Path().substr(0, db.Path().rfind('/'));
    // Three things at once: --digits pads 1.5 to 1.500; the date is a plain string literal to
    // SQLite, so --date-format leaves it alone; and '<NULL>' binds a real NULL to a marker of any
    // of the three kinds, which IS NULL reports as 1.
    std::string cmd = "cd " + Quote(dir) + " && env -u ROWVANE_CONNECT " + ROWVANE_TOOL +
                      " --db t.db --digits 3 --date-format %Y-%m-%d -p '<NULL>' -p '<NULL>' -p '<NULL>' " +
                      Quote("SELECT 1.5, '2003-07-04 09:30:15', ? IS NULL, ?L IS NULL, ?C IS NULL") +
                      " >out.txt 2>err.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << Slurp(dir + "/err.txt");
    EXPECT_EQ(Slurp(dir + "/out.txt"), "1.500\t2003-07-04 09:30:15\t1\t1\t1\n");
}

// Values the library's own text forms lose, each exported and imported
// again in both formats: the second export equals the first.
TEST_P(Tool, ExportIsLosslessAndImportsBack)
{
    const std::string cols = "id INTEGER, d DOUBLE, ts TIMESTAMP, dt DATE, tm TIME, b BLOB, s VARCHAR(100)";
    std::string src = Table("src", cols);
    // 35,000 bytes: more than the library's text form of binary data takes.
    std::string bigLiteral =
        IsPg() ? "decode('" + std::string(70000, 'a') + "', 'hex')" : "x'" + std::string(70000, 'a') + "'";
    // The rows hold pairs that a careless export would merge: the text '<NULL>' in row 2, an empty
    // text in row 4 and a real NULL in row 5; empty binary data in row 3 and NULL in row 2; and a
    // text with a newline and a backslash before N.
    WriteFile("fill.sql", "INSERT INTO " + src +
                              " VALUES (1, 1e-10, '2003-07-04 09:30:15', '2003-07-04', '09:30:15', " + bigLiteral +
                              ", 'tab\there');\n"
                              "INSERT INTO " +
                              src +
                              " VALUES (2, 0.1, '0050-03-01 00:00:00', '0050-03-01', '23:59:59', NULL, '<NULL>');\n"
                              "INSERT INTO " +
                              src + " VALUES (3, -2.5e300, '2020-02-29 12:00:00.25', NULL, NULL, " +
                              (IsPg() ? "''" : "x''") +
                              ", 'line\none\\N');\n"
                              "INSERT INTO " +
                              src +
                              " VALUES (4, NULL, NULL, NULL, NULL, NULL, '');\n"
                              "INSERT INTO " +
                              src + " VALUES (5, 3, NULL, NULL, NULL, NULL, NULL);\n");
    Result made = Run(Db() + "-f fill.sql");
    ASSERT_EQ(made.status, 0) << made.err;

    // This output is the reference: both copies made below are exported in the same way and must
    // equal it byte for byte.
    Result tsv = Run(Db() + Quote("SELECT * FROM " + src + " ORDER BY id"));
    ASSERT_EQ(tsv.status, 0) << tsv.err;
    std::istringstream lines(tsv.out);
    std::string line;
    std::getline(lines, line);
    // The tsv file has two backslashes before the x: the binary form is \x and hex digits, and the
    // backslash of it is escaped like any other. The tab inside the text is written as \t so that
    // it does not start a new field.
    EXPECT_EQ(line,
              "1\t1e-10\t2003-07-04 09:30:15\t2003-07-04\t09:30:15\t\\\\x" + std::string(70000, 'a') + "\ttab\\there");
    std::getline(lines, line);
    EXPECT_EQ(line, "2\t0.1\t0050-03-01 00:00:00\t0050-03-01\t23:59:59\t\\N\t<NULL>");
    std::getline(lines, line);
    // Empty binary data is the prefix alone, which differs from \N. In the text the newline
    // becomes \n and the backslash is doubled, so the \N at its end cannot be read back as a NULL.
    EXPECT_EQ(line, "3\t-2.5e+300\t2020-02-29 12:00:00.25\t\\N\t\\N\t\\\\x\tline\\none\\\\N");
    std::getline(lines, line);
    // The line ends in a tab: the last field is an empty text, not a NULL.
    EXPECT_EQ(line, "4\t\\N\t\\N\t\\N\t\\N\t\\N\t");
    std::getline(lines, line);
    EXPECT_EQ(line, "5\t3\t\\N\t\\N\t\\N\t\\N\t\\N");

    for (const char* format : {"tsv", "csv"}) {
        std::string copy = Table(std::string("copy_") + format, cols);
        Result out =
            Run(Db() + "--format " + format + " -H -o data.txt " + Quote("SELECT * FROM " + src + " ORDER BY id"));
        ASSERT_EQ(out.status, 0) << out.err;
        // The markers follow the columns one by one. The time column takes ?C, so the time travels
        // as text, and ?X takes the binary data. -H is given on both sides, so the header written
        // by the export is skipped by the import.
        Result in = Run(Db() + "--format " + format + " -H --import data.txt " +
                        Quote("INSERT INTO " + copy + " VALUES (?L, ?D, ?T, ?T, ?C, ?X, ?C)"));
        ASSERT_EQ(in.status, 0) << format << ": " << in.err;
        // Read in the default tsv form whichever format carried the data, so one reference serves
        // both.
        Result again = Run(Db() + Quote("SELECT * FROM " + copy + " ORDER BY id"));
        EXPECT_EQ(again.out, tsv.out) << format;
    }
}

// Dates and times print as the database holds them, as psql and sqlite3
// print them, where the driver's date structure cannot hold them or the
// driver gives another value, by default and one row per fetch; a value
// PostgreSQL's driver cannot read fails with its column and row.
TEST_P(Tool, DatesPrintAsTheDatabaseHoldsThem)
{
    // SQLite keeps whatever is put into a column declared as a date, so words, impossible days and
    // plain numbers can be tested there. PostgreSQL checks its input, so its rows use special
    // values and the far ends of its ranges.
    const std::vector<std::string> rows =
        IsPg() ? std::vector<std::string>{"1, 'infinity', 'infinity', '24:00:00', '2024-03-10 12:34:56.789+05:30'",
                                          "2, '-infinity', '-infinity', '12:34:56.123456', 'infinity'",
                                          "3, '2024-02-29', '4713-01-01 00:00:00 BC', '00:00:00', "
                                          "'4713-01-01 00:00:00+00 BC'",
                                          "4, '0001-01-01', '9999-12-31 23:59:59', NULL, NULL"}
               : std::vector<std::string>{"1, 'yesterday', 'yesterday', '25:00:00', NULL",
                                          "2, '2026-02-30', '2026-01-02 03:04:05+02:00', '-01:00:00', NULL",
                                          "3, '2026-01-02', 1700000000, '12:34:56', NULL",
                                          "4, '2026-01-02 03:04:05', '2026-01-02 03:04:05.5', '12:34', NULL"};
    // The rows come back as written, apart from a time with an offset: 12:34:56.789+05:30 less
    // five and a half hours is 07:04:56.789+00, because the session below runs in UTC.
    const std::string expected =
        IsPg() ? "1\tinfinity\tinfinity\t24:00:00\t2024-03-10 07:04:56.789+00\n"
                 "2\t-infinity\t-infinity\t12:34:56.123456\tinfinity\n"
                 "3\t2024-02-29\t4713-01-01 00:00:00 BC\t00:00:00\t4713-01-01 00:00:00+00 BC\n"
                 "4\t0001-01-01\t9999-12-31 23:59:59\t\\N\t\\N\n"
               : "1\tyesterday\tyesterday\t25:00:00\t\\N\n"
                 "2\t2026-02-30\t2026-01-02 03:04:05+02:00\t-01:00:00\t\\N\n"
                 "3\t2026-01-02\t1700000000\t12:34:56\t\\N\n"
                 "4\t2026-01-02 03:04:05\t2026-01-02 03:04:05.5\t12:34\t\\N\n";
    // The last column has a time zone on PostgreSQL. On SQLite it is there to keep the column
    // count equal, and its rows hold NULL in it.
    const std::string t = Table("dates", std::string("id INTEGER, d DATE, ts TIMESTAMP, tm TIME, tz ") +
                                             (IsPg() ? "TIMESTAMPTZ" : "TIMESTAMP"));
    std::string fill;
    for (const std::string& row : rows)
        fill += "INSERT INTO " + t + " VALUES (" + row + ");\n";
    WriteFile("dates.sql", fill);
    Result made = Run(Db() + "-f dates.sql");
    ASSERT_EQ(made.status, 0) << made.err;
    // The session's time zone fixes the offset of a timestamptz.
    const std::string db =
        IsPg() ? "-c " + Quote(testdb::PgConnect() + ";ConnSettings=SET TimeZone = 'UTC'") + " " : Db();
    for (const char* blocks : {"", "--block-rows 1 "}) {
        SCOPED_TRACE(blocks);
        Result out = Run(db + blocks + Quote("SELECT * FROM " + t + " ORDER BY id"));
        ASSERT_EQ(out.status, 0) << out.err;
        EXPECT_EQ(out.out, expected);
    }
    if (!IsPg())
        return;
    // The year 10000 has five digits. The row before it is still printed, the run ends with status
    // 1, and the message counts rows from 1, so it names row 2.
    Result lost = Run(Db() + Quote("SELECT d FROM (VALUES (1, DATE '2024-01-01'), (2, DATE '10000-01-01')) AS v(k, d) "
                                   "ORDER BY k"));
    EXPECT_EQ(lost.status, 1);
    EXPECT_EQ(lost.out, "2024-01-01\n");
    EXPECT_TRUE(Contains(lost.err, "22008") && Contains(lost.err, "Column \"d\", row 2")) << lost.err;
}

TEST_P(Tool, ImportStopsAtABadRecordAndKeepsNothing)
{
    std::string t = Table("load", "id INTEGER PRIMARY KEY, v VARCHAR(20), n INTEGER");
    std::string insert = Quote("INSERT INTO " + t + " VALUES (?L, ?C, ?L)");
    std::string select = Quote("SELECT count(*), count(v), count(n) FROM " + t);
    // In csv an unquoted empty field is NULL and a quoted one an empty text. Record 2 has no v and
    // record 3 has v as an empty text and no n, so four rows give count(v) = 3 and count(n) = 3.
    WriteFile("good.csv", "id,v,n\n1,one,10\n2,,20\n3,\"\",\n4,\"x,y\",40\n");
    Result ok = Run(Db() + "-v --format csv -H --import good.csv " + insert);
    ASSERT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out, "");
    EXPECT_TRUE(Contains(ok.err, "INSERT 4")) << ok.err;
    EXPECT_EQ(Run(Db() + select).out, "4\t3\t3\n");
    // The way back: the empty text is written as "" so that another import does not turn it into
    // NULL.
    EXPECT_EQ(Run(Db() + Quote("SELECT v FROM " + t + " WHERE id = 3") + " --format csv").out, "\"\"\n");

    // The cases run in order on one table, so each count includes what earlier ones left; a new
    // case must keep this in mind. "skipped" adds records 10 and 12 and takes the counts from 4,
    // 3, 3 to 6, 5, 5; "refused" fails on the primary key, as id 1 exists, and its record 20 goes
    // too.
    struct Case {
        const char* name;
        const char* data;
        const char* options;
        int status;
        const char* message;
        const char* count;
    } cases[] = {
        {"bad field", "10,a,1\n11,b,x\n12,c,3\n", "", 1, "bad.csv:2: record 2, field 3: 'x' is not a 32-bit integer",
         "4\t3\t3\n"},
        {"short record", "10,a,1\n11,b\n", "", 1, "bad.csv:2: record 2 has 2 field(s), the statement takes 3",
         "4\t3\t3\n"},
        {"skipped", "10,a,1\n11,b,x\n12,c,3\n", "--skip-bad", 0, "skipped 1 record(s)", "6\t5\t5\n"},
        {"refused", "20,a,1\n1,dup,2\n", "", 1, "record", "6\t5\t5\n"},
        {"open quote", "20,\"a,1\n", "", 1, "bad.csv: line 1: a quoted field is not closed", "6\t5\t5\n"},
        {"batches kept", "30,a,1\n31,b,2\n32,c,3\n33,d,x\n", "--batch 2", 1, "the first 2 record(s) stay", "6\t5\t5\n"},
    };
    for (const Case& c : cases) {
        // Taking out ids 10 and 12 brings the counts back to 4, 3, 3. With batches of two, records
        // 30 and 31 are committed, and the bad record 33 undoes just its own batch with 32 in it,
        // so the counts end at 6, 5, 5 again.
        if (std::string(c.name) == "batches kept")
            Run(Db() + Quote("DELETE FROM " + t + " WHERE id >= 10"));
        WriteFile("bad.csv", c.data);
        Result r = Run(Db() + "--format csv " + c.options + " --import bad.csv " + insert);
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
        EXPECT_TRUE(Contains(r.err, c.message)) << c.name << "\n" << r.err;
        // Every failing case says that something was rolled back, including the one whose first
        // batch stays.
        if (c.status) {
            EXPECT_TRUE(Contains(r.err, "rolled back")) << c.name << "\n" << r.err;
        }
        EXPECT_EQ(Run(Db() + select).out, c.count) << c.name;
    }
}

// A field holding a NUL byte is refused (--skip-bad skips it), a statement
// that returns rows is refused; a byte order mark starts no field, with or
// without -H, and a tsv backslash before a tab escapes it.
TEST_P(Tool, ImportRefusesWhatItCannotStoreAndReadsWhatOthersWrite)
{
    std::string t = Table("odd", "id INTEGER, v VARCHAR(20)");
    const std::string insert = Quote("INSERT INTO " + t + " VALUES (?L, ?C)");
    const std::string rows = Quote("SELECT id, v FROM " + t + " ORDER BY id");
    WriteFile("nul.csv", std::string("1,a\n2,b\0c\n3,d\n", 15));
    Result nul = Run(Db() + "--format csv --import nul.csv " + insert);
    EXPECT_EQ(nul.status, 1);
    EXPECT_TRUE(Contains(nul.err, "nul.csv:2: record 2, field 2: holds a NUL byte")) << nul.err;
    // Record 1 was good, but it is not kept either: without --skip-bad the whole import fails
    // together.
    EXPECT_EQ(Run(Db() + rows).out, "");
    Result skipped = Run(Db() + "--format csv --skip-bad --import nul.csv " + insert);
    EXPECT_EQ(skipped.status, 0) << skipped.err;
    EXPECT_EQ(Run(Db() + rows).out, "1\ta\n3\td\n");

    // Status 2, not 1: the call itself is at fault, and nothing is printed although the statement
    // could return a row.
    Result select = Run(Db() + "--format csv --import nul.csv " + Quote("SELECT ?L, ?C"));
    EXPECT_EQ(select.status, 2);
    EXPECT_TRUE(Contains(select.err, "--import: the statement returns rows")) << select.err;
    EXPECT_EQ(select.out, "");

    Run(Db() + Quote("DELETE FROM " + t));
    WriteFile("bom.csv", "\xEF\xBB\xBFid,v\n4,x\n");
    // The literal is in two pieces because a hex escape takes as many hex digits as follow:
    // joined, \xBF5 would be read as a single escape. In the csv text above the next character is
    // an i, which is no hex digit.
    WriteFile("bom.tsv", "\xEF\xBB\xBF" "5\tabc\\\tx\n");
    Result header = Run(Db() + "--format csv -H --import bom.csv " + insert);
    EXPECT_EQ(header.status, 0) << header.err;
    Result plain = Run(Db() + "--import bom.tsv " + insert);
    EXPECT_EQ(plain.status, 0) << plain.err;
    // The backslash and tab in the tsv file were read as one tab inside the field, not as a field
    // end. The export writes that tab as \t. Both ids came through as numbers, so the byte order
    // mark did not stick to the first field.
    EXPECT_EQ(Run(Db() + rows).out, "4\tx\n5\tabc\\tx\n");
}

// Rows fetched in blocks print as rows fetched one at a time, across block
// ends and NULLs, and as the engine's own client prints them: many-byte
// texts within their declared length, a text of no length longer than the
// driver's size for it on the first row (PostgreSQL), a text longer than
// its declared size and expressions over long texts (SQLite).
TEST_P(Tool, BlockRowsPrintTheSameRows)
{
    std::string t = Table("blocks", std::string("id INTEGER, v VARCHAR(20), d DOUBLE, at TIMESTAMP, m VARCHAR(1023), u ") +
                                        (IsPg() ? "VARCHAR" : "TEXT"));
    // With 1201 rows the last block is not full for any of the larger sizes tried below: blocks of
    // 2 leave one row over, blocks of 500 leave 201, and 5000 is more than there are rows. NULLs
    // fall on every seventh and every fifth row, so they move about within the blocks.
    Result made = Run(Db() + Quote("INSERT INTO " + t +
                                   " WITH RECURSIVE s(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM s WHERE x < 1201) "
                                   "SELECT x, CASE WHEN x % 7 = 0 THEN NULL ELSE 'v' || x END, x * 0.25, "
                                   "CASE WHEN x % 5 = 0 THEN NULL ELSE CAST('2020-01-01 10:00:00' AS TIMESTAMP) END, "
                                   "'m' || x, 'u' || x FROM s"));
    ASSERT_EQ(made.status, 0) << made.err;
    std::string e;
    // Each é takes two bytes in UTF-8, so 1023 of them fill the declared length in characters but
    // need 2046 bytes. A buffer sized by characters would cut the text.
    for (int i = 0; i < 1023; ++i)
        e += "é";
    // Row 1 is long from the start, while row 600 is met in the second block of 500, after many
    // short rows.
    Result longer = Run(Db() + Quote("UPDATE " + t + " SET m = '" + e + "', u = '" + std::string(5000, 'u') +
                                     "' WHERE id IN (1, 600)"));
    ASSERT_EQ(longer.status, 0) << longer.err;
    // SQLite does not enforce a declared length, so a VARCHAR(20) column can hold 5000 characters.
    // PostgreSQL would refuse the update.
    if (!IsPg()) {
        Result over = Run(Db() + Quote("UPDATE " + t + " SET v = '" + std::string(5000, 'w') + "' WHERE id = 3"));
        ASSERT_EQ(over.status, 0) << over.err;
    }
    const std::string select = Quote("SELECT * FROM " + t + " ORDER BY id");
    // One row per fetch gives the reference. Its line count and one long row are checked on their
    // own first, so that two equally wrong outputs could not pass as equal.
    Result one = Run(Db() + "--block-rows 1 " + select);
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 1201);
    EXPECT_TRUE(Contains(one.out, "\t" + e + "\t" + std::string(5000, 'u') + "\n")) << one.out.substr(0, 200);
    for (const char* rows : {"", "--block-rows 2 ", "--block-rows 500 ", "--block-rows 5000 "}) {
        Result r = Run(Db() + rows + select);
        ASSERT_EQ(r.status, 0) << rows << r.err;
        EXPECT_EQ(r.out, one.out) << rows;
    }
    const std::string connect = IsPg() ? testdb::PgConnect() : "Driver=SQLite3;Database=" + Dir() + "/t.db";
    const std::string tail = " FROM " + t + " ORDER BY id";
    // Besides plain columns there are expressions, whose results have no declared length, and an
    // aggregate that joins the texts of all 1201 rows into a single value.
    const std::string texts[] = {"SELECT id, v, m, u" + tail, "SELECT upper(u), v || m, substr(u, 2)" + tail,
                                 IsPg() ? "SELECT string_agg(u, ',' ORDER BY id) FROM " + t
                                        : "SELECT group_concat(u, ',') FROM (SELECT u" + tail + ")"};
    for (const std::string& sql : texts) {
        std::string client;
        // The rows are fetched apart from the tool, so an error that the tool makes in both block
        // modes would still show up. They carry no line end, and it is added here.
        for (const std::string& row : testdb::ClientRows(connect, sql))
            client += row + "\n";
        for (const char* rows : {"", "--block-rows 1 "}) {
            // NULL is printed as an empty text here because that is how it appears in the rows
            // compared with.
            Result r = Run(Db() + rows + "--format text --null '' " + Quote(sql));
            ASSERT_EQ(r.status, 0) << rows << sql << "\n" << r.err;
            EXPECT_EQ(r.out, client) << rows << sql;
        }
    }
}

// BIGINT values, read as integers, print the digits the database gives as
// their text, in blocks and one row per fetch, and so does COUNT(*).
TEST_P(Tool, BigintsPrintTheirDigits)
{
    std::string t = Table("bigints", "k INTEGER, v BIGINT");
    // The smallest value is written as a subtraction because its digits without the sign are one
    // more than the largest 64-bit integer. Rows 4 to 7 lie on both sides of the 32-bit limits,
    // where a value cut to 32 bits would change.
    Result made = Run(Db() + Quote("INSERT INTO " + t +
                                   " VALUES (1, 9223372036854775807), (2, -9223372036854775807 - 1), (3, NULL), "
                                   "(4, 2147483647), (5, 2147483648), (6, -2147483648), (7, -2147483649), (8, 0)"));
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string select = Quote("SELECT v, CAST(v AS VARCHAR(30)) FROM " + t + " ORDER BY k");
    Result one = Run(Db() + "--block-rows 1 " + select);
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out,
              "9223372036854775807\t9223372036854775807\n-9223372036854775808\t-9223372036854775808\n\\N\t\\N\n"
              "2147483647\t2147483647\n2147483648\t2147483648\n-2147483648\t-2147483648\n"
              "-2147483649\t-2147483649\n0\t0\n");
    // Eight rows in blocks of three give two full blocks and one of two rows, with the NULL as the
    // last row of the first block.
    Result blocks = Run(Db() + "--block-rows 3 " + select);
    ASSERT_EQ(blocks.status, 0) << blocks.err;
    EXPECT_EQ(blocks.out, one.out);
    Result count = Run(Db() + Quote("SELECT COUNT(*), MAX(v) FROM " + t));
    ASSERT_EQ(count.status, 0) << count.err;
    EXPECT_EQ(count.out, "8\t9223372036854775807\n");
}

// Statements that are no plain INSERT ... VALUES go as parameter arrays.
TEST_P(Tool, ImportRunsAnyStatementPerRecord)
{
    std::string t = Table("upd", "id INTEGER, v VARCHAR(10), at TIMESTAMP");
    Run(Db() + Quote("INSERT INTO " + t + " VALUES (1, 'a', NULL)") + Then() + Db() +
        Quote("INSERT INTO " + t + " VALUES (2, 'b', NULL)"));
    // Record 3 names an id that is not in the table. It is no error, but it changes nothing, so
    // three records give "UPDATE 2". Record 2 sets both columns to NULL, and record 1 has a
    // fraction of a second that must survive.
    WriteFile("upd.tsv", "one\t2003-07-04 09:30:15.5\t1\n\\N\t\\N\t2\nnone\t2003-07-04\t3\n");
    Result r = Run(Db() + "-v --import upd.tsv " + Quote("UPDATE " + t + " SET v = ?C, at = ?T WHERE id = ?L"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "UPDATE 2\n") << "the rows changed, not the records";
    EXPECT_EQ(Run(Db() + Quote("SELECT * FROM " + t + " ORDER BY id")).out,
              "1\tone\t2003-07-04 09:30:15.5\n2\t\\N\t\\N\n");
}

TEST_P(Tool, ScriptErrorsNameTheStatement)
{
    std::string t = Table("script", "a INTEGER");
    WriteFile("s.sql", "INSERT INTO " + t +
                           " VALUES (1);\n\n-- the second\nINSERT INTO tool_no_such\n  VALUES (2);\n"
                           "INSERT INTO " +
                           t + " VALUES (3);\n");
    std::string count = Quote("SELECT count(*) FROM " + t);
    // The expected rows tell the modes apart: by default the script stops and the first row stays;
    // with --continue-on-error the third statement runs too, though the status is still 1; in a
    // single transaction the first row is taken back as well.
    struct Case {
        const char* options;
        int status;
        const char* rows;
    } cases[] = {
        {"", 1, "1\n"},
        {"--continue-on-error", 1, "2\n"},
        {"--single-transaction", 1, "0\n"},
    };
    for (const Case& c : cases) {
        // Each mode starts from an empty table, so the counts do not depend on the order of the
        // cases.
        Run(Db() + Quote("DELETE FROM " + t));
        Result r = Run(Db() + c.options + " -f s.sql");
        EXPECT_EQ(r.status, c.status) << c.options;
        EXPECT_EQ(r.err.rfind("rowvane: s.sql:4: statement 2: ", 0), 0u) << c.options << "\n" << r.err;
        EXPECT_TRUE(Contains(r.err, "tool_no_such")) << r.err;
        EXPECT_FALSE(Contains(r.err, ";;")) << r.err;
        EXPECT_EQ(Run(Db() + count).out, c.rows) << c.options;
    }
    WriteFile("ok.sql", "INSERT INTO " + t + " VALUES (4);\nINSERT INTO " + t + " VALUES (5);\n");
    Result whole = Run(Db() + "--single-transaction -f ok.sql");
    EXPECT_EQ(whole.status, 0) << whole.err;
    // The last failing case left the table empty, so the two rows come from this script.
    EXPECT_EQ(Run(Db() + count).out, "2\n");
}

// A script's own COMMIT keeps what came before it under
// --single-transaction, and the tool says so; the rest is rolled back or,
// without an error, committed at the end.
TEST_P(Tool, SingleTransactionSaysWhatTheScriptsCommitKept)
{
    std::string t = Table("commit", "a INTEGER");
    // The COMMIT counts as statement 2. Row 1 is committed by it, row 2 is inserted afterwards and
    // lost when statement 4 fails.
    WriteFile("c.sql", "INSERT INTO " + t + " VALUES (1);\nCOMMIT;\nINSERT INTO " + t +
                           " VALUES (2);\nINSERT INTO tool_no_such VALUES (3);\n");
    Result r = Run(Db() + "--single-transaction -f c.sql");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.err, "rowvane: rolled back what ran after statement 2; statements 1 to 2 stay, committed "
                                "by the COMMIT of statement 2 (c.sql:2)\n"))
        << r.err;
    // A message that nothing was kept would be false here, since row 1 is in the table.
    EXPECT_FALSE(Contains(r.err, "nothing")) << r.err;
    const std::string values = Quote("SELECT a FROM " + t + " ORDER BY a");
    EXPECT_EQ(Run(Db() + values).out, "1\n");
    WriteFile("ok.sql", "INSERT INTO " + t + " VALUES (4);\nCOMMIT;\nINSERT INTO " + t + " VALUES (5);\n");
    Result ok = Run(Db() + "--single-transaction -f ok.sql");
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.err, "");
    // Row 1 is left from the first script. Row 4 was committed by the script itself and row 5 by
    // the tool at the end.
    EXPECT_EQ(Run(Db() + values).out, "1\n4\n5\n");
}

// A NUL byte would cut the statement short: UPDATE without its WHERE.
TEST_P(Tool, ScriptWithANulByteIsRefused)
{
    std::string t = Table("nul", "id INTEGER, v INTEGER");
    Run(Db() + Quote("INSERT INTO " + t + " VALUES (1, 0)") + Then() + Db() +
        Quote("INSERT INTO " + t + " VALUES (2, 0)"));
    // The NUL is added as a string of length one, because inside a literal it would end the text
    // there.
    WriteFile("nul.sql", "UPDATE " + t + " SET v = 9 " + std::string(1, '\0') + "WHERE id = 1;\n");
    Result r = Run(Db() + "-f nul.sql");
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(Contains(r.err, "NUL byte")) << r.err;
    // Both rows started with 0, so the sum shows that neither the shortened nor the full statement
    // ran.
    EXPECT_EQ(Run(Db() + Quote("SELECT sum(v) FROM " + t)).out, "0\n");
}

TEST_P(Tool, DescribeDoesNotRunTheStatement)
{
    std::string t = Table("desc", "id INTEGER, name VARCHAR(12)");
    Run(Db() + Quote("INSERT INTO " + t + " VALUES (1, 'x')"));
    // The marker has no -p value: describing needs none, while running the same statement without
    // one is refused.
    Result r = Run(Db() + "-H --describe " + Quote("SELECT id, name FROM " + t + " WHERE id = ?L"));
    ASSERT_EQ(r.status, 0) << r.err;
    // The types as the engine spells them, with a header under -H.
    EXPECT_EQ(r.out.rfind(std::string("column\ttype\tsize\tscale\tnullable\nid\t") + (IsPg() ? "int4" : "INTEGER"), 0),
              0u)
        << r.out;
    EXPECT_TRUE(Contains(r.out, std::string("\nname\t") + (IsPg() ? "varchar" : "VARCHAR") + "\t12\t")) << r.out;
    // A DELETE has no result columns, so there is nothing to print. The count below shows that the
    // row is still there.
    Result del = Run(Db() + "--describe " + Quote("DELETE FROM " + t));
    EXPECT_EQ(del.status, 0) << del.err;
    EXPECT_EQ(del.out, "");
    EXPECT_EQ(Run(Db() + Quote("SELECT count(*) FROM " + t)).out, "1\n");
}

TEST_P(Tool, StatementsWithoutRowsPrintNothing)
{
    std::string t = Table("quiet", "id INTEGER, at TIMESTAMP");
    Result r = Run(Db() + "-p 7 -p 2003-07-04 " + Quote("INSERT INTO " + t + " VALUES (?L, ?T)"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    // With -v the report goes to standard error, so standard output stays free for rows.
    Result v = Run(Db() + "-v " + Quote("UPDATE " + t + " SET id = 8"));
    EXPECT_EQ(v.out, "");
    EXPECT_EQ(v.err, "UPDATE 1\n");
}

// --timing: each statement's time and the load's; with standard error on a
// terminal, what each write did, as -v says it.
TEST_P(Tool, TimingAndWritesOnATerminal)
{
    std::string t = Table("timed", "id INTEGER");
    WriteFile("s.sql", "INSERT INTO " + t + " VALUES (1);\nSELECT count(*) FROM " + t + ";\n");
    WriteFile("ids.tsv", "2\n3\n");
    const std::regex timing("Time: [0-9]+\\.[0-9]{3} ms\n");
    Result script = Run(Db() + "--timing -f s.sql");
    ASSERT_EQ(script.status, 0) << script.err;
    EXPECT_EQ(script.out, "1\n");
    // Two statements, so two lines of time and nothing else in standard error. The import below
    // has two records but gives one line, for the load as a whole.
    EXPECT_TRUE(std::regex_match(script.err, std::regex("(Time: [0-9]+\\.[0-9]{3} ms\n){2}"))) << script.err;
    Result load = Run(Db() + "--timing --import ids.tsv " + Quote("INSERT INTO " + t + " VALUES (?L)"));
    ASSERT_EQ(load.status, 0) << load.err;
    EXPECT_TRUE(std::regex_match(load.err, timing)) << load.err;

    std::string screen;
    // No -v is given: the report appears because standard error is a terminal. The terminal turns
    // each newline into a carriage return and a newline, hence the \r\n expected below.
    Result insert = RunOnTerminal(Dir(), std::string(ROWVANE_TOOL) + " " + Db() +
                                             Quote("INSERT INTO " + t + " VALUES (4), (5), (6)"), screen);
    EXPECT_EQ(insert.status, 0) << screen;
    EXPECT_EQ(screen, "INSERT 3\r\n");
    // Each of the two records changes two rows, its own id and the row with id 4, and the counts
    // add up to 4. Setting id to itself leaves the table as it was.
    Result update = RunOnTerminal(Dir(), std::string(ROWVANE_TOOL) + " " + Db() + "--import ids.tsv " +
                                             Quote("UPDATE " + t + " SET id = id WHERE id = ?L OR id = 4"), screen);
    EXPECT_EQ(update.status, 0) << screen;
    EXPECT_EQ(screen, "UPDATE 4\r\n");
    Result select = RunOnTerminal(Dir(), std::string(ROWVANE_TOOL) + " " + Db() + Quote("SELECT 1"), screen);
    EXPECT_EQ(select.out, "1\n");
    EXPECT_EQ(screen, "") << "a query's rows are not a write";
}

// Every result set of a text in turn, each with its header, an empty line
// between two; -v counts each. SQLite's driver runs a text's first statement only.
TEST_P(Tool, EveryResultSetIsPrinted)
{
    if (!IsPg())
        GTEST_SKIP() << "SQLite's driver runs the first statement of a text only";
    for (const char* rows : {"", "--block-rows 1 "}) {
        // Both queries travel in one text, as one argument. The first set has two rows and the
        // second one, which is what the two lines in standard error count.
        Result r = Run(Db() + rows + "-H -v " +
                       Quote("SELECT g AS n FROM generate_series(1, 2) g; SELECT 'two' AS b, 3 AS c"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "n\n1\n2\n\nb\tc\ntwo\t3\n") << rows;
        EXPECT_EQ(r.err, "SELECT 2\nSELECT 1\n") << rows;
    }
}

TEST_P(Tool, OutputErrorsAndClosedPipes)
{
    // Many more rows than output buffers hold, so the tool is still writing when the device
    // refuses or the reader of the pipe goes away.
    std::string many =
        Quote(IsPg() ? "SELECT x FROM generate_series(1, 200000) AS g(x)"
                     : "WITH RECURSIVE s(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM s WHERE x < 200000) "
                       "SELECT x FROM s");
    Result full = Run(Db() + many + " -o /dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_TRUE(Contains(full.err, "cannot write /dev/full")) << full.err;
    // /dev/full fails each write with "No space left on device". Shell is used because Run would
    // send standard output to out.txt instead.
    EXPECT_EQ(Shell(Env("") + Command() + Db() + many + " >/dev/full 2>err.txt"), 1);
    EXPECT_TRUE(Contains(ReadFile("err.txt"), "cannot write standard output: No space left on device"))
        << ReadFile("err.txt");

    // With pipefail the status of the line is not 0 if the tool fails, even though head succeeds.
    // So this checks that a reader that stops early is no error for the tool: status 0 and no
    // message.
    EXPECT_EQ(Shell("set -o pipefail && " + Env("") + Command() + Db() + many + " 2>err.txt | head -n 2 >out.txt"), 0);
    EXPECT_EQ(ReadFile("out.txt"), "1\n2\n");
    EXPECT_EQ(ReadFile("err.txt"), "");

    Result file = Run(Db() + "-H -o rows.csv --format csv " + Quote("SELECT 1 AS a, 'x,y' AS b"));
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(file.out, "");
    EXPECT_EQ(ReadFile("rows.csv"), "a,b\n1,\"x,y\"\n");
}

// The SQLite driver's stepping cannot be seen from SQL; PostgreSQL's
// cursor can.
class ToolOnPostgres : public Tool {};

// A suite of its own, because the tests of Tool are instantiated for both engines. SetUp is
// inherited, so these are skipped as well when no server is given.
INSTANTIATE_TEST_SUITE_P(Engines, ToolOnPostgres, testing::Values(Engine::Postgres), EngineName);

// PostgreSQL gets UseDeclareFetch whatever the form of its connection:
// the server then sees the query as a cursor's.
TEST_P(ToolOnPostgres, RowsStreamOnEveryConnectionForm)
{
    std::string conn = testdb::PgConnect();
    // For Port in "Server=h;Port=5;" the key is at 9 and the ';' at 15, so the value is the 15 - 9
    // - 4 - 1 = 1 character at 14. The first match counts and the key must be present; there is no
    // check for a missing one.
    auto field = [&](const std::string& key) {
        size_t at = conn.find(key + "=");
        size_t end = conn.find(';', at);
        return conn.substr(at + key.size() + 1,
                           end == std::string::npos ? std::string::npos : end - at - key.size() - 1);
    };
    WriteFile("odbc.ini", "[tool_pg]\nDriver=PostgreSQL ANSI\nServername=" + field("Server") + "\nPort=" +
                              field("Port") + "\nDatabase=" + field("Database") + "\nUsername=" + field("Uid") + "\n");
    // The query asks the server for its own text. The word cursor is not in it, so finding it in
    // the answer means that the driver wrapped the query in a cursor declaration.
    std::string query = Quote("SELECT query FROM pg_stat_activity WHERE pid = pg_backend_pid()");
    // Neither the data source nor the braces form holds a password, so it has to come from the
    // environment.
    std::string env = "ODBCINI=" + Quote(Dir() + "/odbc.ini") + " ROWVANE_PASSWORD=" + Quote(field("Pwd"));
    std::string braces = "Driver={PostgreSQL ANSI};Server=" + field("Server") + ";Port=" + field("Port") +
                         ";Database=" + field("Database") + ";Uid=" + field("Uid");
    for (const std::string& form : {std::string("DSN=tool_pg"), braces}) {
        Result r = Run("-c " + Quote(form) + " " + query, env);
        ASSERT_EQ(r.status, 0) << form << "\n" << r.err;
        EXPECT_TRUE(Contains(r.out, "cursor")) << form << "\n" << r.out;
        // A setting in the connection string itself wins over what the tool would add.
        Result off = Run("-c " + Quote(form + ";UseDeclareFetch=0") + " " + query, env);
        EXPECT_FALSE(Contains(off.out, "cursor")) << form << "\n" << off.out;
    }
}

// tsv writes bytea as PostgreSQL's text format does: psql's \copy TO
// writes the same bytes, its \copy FROM reads the tool's file back as the
// same values, and so does the tool's own import of psql's file.
TEST_P(ToolOnPostgres, TsvBinaryIsWhatPsqlCopyReadsAndWrites)
{
    const std::string conn = testdb::PgConnect();
    auto field = [&](const std::string& key) {
        size_t at = conn.find(key + "=");
        size_t end = conn.find(';', at);
        return conn.substr(at + key.size() + 1,
                           end == std::string::npos ? std::string::npos : end - at - key.size() - 1);
    };
    // -X ignores the user's start-up file, and ON_ERROR_STOP gives a failing command a status
    // other than 0, which the assertions need. The text ends in -c, so that a quoted command can
    // be added directly.
    const std::string psql = "PGPASSWORD=" + Quote(field("Pwd")) + " psql -X -q -v ON_ERROR_STOP=1 -h " +
                             Quote(field("Server")) + " -p " + Quote(field("Port")) + " -U " + Quote(field("Uid")) +
                             " -d " + Quote(field("Database")) + " -c ";
    std::string src = Table("bytea_src", "id INTEGER, b BLOB");
    std::string copy = Table("bytea_copy", "id INTEGER, b BLOB");
    std::string back = Table("bytea_back", "id INTEGER, b BLOB");
    Result made = Run(Db() + Quote("INSERT INTO " + src + " VALUES (1, decode('00ff10', 'hex')), (2, ''), (3, NULL), "
                                   "(4, decode('5c5c0a09', 'hex'))"));
    ASSERT_EQ(made.status, 0) << made.err;
    Result out = Run(Db() + "-o tool.tsv " + Quote("SELECT id, b FROM " + src + " ORDER BY id"));
    ASSERT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(ReadFile("tool.tsv"), "1\t\\\\x00ff10\n2\t\\\\x\n3\t\\N\n4\t\\\\x5c5c0a09\n");
    ASSERT_EQ(Shell(psql + Quote("\\copy (SELECT id, b FROM " + src + " ORDER BY id) TO 'psql.tsv'") + " 2>err.txt"), 0)
        << ReadFile("err.txt");
    EXPECT_EQ(ReadFile("psql.tsv"), ReadFile("tool.tsv"));
    ASSERT_EQ(Shell(psql + Quote("\\copy " + copy + " FROM 'tool.tsv'") + " 2>err.txt"), 0) << ReadFile("err.txt");
    Result in = Run(Db() + "--import psql.tsv " + Quote("INSERT INTO " + back + " VALUES (?L, ?X)"));
    ASSERT_EQ(in.status, 0) << in.err;
    const std::string hex = " ORDER BY id";
    for (const std::string& t : {copy, back}) {
        // Comparing the hex digits and the length in bytes shows that the values are the same, not
        // merely their printed form. Empty data gives an empty field and 0, NULL gives \N twice.
        Result r = Run(Db() + Quote("SELECT id, encode(b, 'hex'), length(b) FROM " + t + hex));
        EXPECT_EQ(r.out, "1\t00ff10\t3\n2\t\t0\n3\t\\N\t\\N\n4\t5c5c0a09\t4\n") << t;
    }
}

TEST(ToolRun, ExitStatusAndMessages)
{
    testdb::TempSqlite db;
    std::string dir = db.Path().substr(0, db.Path().rfind('/'));
    // A folder with the name of a script: it serves both as a script that cannot be read and as a
    // database that cannot be opened.
    mkdir((dir + "/folder.sql").c_str(), 0700);
    auto run = [&](const std::string& args) { return RunToolIn(dir, args); };
    // Status 2 stands for calls and inputs refused before a statement runs, 1 for failures to
    // connect or reported by the database. For instance 1e39 is past the largest float, about
    // 3.4e38, and is refused as a value, while a misspelt SELECT is left to the database. The "--"
    // ends the options, so SQL that starts with a comment is not taken for one.
    struct Case {
        std::string args;
        int status;
        const char* errPart;
    } cases[] = {
        {"--help", 0, ""},
        {"--db t.db " + Quote("SELEC 1"), 1, "rowvane: "},
        {"--db t.db " + Quote("SELECT * FROM missing_table"), 1, "missing_table"},
        {"--db t.db -p 1 " + Quote("SELECT 1"), 2, "1 value(s)"},
        {"--db t.db " + Quote("SELECT ?L"), 2, "1 parameter marker"},
        {"--db t.db -p x " + Quote("SELECT ?L"), 2, "parameter 1"},
        {"--db t.db -p 1e39 " + Quote("SELECT ?F"), 2, "range of a float"},
        {"--nope", 2, "unknown option --nope"},
        {"--db t.db ''", 2, "the SQL text is empty"},
        {"--db t.db '  '", 2, "the SQL text is empty"},
        {"--db t.db -f folder.sql", 2, "folder"},
        {"--db t.db -f missing.sql", 2, "cannot read missing.sql"},
        {"--db 'a;b.db' " + Quote("SELECT 1"), 2, "';'"},
        {"--db 'x.db;LoadExt=/tmp/evil.so' " + Quote("SELECT 1"), 2, "--db"},
        {"-c " + Quote("Driver=NoSuchDriver;Pwd=hunter2") + " " + Quote("SELECT 1"), 1, "IM003: The ODBC driver"},
        {"--db t.db -- " + Quote("-- a comment first\nSELECT 7"), 0, ""},
        {"--db no-such-dir/x.db " + Quote("SELECT 1"), 1,
         "rowvane: S1000: cannot open the SQLite database no-such-dir/x.db: the folder no-such-dir does not exist"},
        {"--db folder.sql " + Quote("SELECT 1"), 1, "folder.sql is a folder"},
    };
    for (const Case& c : cases) {
        Result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        EXPECT_TRUE(Contains(r.err, c.errPart)) << c.args << "\n" << r.err;
        EXPECT_FALSE(Contains(r.err, "hunter2")) << r.err;
        EXPECT_FALSE(Contains(r.err, "GetDefaultSQL")) << r.err;
    }
    struct stat st;
    // In a connection string the ';' would end the database name, and SQLite would create a file
    // called a. Its absence shows that the name was refused first.
    EXPECT_NE(stat((dir + "/a").c_str(), &st), 0) << "--db 'a;b.db' made a file a";
    EXPECT_EQ(run("--db t.db -- " + Quote("-- a comment first\nSELECT 7")).out, "7\n");
    EXPECT_TRUE(Contains(run("--help").out, "--import FILE"));
    EXPECT_TRUE(Contains(run("--version").out, "2.0.1"));
}

TEST(ToolRun, PostgresTypedParametersCallsAndPasswordNeverShown)
{
    REQUIRE_PG();
    testdb::TempSqlite db;
    std::string dir = db.Path().substr(0, db.Path().rfind('/'));
    auto run = [&](const std::string& args, const std::string& env = "") { return RunToolIn(dir, args, env); };
    std::string conn = testdb::PgConnect();
    std::string noPwd, secret;
    ASSERT_NO_FATAL_FAILURE(SplitPassword(conn, noPwd, secret));
    // If the password were still somewhere in the remaining string, a successful login below would
    // not prove that it came from ROWVANE_PASSWORD.
    ASSERT_EQ(noPwd.find(secret), std::string::npos);

    Result r = run("-c " + Quote(noPwd) + " -p 41 -p abc " + Quote("SELECT ?L + 1, upper(?C), NULL"),
                   "ROWVANE_PASSWORD=" + Quote(secret));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "42\tABC\t\\N\n");

    Result made = run("-c " + Quote(conn) + " " +
                      Quote("CREATE OR REPLACE FUNCTION rowvane_tool_twice(x integer) RETURNS integer "
                            "LANGUAGE sql AS 'SELECT x * 2'"));
    ASSERT_EQ(made.status, 0) << made.err;
    // The values go to the markers in order: 0 is a starting value for the returned number, 21 is
    // the argument. The printed row holds both after the call, 42 as the result and 21 unchanged.
    Result call = run("-c " + Quote(conn + ";UseServerSidePrepare=0") + " -p 0 -p 21 " +
                      Quote("{?L = call rowvane_tool_twice(?)}"));
    ASSERT_EQ(call.status, 0) << call.err;
    EXPECT_EQ(call.out, "42\t21\n");

    Result multi = run("-c " + Quote(conn) + " " + Quote("SELECT *\nFROM tool_no_such_relation"));
    EXPECT_EQ(multi.status, 1);
    // 42P01 is PostgreSQL's state for a table that does not exist.
    EXPECT_EQ(multi.err.rfind("rowvane: 42P01: ERROR: ", 0), 0u) << multi.err;
    EXPECT_FALSE(Contains(multi.err, ";")) << multi.err;

    Result bad = run("-c " + Quote(noPwd + "Pwd=WrongSecret42") + " " + Quote("SELECT 1"));
    EXPECT_EQ(bad.status, 1);
    // The state depends on the driver: a failed connection or a refused login, whose states begin
    // with 28. What matters is checked next, that the wrong password is not repeated in the
    // message.
    EXPECT_TRUE(bad.err.rfind("rowvane: 08001: ", 0) == 0 || bad.err.rfind("rowvane: 28", 0) == 0) << bad.err;
    EXPECT_EQ(bad.err.find("WrongSecret42"), std::string::npos) << bad.err;
    Result badEnv = run("-c " + Quote(noPwd) + " " + Quote("SELECT 1"), "ROWVANE_PASSWORD=WrongSecret42");
    EXPECT_EQ(badEnv.status, 1);
    EXPECT_EQ(badEnv.err.find("WrongSecret42"), std::string::npos) << badEnv.err;
}

// MariaDB: its driver gets no streaming option of the PostgreSQL driver's,
// and output values come from a procedure's OUT parameter.
TEST(ToolRun, MariaDbTypedParametersCallAndPasswordNeverShown)
{
    REQUIRE_MARIADB();
    testdb::TempSqlite db;
    const std::string dir = db.Path().substr(0, db.Path().rfind('/'));
    auto Run = [&](const std::string& args, const std::string& env = "") { return RunToolIn(dir, args, env); };
    const std::string conn = testdb::MariaConnect();
    std::string noPwd, secret;
    ASSERT_NO_FATAL_FAILURE(SplitPassword(conn, noPwd, secret));

    Result r = Run("-c " + Quote(noPwd) + " -p 41 -p abc " + Quote("SELECT ?L + 1, upper(?C), NULL"),
                   "ROWVANE_PASSWORD=" + Quote(secret));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "42\tABC\t\\N\n");

    Result made = Run("-c " + Quote(conn) + " " +
                      Quote("CREATE OR REPLACE PROCEDURE rowvane_tool_twice(IN x INTEGER, OUT y INTEGER) "
                            "SET y = x * 2"));
    ASSERT_EQ(made.status, 0) << made.err;
    // Here the input comes first and the OUT parameter second, and 0 is merely its starting value.
    // The result has one column, named after the parameter; the plain input marker is not printed.
    Result call = Run("-c " + Quote(conn) + " -H -p 21 -p 0 " + Quote("{call rowvane_tool_twice(?, ?L)}"));
    ASSERT_EQ(call.status, 0) << call.err;
    EXPECT_EQ(call.out, "y\n42\n") << "the one-row result of the OUT value";
    Run("-c " + Quote(conn) + " " + Quote("DROP PROCEDURE rowvane_tool_twice"));

    // A procedure's own result sets, then its OUT value; the script's next
    // statement runs on the same connection.
    made = Run("-c " + Quote(conn) + " " +
               Quote("CREATE OR REPLACE PROCEDURE rowvane_tool_sel(OUT r INTEGER) BEGIN SELECT 7 AS a; "
                     "SELECT 8 AS b; SET r = 42; END"));
    ASSERT_EQ(made.status, 0) << made.err;
    std::ofstream(dir + "/calls.sql") << "{call rowvane_tool_sel(?L)};\nSELECT 'next' AS c;\n";
    call = Run("-c " + Quote(conn) + " -H -p 0 -f calls.sql");
    ASSERT_EQ(call.status, 0) << call.err;
    // An empty line separates the sets of one statement, here the two queries and the OUT value.
    // There is none between 42 and c, where the script's next statement begins.
    EXPECT_EQ(call.out, "a\n7\n\nb\n8\n\nr\n42\nc\nnext\n");
    Run("-c " + Quote(conn) + " " + Quote("DROP PROCEDURE rowvane_tool_sel"));

    Result bad = Run("-c " + Quote(noPwd + "Pwd=WrongSecret42") + " " + Quote("SELECT 1"));
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err.rfind("rowvane: 28000: ", 0), 0u) << bad.err;
    EXPECT_EQ(bad.err.find("WrongSecret42"), std::string::npos) << bad.err;
    EXPECT_EQ(r.err.find(secret), std::string::npos) << r.err;
}

// MariaDB's FLOAT columns print as stored with the default block fetch, as
// with one row per fetch and as its client prints them (values of six
// digits or fewer, which it prints whole).
TEST(ToolRun, MariaDbSingleValuesPrintAsStored)
{
    REQUIRE_MARIADB();
    testdb::TempSqlite db;
    const std::string dir = db.Path().substr(0, db.Path().rfind('/'));
    const std::string conn = testdb::MariaConnect();
    auto Run = [&](const std::string& args) { return RunToolIn(dir, "-c " + Quote(conn) + " " + args); };
    // The process id keeps two test runs on one server from using the same table.
    const std::string t = "tool_single_" + std::to_string(getpid());
    std::string rows;
    const char* values[] = {"1.5", "-2.25", "0.1", "123456", "0.000125", "-7", "0", "NULL", "65504"};
    // The second column runs four places ahead of the first in the list of nine, so each value
    // meets both columns and the NULL never falls on both at once: it is in f for k = 7 and in g
    // for k = 3.
    for (int k = 0; k < 60; ++k)
        rows += std::string(k ? ", (" : "(") + std::to_string(k) + ", " + values[k % 9] + ", " + values[(k + 4) % 9] + ")";
    Run(Quote("DROP TABLE IF EXISTS " + t));
    Result made = Run(Quote("CREATE TABLE " + t + " (k INTEGER, f FLOAT, g FLOAT)"));
    ASSERT_EQ(made.status, 0) << made.err;
    Result filled = Run(Quote("INSERT INTO " + t + " VALUES " + rows));
    ASSERT_EQ(filled.status, 0) << filled.err;
    const std::string select = "SELECT k, f, g FROM " + t + " ORDER BY k";
    std::string client;
    for (const std::string& row : testdb::ClientRows(conn, select))
        client += row + "\n";
    // Checks the reference itself before it is used. For k = 5 the list gives place 5, which is
    // -7, and place 9, which wraps round to 1.5. It also shows that NULL appears as the word,
    // which is why --null NULL is passed below.
    EXPECT_TRUE(Contains(client, "\n5\t-7\t1.5\n6\t0\t-2.25\n7\tNULL\t0.1\n")) << client.substr(0, 200);
    for (const char* blocks : {"", "--block-rows 1 "}) {
        Result r = Run(std::string(blocks) + "--format text --null NULL " + Quote(select));
        ASSERT_EQ(r.status, 0) << blocks << r.err;
        EXPECT_EQ(r.out, client) << blocks;
    }
    Run(Quote("DROP TABLE " + t));
}

// MariaDB commits implicitly around a CREATE: --single-transaction says
// which statements stay, a syntax error commits nothing.
TEST(ToolRun, MariaDbSingleTransactionSaysWhatItCommitted)
{
    REQUIRE_MARIADB();
    testdb::TempSqlite db;
    const std::string dir = db.Path().substr(0, db.Path().rfind('/'));
    const std::string conn = "-c " + Quote(testdb::MariaConnect()) + " ";
    const std::string t = "tool_implicit_" + std::to_string(getpid());
    const std::string create = "CREATE TABLE " + t + " (a INT);\nINSERT INTO " + t + " VALUES (1);\n";
    // Each kept text continues the sentence "rolled back what ran after statement". The third
    // statement decides: a missing table commits nothing, so the INSERT is lost; a CREATE of an
    // existing table commits what came before it and then fails, so the row stays; an unclosed
    // parenthesis fails while parsing, before any commit.
    struct Case {
        std::string last;
        const char* kept;
        const char* rows;
    } cases[] = {
        {"INSERT INTO tool_no_such VALUES (2);\n",
         "1; statement 1 stays, committed by MariaDB with the CREATE of statement 1 (m.sql:1)\n", ""},
        {"CREATE TABLE " + t + " (b INT);\n",
         "2; statements 1 to 2 stay, committed by MariaDB before the CREATE of statement 3 (m.sql:3)\n", "1\n"},
        {"CREATE TABLE tool_never (b INT;\n",
         "1; statement 1 stays, committed by MariaDB with the CREATE of statement 1 (m.sql:1)\n", ""},
    };
    for (const Case& c : cases) {
        // The script begins with a plain CREATE TABLE, so a table left by the previous case would
        // make its first statement fail.
        RunToolIn(dir, conn + Quote("DROP TABLE IF EXISTS " + t));
        std::ofstream(dir + "/m.sql") << create << c.last;
        Result r = RunToolIn(dir, conn + "--single-transaction -f m.sql");
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Contains(r.err, std::string("rowvane: rolled back what ran after statement ") + c.kept))
            << c.last << r.err;
        EXPECT_EQ(RunToolIn(dir, conn + Quote("SELECT a FROM " + t)).out, c.rows) << c.last;
    }
    RunToolIn(dir, conn + Quote("DROP TABLE IF EXISTS " + t));
}

// The server options build the connection on each server: the password
// from ROWVANE_PASSWORD, or typed at the prompt on a terminal (asked for
// after the server wanted one, or first with -W), never echoed; a value
// holding ';' or '}' reaches MariaDB whole and is refused for PostgreSQL,
// whose driver would keep the braces; a DSN by name.
TEST(ToolRun, ServerOptionsConnectWithThePasswordKeptOffTheCommandLine)
{
    testdb::TempSqlite db;
    const std::string dir = db.Path().substr(0, db.Path().rfind('/'));
    struct Engine {
        const char* driver;
        std::string conn;
        const char* whoAmI;
    } engines[] = {{"pg", testdb::PgConnect(), "SELECT current_user"},
                   {"mariadb", testdb::MariaConnect(), "SELECT substring_index(current_user(), '@', 1)"}};
    int ran = 0;
    for (const Engine& e : engines) {
        if (e.conn.empty())
            continue;
        ++ran;
        auto value = [&](const char* key) {
            // The ';' put in front lets the first key match like the others and keeps a key from
            // matching the end of a longer one. It also shifts positions by one, so the place of
            // the ';' found is the place of the key in the string itself. A value without a ';'
            // after it runs to the end.
            const size_t at = (";" + e.conn).find(std::string(";") + key + "=");
            const size_t from = at + std::strlen(key) + 1;
            return e.conn.substr(from, e.conn.find(';', from) - from);
        };
        const std::string secret = value("Pwd");
        const std::string server = std::string("--driver ") + e.driver + " -h " + Quote(value("Server")) +
                                   " --port " + Quote(value("Port")) + " -U " + Quote(value("Uid")) + " ";
        const std::string database = "-d " + Quote(value("Database")) + " ";
        Result r = RunToolIn(dir, server + database + Quote(e.whoAmI), "ROWVANE_PASSWORD=" + Quote(secret));
        EXPECT_EQ(r.status, 0) << e.driver << r.err;
        EXPECT_EQ(r.out, value("Uid") + "\n") << e.driver;

        // Without -W the tool asks after the server has wanted a password, with it beforehand. The
        // environment holds none in either case, so the typed one is what connects.
        for (const char* ask : {"", "-W "}) {
            std::string screen;
            Result typed = RunOnTerminal(dir, std::string(ROWVANE_TOOL) + " " + ask + server + database +
                                                  Quote("SELECT 'typed'"), screen, "Password: ", secret);
            EXPECT_EQ(typed.status, 0) << e.driver << ask << screen;
            EXPECT_EQ(typed.out, "typed\n") << e.driver << ask;
            EXPECT_TRUE(Contains(screen, "Password: ")) << screen;
            // The screen includes anything the terminal echoed, so this fails if echo was still on
            // while the password was typed.
            EXPECT_FALSE(Contains(screen, secret)) << screen;
        }
        Result noTerminal = RunToolIn(dir, server + database + Quote("SELECT 1"));
        EXPECT_EQ(noTerminal.status, 1) << "no prompt without a terminal";
        EXPECT_FALSE(Contains(noTerminal.err, "Password:")) << noTerminal.err;

        Result odd = RunToolIn(dir, server + "-d " + Quote("no;such}db") + " " + Quote("SELECT 1"),
                               "ROWVANE_PASSWORD=" + Quote(secret));
        // For PostgreSQL the name is refused by the tool itself, with status 2. For MariaDB it
        // reaches the server, whose error repeats it in full, and that shows that it was not cut
        // at the ';'.
        if (std::string(e.driver) == "pg") {
            EXPECT_EQ(odd.status, 2) << odd.err;
            EXPECT_TRUE(Contains(odd.err, "--database: the PostgreSQL driver cannot take")) << odd.err;
        } else {
            EXPECT_EQ(odd.status, 1) << odd.err;
            EXPECT_TRUE(Contains(odd.err, "'no;such}db'")) << odd.err;
        }
    }
    if (!testdb::PgConnect().empty()) {
        const std::string conn = testdb::PgConnect();
        auto value = [&](const char* key) {
            const size_t at = (";" + conn).find(std::string(";") + key + "=");
            const size_t from = at + std::strlen(key) + 1;
            return conn.substr(from, conn.find(';', from) - from);
        };
        // The data source has no user and no password: -U and ROWVANE_PASSWORD have to add them to
        // what the name stands for.
        std::ofstream(dir + "/odbc.ini") << "[tool_dsn]\nDriver=PostgreSQL ANSI\nServername=" << value("Server")
                                         << "\nPort=" << value("Port") << "\nDatabase=" << value("Database") << "\n";
        Result dsn = RunToolIn(dir, "--dsn tool_dsn -U " + Quote(value("Uid")) + " " + Quote("SELECT 'by name'"),
                               "ODBCINI=" + Quote(dir + "/odbc.ini") + " ROWVANE_PASSWORD=" + Quote(value("Pwd")));
        EXPECT_EQ(dsn.status, 0) << dsn.err;
        EXPECT_EQ(dsn.out, "by name\n");
    }
    // The test counts as skipped only when no server was tried; with one of the two it has checked
    // something.
    if (!ran)
        GTEST_SKIP() << "neither ROWVANE_TEST_PG nor ROWVANE_TEST_MARIADB set";
}

// The value of `key` in a connection string ("Port" in "...;Port=3306;...").
std::string ConnectValue(const std::string& conn, const std::string& key)
{
    // Searching with a ';' in front matches whole keys, including the first. For ";Port=" in
    // "Server=h;Port=5" the match is at 9, which is also where Port begins in conn, so the value
    // starts at 9 + 4 + 1 = 14. A missing key gives an empty text.
    const size_t at = (";" + conn).find(";" + key + "=");
    if (at == std::string::npos)
        return "";
    const size_t from = at + key.size() + 1;
    return conn.substr(from, conn.find(';', from) - from);
}

// A MariaDB script splits and reads as MariaDB's own client reads it:
// backslash escapes, "..." literals, # comments, a ';' at a line's end
// inside a literal, a '?' inside a literal (no parameter).
TEST(ToolRun, MariaDbScriptReadsAsItsClientReadsIt)
{
    REQUIRE_MARIADB();
    testdb::TempSqlite db;
    const std::string dir = db.Path().substr(0, db.Path().rfind('/'));
    const std::string conn = testdb::MariaConnect();
    // The first literal contains an escaped quote, then a ';' at the end of a line, then ?L on the
    // next. If the splitter misread any of these, the statement would be cut or a -p value asked
    // for, and none is given. The script drops its table at the end, so it can be run a second
    // time below.
    std::ofstream(dir + "/lex.sql") << "CREATE OR REPLACE TABLE rowvane_tool_lex (id INT, s VARCHAR(40));\n"
                                       "INSERT INTO rowvane_tool_lex VALUES (1, 'it\\'s;\n"
                                       "one ?L statement');\n"
                                       "# a comment; not a statement\n"
                                       "INSERT INTO rowvane_tool_lex VALUES (2, \"q\\\";?C\"); # a comment;\n"
                                       "SELECT id, s FROM rowvane_tool_lex ORDER BY id;\n"
                                       "DROP TABLE rowvane_tool_lex;\n";
    Result r = RunToolIn(dir, "-c " + Quote(conn) + " -f lex.sql");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1\tit's;\\none ?L statement\n2\tq\";?C\n");

    // The client runs the same file. -N leaves out the header and -B gives tab-separated lines
    // with a newline written as \n, the form the tool uses. Errors go into the same file, so that
    // a failure can be shown.
    const std::string client = "cd " + Quote(dir) + " && MYSQL_PWD=" + Quote(ConnectValue(conn, "Pwd")) +
                               " mariadb -N -B -h " + Quote(ConnectValue(conn, "Server")) + " -P " +
                               Quote(ConnectValue(conn, "Port")) + " -u " + Quote(ConnectValue(conn, "Uid")) + " " +
                               Quote(ConnectValue(conn, "Database")) + " <lex.sql >client.txt 2>&1";
    const int rc = std::system(client.c_str());
    ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << Slurp(dir + "/client.txt");
    EXPECT_EQ(r.out, Slurp(dir + "/client.txt"));
}

}  // namespace
