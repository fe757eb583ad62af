// The tool at a terminal: run under a pseudo-terminal as a person runs it,
// at its prompt and with SQL given.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/Interactive.h"
#include "cli/Options.h"
#include "support/Databases.h"
#include "support/Text.h"
#include "tool/ToolExec.h"

namespace {

using testdb::Slurp;

// The tool on a pseudo-terminal in `dir` (HOME there too, TERM=dumb, no
// connection from the caller's environment), its standard output the
// terminal or the file `stdoutFile` of dir; the terminal passes line
// breaks through as they are. Waits end when the text shows, or fail when
// the tool ends first or nothing comes for a minute (so a hang fails the
// test instead of stalling the suite).
class Terminal {
public:
    Terminal(const std::string& dir, const std::vector<std::string>& args, const std::string& stdoutFile = "")
    {
        struct winsize size = {24, 80, 0, 0};
        m_pid = forkpty(&m_fd, nullptr, nullptr, &size);
        if (m_pid == 0)
            Exec(dir, args, stdoutFile);
    }
    ~Terminal()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_fd >= 0)
            close(m_fd);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void Type(const std::string& keys) { ASSERT_EQ(write(m_fd, keys.data(), keys.size()), ssize_t(keys.size())); }
    // Types a control key such as ^D once the line editor has the terminal
    // in raw mode: typed while the terminal is still canonical (between
    // two lines), the kernel keeps ^D as an end-of-file mark that the
    // switch to raw mode turns into a NUL byte, and the key is lost.
    void TypeKey(const std::string& keys)
    {
        struct termios mode;
        for (int i = 0; i < 5000 && tcgetattr(m_fd, &mode) == 0 && (mode.c_lflag & ICANON); ++i)
            usleep(1000);
        Type(keys);
    }

    // Reads until `text` shows past the end of the last wait; the output
    // from there to the end of `text`, without CRs, or "" on failure.
    std::string WaitFor(const std::string& text)
    {
        for (;;) {
            const size_t at = m_output.find(text, m_seen);
            if (at != std::string::npos) {
                std::string part = m_output.substr(m_seen, at + text.size() - m_seen);
                m_seen = at + text.size();
                return part;
            }
            if (!ReadSome()) {
                ADD_FAILURE() << "no \"" << text << "\" in:\n" << m_output.substr(m_seen);
                return "";
            }
        }
    }
    // Reads to the end of the output and gives the exit status, or -1
    // when the tool has not ended a minute after its output stopped.
    int Finish()
    {
        while (ReadSome()) {
        }
        int status = 0;
        for (int i = 0; waitpid(m_pid, &status, WNOHANG) == 0; ++i) {
            if (i == 60000) {
                ADD_FAILURE() << "the tool did not end:\n" << m_output.substr(m_seen);
                return -1;
            }
            usleep(1000);
        }
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Everything the tool wrote, without CRs.
    const std::string& Output() const { return m_output; }

private:
    [[noreturn]] static void Exec(const std::string& dir, const std::vector<std::string>& args,
                                  const std::string& stdoutFile)
    {
        struct termios mode;
        tcgetattr(STDIN_FILENO, &mode);
        mode.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
        tcsetattr(STDIN_FILENO, TCSANOW, &mode);
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        if (!stdoutFile.empty()) {
            const int fd = open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0)
                _exit(127);
            close(fd);
        }
        setenv("HOME", dir.c_str(), 1);
        setenv("TERM", "dumb", 1);
        ExecTool(args);
    }

    bool ReadSome()
    {
        struct pollfd p = {m_fd, POLLIN, 0};
        if (poll(&p, 1, 60000) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        for (ssize_t i = 0; i < n; ++i)
            if (buffer[i] != '\r')
                m_output += buffer[i];
        return true;
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    std::string m_output;
    size_t m_seen = 0;
};

const char kPrompt[] = "rowvane> ";
const char kMore[] = "    ...> ";

class Prompt : public testing::Test {
protected:
    std::string Dir() const { return m_db.Path().substr(0, m_db.Path().rfind('/')); }
    // Types `line` and Enter, and waits for the next prompt: the output in between.
    std::string Line(Terminal& t, const std::string& line, const char* prompt = kPrompt)
    {
        t.Type(line + "\r");
        return t.WaitFor(prompt);
    }

    testdb::TempSqlite m_db;
};

TEST_F(Prompt, StatementsAcrossLinesErrorsAndCommands)
{
    Terminal t(Dir(), {"--db", "t.db"});
    EXPECT_NE(t.WaitFor(kPrompt), "");
    Line(t, "CREATE TABLE t (id INTEGER, name TEXT);");
    EXPECT_NE(Line(t, "INSERT INTO t VALUES (1, 'one'),", kMore), "");
    EXPECT_NE(Line(t, "  (2, NULL);").find("INSERT 2\n"), std::string::npos);
    EXPECT_NE(Line(t, "SELECT * FROM t ORDER BY id;")
                  .find(" id |  name\n----+--------\n  1 | one\n  2 | <NULL>\n(2 rows)\n"),
              std::string::npos)
        << t.Output();

    // An error is reported and the prompt goes on; so do the tool's own refusals.
    std::string failed = Line(t, "SELECT * FROM no_such;");
    EXPECT_NE(failed.find("rowvane: "), std::string::npos) << failed;
    EXPECT_NE(failed.find("no_such"), std::string::npos) << failed;
    EXPECT_NE(Line(t, "SELECT ?L;").find("parameter markers"), std::string::npos);
    EXPECT_NE(Line(t, ".tables").find("start with a backslash"), std::string::npos);
    EXPECT_NE(Line(t, "\\bogus").find("unknown command \\bogus"), std::string::npos);
    EXPECT_NE(Line(t, "SELECT count(*) AS n FROM t;").find("(1 row)"), std::string::npos);

    // The catalog: list tables, describe one; a missing one is reported.
    EXPECT_NE(Line(t, "\\dt").find(" t    | TABLE\n(1 row)"), std::string::npos) << t.Output();
    EXPECT_NE(Line(t, "\\d").find(" t    | TABLE\n(1 row)"), std::string::npos) << t.Output();
    EXPECT_NE(Line(t, "\\dt x%").find("(0 rows)"), std::string::npos) << t.Output();
    const std::string columns = Line(t, "\\d t");
    EXPECT_NE(columns.find(" column |  type   |"), std::string::npos) << columns;
    EXPECT_NE(columns.find(" id     | INTEGER |"), std::string::npos) << columns;
    EXPECT_NE(columns.find(" name   | TEXT    |"), std::string::npos) << columns;
    EXPECT_NE(Line(t, "\\d no_such").find("rowvane: 42S02: no table named no_such"), std::string::npos);

    // Ctrl-C drops the lines typed so far; a ';' in a comment ends nothing.
    Line(t, "SELECT 'dropped' AS d, -- not the end;", kMore);
    Line(t, "/* nor this; */", kMore);
    t.Type("\x03");
    t.WaitFor(kPrompt);
    std::string kept = Line(t, "SELECT 'kept' AS k;");
    EXPECT_NE(kept.find(" kept\n(1 row)"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("rowvane: "), std::string::npos) << kept;

    // Nor does one inside a literal.
    Line(t, "SELECT 'a;", kMore);
    EXPECT_NE(Line(t, "b' AS v;").find(" a;\\nb\n(1 row)"), std::string::npos) << t.Output();

    // Editing: Ctrl-A goes to the start of the line; Ctrl-P brings the last
    // statement back. The line is drawn anew as it changes, prompt and all.
    t.Type("40 + 2 AS answer;\x01SELECT \r");
    EXPECT_NE(t.WaitFor(" 42\n(1 row)\n"), "");
    t.Type("\x10\r");
    EXPECT_NE(t.WaitFor(" 42\n(1 row)\n"), "");
    t.WaitFor(kPrompt);

    EXPECT_NE(Line(t, "\\timing").find("Timing is on."), std::string::npos);
    EXPECT_NE(Line(t, "SELECT 1 AS one;").find("Time: "), std::string::npos);
    EXPECT_NE(Line(t, "\\timing off").find("Timing is off."), std::string::npos);
    EXPECT_EQ(Line(t, "SELECT 1 AS one;").find("Time: "), std::string::npos);
    EXPECT_NE(Line(t, "\\?").find("\\q"), std::string::npos);
    t.Type("\\q\r");
    EXPECT_EQ(t.Finish(), 0) << t.Output();
}

// The history outlives the session, readable by its owner only.
TEST_F(Prompt, HistoryIsKeptForTheNextSession)
{
    {
        Terminal t(Dir(), {"--db", "t.db"});
        t.WaitFor(kPrompt);
        Line(t, "SELECT 'from before'", kMore);
        Line(t, " AS h;");
        t.TypeKey("\x04");
        EXPECT_EQ(t.Finish(), 0);
    }
    struct stat st;
    ASSERT_EQ(stat((Dir() + "/.rowvane_history").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    Terminal t(Dir(), {"--db", "t.db"});
    t.WaitFor(kPrompt);
    t.Type("\x10\r");
    EXPECT_NE(t.WaitFor(" from before\n(1 row)\n"), "");
    t.Type("\\q\r");
    EXPECT_EQ(t.Finish(), 0);
}

// Rows go to -o FILE in tsv, as in the batch mode, while the prompt stays on the terminal.
TEST_F(Prompt, OutputFileKeepsTheBatchBytes)
{
    Terminal t(Dir(), {"--db", "t.db", "-o", "rows.tsv"});
    t.WaitFor(kPrompt);
    Line(t, "SELECT 1 AS a, NULL AS b, 'x' || char(9) || 'y' AS c;");
    t.Type("\\q\r");
    EXPECT_EQ(t.Finish(), 0);
    EXPECT_EQ(Slurp(Dir() + "/rows.tsv"), "1\t\\N\tx\\ty\n");
}

// Rows sent to a file from the prompt keep the batch bytes; the prompt and
// what the session says of itself go to the terminal on standard error.
TEST_F(Prompt, OutputRedirectedHoldsOnlyTheRows)
{
    Terminal t(Dir(), {"--db", "t.db"}, "rows.tsv");
    t.WaitFor(kPrompt);
    Line(t, "\\timing");
    Line(t, "SELECT 1 AS a, NULL AS b;");
    t.TypeKey("\x04");
    EXPECT_EQ(t.Finish(), 0);
    EXPECT_NE(t.Output().find("Timing is on."), std::string::npos) << t.Output();
    EXPECT_EQ(Slurp(Dir() + "/rows.tsv"), "1\t\\N\n");
}

// MariaDB reads a backslash in a literal as an escape: the ';' after \' is
// inside the literal, and the statement goes on.
TEST_F(Prompt, StatementEndsAsTheEngineReadsTheText)
{
    REQUIRE_MARIADB();
    Terminal t(Dir(), {"-c", testdb::MariaConnect()});
    t.WaitFor(kPrompt);
    Line(t, "SELECT 'it\\'s;", kMore);
    EXPECT_NE(Line(t, "' AS v;").find(" it's;\\n\n(1 row)"), std::string::npos) << t.Output();
    t.Type("\\q\r");
    EXPECT_EQ(t.Finish(), 0);
}

// With SQL given, rows for a terminal are a table, and the formats of the
// batch mode keep their bytes when asked for or sent to a file.
TEST_F(Prompt, RowsOnATerminalAreATableUnlessAFormatOrFileIsGiven)
{
    const std::string sql = "SELECT 1 AS a, NULL AS b, 'x\ty' AS c";
    struct Case {
        std::vector<std::string> options;
        const char* shown;
    } cases[] = {
        {{}, " a |   b    |  c\n---+--------+------\n 1 | <NULL> | x\\ty\n(1 row)\n"},
        {{"--format", "tsv"}, "1\t\\N\tx\\ty\n"},
        {{"--format", "csv", "-H"}, "a,b,c\n1,,x\ty\n"},
        {{"--format", "text"}, "1\t<NULL>\tx\ty\n"},
        {{"--null", "-"}, " a | b |  c\n---+---+------\n 1 | - | x\\ty\n(1 row)\n"},
        {{"-o", "rows.tsv"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--db", "t.db"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(sql);
        Terminal t(Dir(), args);
        EXPECT_EQ(t.Finish(), 0);
        EXPECT_EQ(t.Output(), c.shown);
    }
    EXPECT_EQ(Slurp(Dir() + "/rows.tsv"), "1\t\\N\tx\\ty\n");
}

TEST(PromptOptions, TerminalsChooseTheTableAndThePrompt)
{
    auto parse = [](std::vector<const char*> args, cli::Terminals terminals) {
        args.insert(args.begin(), "rowvane");
        return cli::ParseOptions(static_cast<int>(args.size()), const_cast<char**>(args.data()), terminals);
    };
    const cli::Terminals both{true, true}, none{};
    EXPECT_EQ(parse({"SELECT 1"}, both).format, cli::Format::Table);
    EXPECT_EQ(parse({"SELECT 1"}, both).null, "<NULL>");
    EXPECT_EQ(parse({"SELECT 1"}, none).format, cli::Format::Tsv);
    EXPECT_EQ(parse({"-o", "f", "SELECT 1"}, both).format, cli::Format::Tsv);
    EXPECT_EQ(parse({"--format", "tsv", "SELECT 1"}, both).format, cli::Format::Tsv);
    EXPECT_EQ(parse({"--format", "table", "SELECT 1"}, none).format, cli::Format::Table);
    EXPECT_EQ(parse({"--import", "f.tsv", "INSERT INTO t VALUES (?L)"}, both).format, cli::Format::Tsv);

    EXPECT_TRUE(parse({}, both).interactive);
    EXPECT_TRUE(parse({"--continue-on-error"}, both).interactive);
    EXPECT_FALSE(parse({"SELECT 1"}, both).interactive);
    EXPECT_FALSE(parse({"-f", "s.sql"}, both).interactive);
    for (std::vector<const char*> bad : {std::vector<const char*>{}, {"-p", "1"}, {"--single-transaction"},
                                         {"--import", "f.tsv"}, {"--format", "table", "--import", "f.tsv", "I ?"}})
        EXPECT_THROW(parse(bad, bad.empty() ? none : both), cli::UsageError) << (bad.empty() ? "(none)" : bad[0]);
}

TEST(PromptLines, EndsStatementAtASemicolonEndingTheLastLine)
{
    constexpr Rowvane::ESqlDialect kMaria = Rowvane::ESqlDialect::mariadb;
    struct Case {
        const char* text;
        bool ends;
        Rowvane::ESqlDialect dialect = Rowvane::ESqlDialect::common;
    } cases[] = {
        {"SELECT 1;\n", true},
        {"SELECT 1 ;  \n", true},
        {"SELECT 1\n", false},
        {"SELECT 1; -- done\n", true},
        {"SELECT 1; /* done */\n", true},
        {"SELECT 1; /* not\n", false},
        {"SELECT 1; SELECT 2\n", false},
        {"SELECT 1; SELECT 2;\n", true},
        {"SELECT 'a;\n", false},
        {"SELECT 'a;\nb';\n", true},
        {"-- only;\n", false},
        {"SELECT \"a;\n", false},
        {"DO $$ BEGIN PERFORM 1;\n", false},
        {"DO $$ BEGIN PERFORM 1; END $$;\n", true},
        {"DO $f$ BEGIN PERFORM 1;\nEND $f$;\n", true},
        {"SELECT $1, a$b$;\n", true},
        {"SELECT 'it\\';\n", true},
        {"SELECT 'it\\';\n", false, kMaria},
        {"SELECT 1; # done\n", true, kMaria},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cli::EndsStatement(c.text, c.dialect), c.ends) << c.text;
}

}  // namespace
