#include "cli/Connection.h"

#include <cctype>
#include <cstdlib>

#include <platform/DBException.h>
#include <platform/DriverName.h>

#include "cli/Errors.h"

namespace cli {

namespace {

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trimmed(const std::string& text)
{
    size_t b = text.find_first_not_of(" \t");
    size_t e = text.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
}

void AddPair(std::string& connect, const std::string& pair)
{
    if (!connect.empty() && connect.back() != ';')
        connect += ';';
    connect += pair;
}

}  // namespace

bool HasKey(const std::string& connect, const char* key)
{
    const std::string wanted = Lower(key);
    size_t i = 0;
    while (i < connect.size()) {
        size_t eq = connect.find('=', i);
        size_t semi = connect.find(';', i);
        if (eq == std::string::npos)
            return false;
        if (semi != std::string::npos && semi < eq) {
            i = semi + 1;
            continue;
        }
        if (Lower(Trimmed(connect.substr(i, eq - i))) == wanted)
            return true;
        size_t v = eq + 1;
        while (v < connect.size() && connect[v] == ' ')
            ++v;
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
    std::string connect = opts.connect;
    if (connect.empty()) {
        if (const char* env = std::getenv("ROWVANE_CONNECT"))
            connect = env;
    }
    if (connect.empty())
        return "Driver=SQLite3;Database=" + opts.db + ";StepAPI=1";
    if (const char* pwd = std::getenv("ROWVANE_PASSWORD")) {
        std::string quoted;
        for (const char* c = pwd; *c; ++c)
            quoted += (*c == '}') ? "}}" : std::string(1, *c);
        AddPair(connect, "PWD={" + quoted + "}");
    }
    return connect;
}

std::string StreamingAttributes(const std::string& driver, const std::string& connect)
{
    const std::string name = Lower(driver);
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
        if (ErrorState(static_cast<const char*>(e->m_strStateNativeOrigin)).rfind("01", 0) == 0) {
            const CString message = "The ODBC driver could not be loaded: " + e->m_strError;
            e->SetOwnError("IM003", message);
        }
        throw;
    }
}

}  // namespace

void Connect(CDatabase& db, const Options& opts)
{
    if (opts.timeout)
        db.SetQueryTimeout(static_cast<DWORD>(opts.timeout));
    std::string connect = ConnectionString(opts);
    Open(db, connect);
    const std::string extra = StreamingAttributes(static_cast<const char*>(AfxGetDriverName(&db)), connect);
    if (extra.empty())
        return;
    db.Close();
    AddPair(connect, extra);
    Open(db, connect);
}

}  // namespace cli
