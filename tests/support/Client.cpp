/*
 * Reads a query's rows through a database's command-line client. The connection string is searched
 * for its driver, which picks the client, and for the values that become the client's arguments.
 * The client runs as a child process whose standard output comes back through a pipe, and that
 * text is then cut at newlines into rows. No state is kept between calls.
 */
#include "support/Client.h"

#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

extern char** environ;

namespace testdb {

namespace {

// The value of the Key= pair of a connection string, "" when there is none.
std::string Field(const std::string& connect, const std::string& key)
{
    size_t at = 0;
    while (at < connect.size()) {
        const size_t end = std::min(connect.find(';', at), connect.size());
        const std::string pair = connect.substr(at, end - at);
        const size_t eq = pair.find('=');
        // The position of '=' must equal the key's length, so only a whole name matches, in either
        // case: for Port, "port=5432" gives "5432", while "Portal=1" has its '=' at 6 and is
        // passed over.
        if (eq != std::string::npos && strncasecmp(pair.c_str(), key.c_str(), key.size()) == 0 && eq == key.size())
            return pair.substr(eq + 1);
        at = end + 1;
    }
    return "";
}

bool Names(const std::string& connect, const char* driver)
{
    return Field(connect, "Driver").find(driver) != std::string::npos;
}

// Runs argv with the extra environment variable first (none when empty); its output.
std::string Output(const std::vector<std::string>& argv, const std::string& extraEnv)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    // Placed ahead of the inherited variables, so a lookup from the front finds it before one of
    // the same name.
    if (!extraEnv.empty())
        env.push_back(const_cast<char*>(extraEnv.c_str()));
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    env.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return "";
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before reading: while it is open, read never reports
    // the end of the output.
    close(fds[1]);
    std::string out;
    char chunk[65536];
    // Reads to the end before waitpid, since a child blocked on a full pipe would never exit.
    for (ssize_t n; rc == 0 && (n = read(fds[0], chunk, sizeof chunk)) > 0;)
        out.append(chunk, static_cast<size_t>(n));
    close(fds[0]);
    int status = -1;
    if (rc == 0)
        waitpid(pid, &status, 0);
    EXPECT_TRUE(rc == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << argv[0] << " failed on " << argv.back();
    return out;
}

}  // namespace

std::vector<std::string> ClientRows(const std::string& connect, const std::string& sql)
{
    std::string out;
    if (Names(connect, "PostgreSQL")) {
        out = Output({"psql", "-X", "-A", "-t", "-q", "-v", "ON_ERROR_STOP=1", "-F", "\t", "-h", Field(connect, "Server"),
                      "-p", Field(connect, "Port"), "-U", Field(connect, "Uid"), "-d", Field(connect, "Database"),
                      "-c", sql},
                     "PGPASSWORD=" + Field(connect, "Pwd"));
    } else if (Names(connect, "MariaDB")) {
        out = Output({"mariadb", "--batch", "--raw", "--default-character-set=utf8mb4", "--skip-column-names", "-h", Field(connect, "Server"), "-P",
                      Field(connect, "Port"), "-u", Field(connect, "Uid"), "-D", Field(connect, "Database"), "-e",
                      sql},
                     "MYSQL_PWD=" + Field(connect, "Pwd"));
    } else {
        out = Output({"sqlite3", "-batch", "-separator", "\t", "-nullvalue", "", Field(connect, "Database"), sql}, "");
    }
    std::vector<std::string> rows;
    // A final newline adds no row, but an empty line gives an empty one: "a\n\n" becomes "a" and
    // "". A value that holds a newline spans several rows.
    for (size_t at = 0; at < out.size();) {
        const size_t end = std::min(out.find('\n', at), out.size());
        rows.push_back(out.substr(at, end - at));
        at = end + 1;
    }
    return rows;
}

std::string ClientNull(const std::string& connect) { return Names(connect, "MariaDB") ? "NULL" : ""; }

}  // namespace testdb
