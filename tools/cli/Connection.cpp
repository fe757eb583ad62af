#include "cli/Connection.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <platform/DBException.h>
#include <platform/DriverName.h>

#include "cli/Errors.h"

namespace cli {

namespace {

std::string Lower(std::string text)
{
    // The cast matters because tolower is undefined for negative values, which a plain char above
    // 127 can be.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trimmed(const std::string& text)
{
    size_t b = text.find_first_not_of(" \t");
    size_t e = text.find_last_not_of(" \t");
    // Blank text leaves b at npos, and substr would throw on it. For " UID " b is 1 and e is 3, so
    // three characters are kept.
    return b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
}

void AddPair(std::string& connect, const std::string& pair)
{
    // A string that already ends in ';' gets no second one, and an empty one gets no leading one.
    if (!connect.empty() && connect.back() != ';')
        connect += ';';
    connect += pair;
}

// The string the server options make: DSN= or Driver=, then each given value.
std::string ServerString(const Options& opts)
{
    std::string connect = opts.dsn.empty() ? "Driver=" + ConnectValue(opts.driver) : "DSN=" + ConnectValue(opts.dsn);
    const std::pair<const char*, const std::string*> pairs[] = {
        {"Server", &opts.host}, {"Port", &opts.port}, {"Database", &opts.database}, {"Uid", &opts.user}};
    for (const auto& [key, value] : pairs) {
        if (!value->empty())
            AddPair(connect, std::string(key) + "=" + ConnectValue(*value));
    }
    return connect;
}

// The connection string without the password the tool adds.
std::string BaseString(const Options& opts)
{
    if (!opts.dsn.empty() || !opts.driver.empty())
        return ServerString(opts);
    if (!opts.connect.empty())
        return opts.connect;
    if (const char* env = std::getenv("ROWVANE_CONNECT"); env && *env)
        return env;
    return "";
}

}  // namespace

std::string ConnectValue(const std::string& value)
{
    const bool plain = !value.empty() && value.find_first_of(";{}") == std::string::npos && value.front() != ' ' &&
                       value.back() != ' ';
    if (plain)
        return value;
    std::string braced = "{";
    for (char c : value)
        braced += c == '}' ? "}}" : std::string(1, c);
    return braced + "}";
}

bool HasKey(const std::string& connect, const char* key)
{
    const std::string wanted = Lower(key);
    size_t i = 0;
    while (i < connect.size()) {
        size_t eq = connect.find('=', i);
        size_t semi = connect.find(';', i);
        if (eq == std::string::npos)
            return false;
        // This piece has no '=' of its own, so it is skipped; otherwise "abc;UID=me" would give
        // the key "abc;UID".
        if (semi != std::string::npos && semi < eq) {
            i = semi + 1;
            continue;
        }
        if (Lower(Trimmed(connect.substr(i, eq - i))) == wanted)
            return true;
        size_t v = eq + 1;
        while (v < connect.size() && connect[v] == ' ')
            ++v;
        // A braced value may hold ';', and "}}" inside it stands for one brace. In
        // "PWD={a;b}}c};UID=x" the scan passes the doubled brace, stops after c, and the next key
        // read is UID.
        if (v < connect.size() && connect[v] == '{') {
            for (++v; v < connect.size(); ++v) {
                if (connect[v] == '}' && v + 1 < connect.size() && connect[v + 1] == '}')
                    ++v;
                else if (connect[v] == '}')
                    break;
            }
        }
        semi = connect.find(';', v);
        if (semi == std::string::npos)
            return false;
        i = semi + 1;
    }
    return false;
}

std::string ConnectionString(const Options& opts)
{
    std::string connect = BaseString(opts);
    if (connect.empty())
        return "Driver=SQLite3;Database=" + opts.db + ";StepAPI=1";
    if (const char* pwd = std::getenv("ROWVANE_PASSWORD"))
        AddPair(connect, "PWD=" + ConnectValue(pwd));
    return connect;
}

std::string StreamingAttributes(const std::string& driver, const std::string& connect)
{
    const std::string name = Lower(driver);
    // UseDeclareFetch decides whether anything is added; a Fetch size already in the string is
    // kept and just the switch goes in.
    if (name.find("psqlodbc") != std::string::npos && !HasKey(connect, "UseDeclareFetch"))
        return HasKey(connect, "Fetch") ? "UseDeclareFetch=1" : "UseDeclareFetch=1;Fetch=1000";
    if (name.find("sqlite3odbc") != std::string::npos && !HasKey(connect, "StepAPI"))
        return "StepAPI=1";
    return "";
}

namespace {

// Connects; a failure the driver manager gives only a warning's state
// (01000 for a driver library it cannot load) is reported as IM003.
void Open(CDatabase& db, const std::string& connect)
{
    try {
        db.OpenEx(connect.c_str(), CDatabase::noOdbcDialog);
    } catch (CDBException* e) {
        // ErrorState returns a 01 state only when no record has another one, so a real error keeps
        // its own state.
        if (ErrorState(static_cast<const char*>(e->m_strStateNativeOrigin)).rfind("01", 0) == 0) {
            const CString message = "The ODBC driver could not be loaded: " + e->m_strError;
            e->SetOwnError("IM003", message);
        }
        throw;
    }
}

// Why the SQLite file `path` cannot be opened as far as the file system
// tells; empty when it tells nothing.
std::string SqliteFileProblem(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? "the folder " + folder + " does not exist"
                                                   : "the folder " + folder + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode))
        return folder + " is not a folder";
    if (::stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? path + " is a folder" : "";
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "the file cannot be created in " + folder + ": " + std::strerror(errno);
    return "";
}

// TRUE when the connection failed for want of a password the string does not give.
bool WantsPassword(const CDBException& e, const std::string& connect)
{
    if (HasKey(connect, "PWD") || HasKey(connect, "Password"))
        return false;
    return ErrorState(static_cast<const char*>(e.m_strStateNativeOrigin)).rfind("28", 0) == 0 ||
           Lower(static_cast<const char*>(e.m_strError)).find("password") != std::string::npos;
}

// A line typed on the terminal of standard input, not echoed; the prompt
// goes to standard error once echo is off, so that what is typed after it
// is neither shown nor flushed with what was typed before.
std::string PromptPassword()
{
    termios saved;
    const bool quiet = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    std::fputs("Password: ", stderr);
    std::fflush(stderr);
    std::string password;
    char c;
    while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n')
        password += c;
    if (quiet)
        ::tcsetattr(STDIN_FILENO, TCSADRAIN, &saved);
    std::fputs("\n", stderr);
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return password;
}

void AddPassword(std::string& connect, const std::string& password)
{
    AddPair(connect, "PWD=" + ConnectValue(password));
}

// Opens db on `connect`; when that fails for want of a password and
// standard input is a terminal, asks for one and tries again. A SQLite
// file of --db that cannot be opened is named with the reason.
void OpenAsking(CDatabase& db, std::string& connect, const Options& opts)
{
    try {
        Open(db, connect);
    } catch (CDBException* e) {
        if (BaseString(opts).empty()) {
            const std::string problem = SqliteFileProblem(opts.db);
            if (!problem.empty()) {
                const std::string state = ErrorState(static_cast<const char*>(e->m_strStateNativeOrigin));
                e->SetOwnError(state.c_str(), ("cannot open the SQLite database " + opts.db + ": " + problem).c_str());
            }
            throw;
        }
        if (!WantsPassword(*e, connect) || !::isatty(STDIN_FILENO))
            throw;
        e->Delete();
        AddPassword(connect, PromptPassword());
        Open(db, connect);
    }
}

}  // namespace

void Connect(CDatabase& db, const Options& opts)
{
    if (opts.timeout)
        db.SetQueryTimeout(static_cast<DWORD>(opts.timeout));
    std::string connect = ConnectionString(opts);
    if (opts.askPassword && !HasKey(connect, "PWD"))
        AddPassword(connect, PromptPassword());
    OpenAsking(db, connect, opts);
    const std::string extra = StreamingAttributes(static_cast<const char*>(AfxGetDriverName(&db)), connect);
    if (extra.empty())
        return;
    db.Close();
    AddPair(connect, extra);
    Open(db, connect);
}

}  // namespace cli
