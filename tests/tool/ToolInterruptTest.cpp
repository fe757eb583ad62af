// The rowvane tool's --timeout and Ctrl-C, run as a user runs it: a
// subprocess on real databases, interrupted by SIGINT.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <rowvane/Rowvane.h>

#include "support/Databases.h"
#include "support/Text.h"
#include "tool/ToolExec.h"

namespace {

using testdb::Slurp;
using testdb::Contains;

// The tool started in the background in dir, its output in dir/out.txt and
// dir/err.txt, its environment without a connection of the caller's.
class Spawned {
public:
    Spawned(const std::string& dir, const std::vector<std::string>& args) : m_dir(dir)
    {
        m_pid = fork();
        if (m_pid != 0)
            return;
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        dup2(open("/dev/null", O_RDONLY), 0);
        dup2(open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        dup2(open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        signal(SIGINT, SIG_DFL);
        ExecTool(args);
    }
    ~Spawned()
    {
        if (m_pid > 0 && !m_bWaited) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    void Interrupt() { kill(m_pid, SIGINT); }
    // The exit status; -1 when a signal ended it.
    int Wait()
    {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_bWaited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The processor time it has used so far.
    double CpuSeconds() const
    {
        std::istringstream stat(Slurp("/proc/" + std::to_string(m_pid) + "/stat"));
        std::string field;
        unsigned long long ticks = 0;
        for (int i = 1; i <= 15 && stat >> field; ++i)
            if (i >= 14)
                ticks += std::stoull(field);
        return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    std::string Out() const { return Slurp(m_dir + "/out.txt"); }
    std::string Err() const { return Slurp(m_dir + "/err.txt"); }

private:
    std::string m_dir;
    pid_t m_pid = -1;
    bool m_bWaited = false;
};

// Polls until ready() holds, for at most a minute.
template <class Fn>
bool WaitFor(Fn ready)
{
    for (int i = 0; i < 3000; ++i) {
        if (ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The first column of the first row of sql, as text.
std::string Scalar(CDatabase& db, const std::string& sql)
{
    Rowvane::CRowvane rs(&db);
    rs.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly);
    return static_cast<const char*>(rs.Field(0));
}

struct Server {
    std::string connect;
    const char* sleep;    // a statement that runs for half a minute
    const char* running;  // counts the sessions running it
    const char* state;    // the state of a stopped statement
};

std::vector<Server> Servers()
{
    std::vector<Server> servers;
    if (!testdb::PgConnect().empty())
        servers.push_back({testdb::PgConnect(), "SELECT pg_sleep(30)",
                           "SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND query LIKE "
                           "'%SELECT pg_sleep(30)%' AND pid <> pg_backend_pid()",
                           "57014"});
    if (!testdb::MariaConnect().empty())
        servers.push_back({testdb::MariaConnect(), "SELECT SLEEP(30)",
                           "SELECT count(*) FROM information_schema.PROCESSLIST WHERE INFO = 'SELECT SLEEP(30)'",
                           "70100"});
    return servers;
}

const char kLongCount[] = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 300000000) "
                          "SELECT count(*) FROM c";

class ToolInterrupt : public testing::Test {
protected:
    std::string Dir() const { return m_db.Path().substr(0, m_db.Path().rfind('/')); }
    testdb::TempSqlite m_db;
};

}  // namespace

TEST_F(ToolInterrupt, TimeoutStopsTheStatementWithTheDriversState)
{
    REQUIRE_PG();
    REQUIRE_MARIADB();
    std::vector<std::pair<std::vector<std::string>, std::string>> cases;
    for (const Server& s : Servers())
        cases.push_back({{"--timeout", "1", "-c", s.connect, s.sleep}, std::string(s.state) + ": "});
    cases.push_back({{"--timeout=1", "--db", "t.db", kLongCount}, "S1000: interrupted"});
    for (const auto& [args, state] : cases) {
        SCOPED_TRACE(args.back());
        Spawned tool(Dir(), args);
        EXPECT_EQ(tool.Wait(), 1);
        const std::string err = tool.Err();
        EXPECT_EQ(err.rfind("rowvane: " + state, 0), 0u) << err;
        EXPECT_TRUE(Contains(err, "query timeout of 1 s: " + args.back() + "\n")) << err;
    }
}

// The statement running is cancelled on the server before the tool exits
// with 130; the rows written before are there, whole lines.
TEST_F(ToolInterrupt, CtrlCCancelsTheRunningStatementAndExitsWith130)
{
    REQUIRE_PG();
    REQUIRE_MARIADB();
    for (const Server& s : Servers()) {
        SCOPED_TRACE(s.sleep);
        std::ofstream(Dir() + "/script.sql") << "SELECT 'before';\n" << s.sleep << ";\nSELECT 'after';\n";
        CDatabase watcher;
        watcher.OpenEx(s.connect.c_str());
        Spawned tool(Dir(), {"-c", s.connect, "-f", "script.sql"});
        ASSERT_TRUE(WaitFor([&] { return Scalar(watcher, s.running) == "1"; }));
        tool.Interrupt();
        EXPECT_EQ(tool.Wait(), 130);
        EXPECT_EQ(tool.Out(), "before\n");
        const std::string err = tool.Err();
        EXPECT_TRUE(Contains(err, std::string(": statement 2: ") + s.state + ": ")) << err;
        EXPECT_TRUE(Contains(err, std::string("The statement was cancelled: ") + s.sleep + "\n")) << err;
        EXPECT_TRUE(Contains(err, "rowvane: interrupted\n")) << err;
        EXPECT_EQ(Scalar(watcher, s.running), "0") << "the server still runs the statement";
    }
}

TEST_F(ToolInterrupt, CtrlCWhileRowsStreamKeepsWholeLines)
{
    Spawned tool(Dir(), {"--db", "t.db", "-o", "rows.tsv",
                         "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 300000000) "
                         "SELECT x, 'some text' FROM c"});
    ASSERT_TRUE(WaitFor([&] { return !Slurp(Dir() + "/rows.tsv").empty(); }));
    tool.Interrupt();
    EXPECT_EQ(tool.Wait(), 130);
    const std::string rows = Slurp(Dir() + "/rows.tsv");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), '\n');
    std::istringstream lines(rows);
    long n = 0;
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line, std::to_string(++n) + "\tsome text") << "line " << n;
    EXPECT_EQ(tool.Err(), "rowvane: interrupted\n");
}

TEST_F(ToolInterrupt, CtrlCStopsAQueryThatSqliteWorksOutAtItsFirstRow)
{
    Spawned tool(Dir(), {"--db", "t.db", kLongCount});
    // The count runs inside the first fetch: the tool is in it once it has
    // spent a fifth of a second of processor time.
    ASSERT_TRUE(WaitFor([&] { return tool.CpuSeconds() >= 0.2; }));
    tool.Interrupt();
    EXPECT_EQ(tool.Wait(), 130);
    const std::string err = tool.Err();
    EXPECT_EQ(err.rfind("rowvane: S1000: interrupted", 0), 0u) << err;
    EXPECT_TRUE(Contains(err, std::string("The statement was cancelled: ") + kLongCount + "\n")) << err;
    EXPECT_EQ(tool.Out(), "");
}
