/*
 * Helper code through which the cluster tests start child processes and query databases. RunScript
 * and RunTool follow one path: make a RunDir, write the input file, let Spawn run the program on
 * the folder's files, and read the output back before the folder is removed. Try turns a thrown
 * CDBException into an Outcome, while Scalar and Count open a recordset for one query and return
 * its first field.
 */
#include "Cluster.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include <rowvane/Rowvane.h>

extern char** environ;

using Rowvane::CRowvane;

namespace cluster {

namespace {

using testdb::Slurp;

// The connection string without its Pwd= pair, and the password it held.
void SplitPassword(const std::string& connect, std::string& rest, std::string& secret)
{
    rest.clear();
    secret.clear();
    std::istringstream pairs(connect);
    // For example "DSN=a;Pwd=b;;UID=c" gives rest "DSN=a;UID=c;" and secret "b": empty pieces are
    // dropped and each kept pair ends in a semicolon.
    for (std::string pair; std::getline(pairs, pair, ';');) {
        if (pair.rfind("Pwd=", 0) == 0)
            secret = pair.substr(4);
        else if (!pair.empty())
            rest += pair + ";";
    }
}

// Runs argv with extra environment entries first, standard input from
// inPath, output to outPath and errPath; its exit status, -1 when it did
// not run or exit.
int Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
          const std::string& inPath, const std::string& outPath, const std::string& errPath)
{
    std::vector<char*> args;
    // The pointers borrow the strings' own buffers, so argv and extraEnv must stay unchanged until
    // posix_spawn returns.
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    // A lookup that takes the first match finds these entries before an inherited one of the same
    // name.
    for (const std::string& e : extraEnv)
        env.push_back(const_cast<char*>(e.c_str()));
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so args[0] must be a path to the program. It returns an
    // error number, and pid counts only when that is 0.
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // A child ended by a signal also gives -1, since it has no exit status.
    if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// A folder of the call's own for the files of one run, removed at the end.
class RunDir {
public:
    RunDir()
    {
        // mkdtemp writes the final name over the X's, hence a writable array.
        char pattern[] = "/tmp/rowvane-cluster-run.XXXXXX";
        m_dir = mkdtemp(pattern) ? pattern : "";
    }
    ~RunDir()
    {
        // rmdir removes only an empty folder, so the files go first.
        for (const char* name : {"in", "out", "err"})
            std::remove(Path(name).c_str());
        rmdir(m_dir.c_str());
    }
    // A copy would remove the same folder a second time.
    RunDir(const RunDir&) = delete;
    RunDir& operator=(const RunDir&) = delete;
    bool Ok() const { return !m_dir.empty(); }
    std::string Path(const char* name) const { return m_dir + "/" + name; }

private:
    std::string m_dir;
};

}  // namespace

std::string Var(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string FirstUnset(std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (Var(name).empty())
            return name;
    return "";
}

bool RunScript(const char* scriptVar, const std::vector<std::string>& args)
{
    RunDir dir;
    if (!dir.Ok())
        return false;
    std::vector<std::string> argv{Var(scriptVar)};
    argv.insert(argv.end(), args.begin(), args.end());
    // Spawn opens the input without O_CREAT, so even an empty one must exist beforehand.
    std::ofstream(dir.Path("in")).close();
    const int status = Spawn(argv, {}, dir.Path("in"), dir.Path("out"), dir.Path("err"));
    std::cout << Slurp(dir.Path("out")) << Slurp(dir.Path("err"));
    return status == 0;
}

ToolResult RunTool(const std::string& connect, const std::vector<std::string>& args, const std::string& input)
{
    RunDir dir;
    if (!dir.Ok())
        return {-1, "", "no folder for the run"};
    std::string rest, secret;
    SplitPassword(connect, rest, secret);
    // The temporary stream closes at the end of this statement, which flushes the input before the
    // child reads it.
    std::ofstream(dir.Path("in"), std::ios::binary) << input;
    std::vector<std::string> argv{ROWVANE_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    const int status = Spawn(argv, {"ROWVANE_CONNECT=" + rest, "ROWVANE_PASSWORD=" + secret}, dir.Path("in"),
                             dir.Path("out"), dir.Path("err"));
    return {status, Slurp(dir.Path("out")), Slurp(dir.Path("err"))};
}

Outcome Try(const std::function<void()>& call)
{
    try {
        call();
    } catch (CDBException* e) {
        const std::string origin = static_cast<LPCTSTR>(e->m_strStateNativeOrigin);
        // "State:40001" yields "40001"; the question marks keep Failed() true when the origin has
        // no such prefix.
        Outcome outcome{origin.rfind("State:", 0) == 0 ? origin.substr(6, 5) : "?????",
                        static_cast<LPCTSTR>(e->m_strError)};
        e->Delete();
        return outcome;
    }
    return {};
}

std::string Scalar(CDatabase& db, const std::string& sql)
{
    CRowvane rs(&db, sql.c_str());
    if (rs.IsEOF())
        return "<no row>";
    // The text is copied into the returned string before rs is destroyed.
    return rs.Field(0).IsNull() ? "<NULL>" : static_cast<const char*>(rs.Field(0));
}

long Count(CDatabase& db, const std::string& table)
{
    // COUNT(*) without grouping yields one row even for an empty table, so no IsEOF check is
    // needed.
    CRowvane rs(&db, ("SELECT COUNT(*) FROM " + table).c_str());
    return static_cast<long>(rs.Field(0));
}

}  // namespace cluster
