#include "DriverOptions.h"

#include <cstring>
#include <mutex>

#include <odbcinst.h>
#include <strings.h>

namespace odbcsupport {

namespace {

// The value of the first Key=Value pair named key (any case, braces
// removed); false when there is none.
bool FindValue(const char* s, const char* key, CString& value)
{
    const size_t nKey = std::strlen(key);
    const char* p = s;
    while (*p) {
        while (*p == ' ' || *p == ';')
            ++p;
        const char* eq = std::strchr(p, '=');
        if (!eq)
            return false;
        const char* v = eq + 1;
        const char* end = NULL;
        if (*v == '{') {
            end = std::strchr(v, '}');
            end = end ? end + 1 : v + std::strlen(v);
        } else {
            end = v + std::strcspn(v, ";");
        }
        const char* keyEnd = eq;
        while (keyEnd > p && keyEnd[-1] == ' ')
            --keyEnd;
        if (static_cast<size_t>(keyEnd - p) == nKey && strncasecmp(p, key, nKey) == 0) {
            const bool braced = *v == '{' && end > v + 1 && end[-1] == '}';
            value = CString(braced ? v + 1 : v, static_cast<int>(end - v) - (braced ? 2 : 0));
            return true;
        }
        p = end;
    }
    return false;
}

// odbcinst builds the file's path in a static buffer: threads that connect
// at once take turns.
CString ProfileValue(const char* section, const char* key, const char* file)
{
    static std::mutex s_lock;
    const std::lock_guard<std::mutex> hold(s_lock);
    char text[1024] = {0};
    if (SQLGetPrivateProfileString(section, key, "", text, sizeof text, file) <= 0)
        return CString();
    return CString(text);
}

// A driver entry's library: the entry of odbcinst.ini named driver, or
// driver itself when it is a path.
CString DriverLibrary(const CString& driver)
{
    if (driver.Find('/') >= 0)
        return driver;
    return ProfileValue(driver, "Driver", "odbcinst.ini");
}

bool IsMariaDbLibrary(const CString& library)
{
    const int slash = library.ReverseFind('/');
    const CString base = slash >= 0 ? library.Mid(slash + 1) : library;
    return base.Left(9).CompareNoCase("libmaodbc") == 0;
}

// The DSN's entry, when the string names no driver: empty otherwise.
CString DsnOf(const char* connect)
{
    CString driver, dsn;
    if (FindValue(connect, "DRIVER", driver) || !FindValue(connect, "DSN", dsn))
        return CString();
    return dsn;
}

bool IsMariaDb(const char* connect, const CString& dsn)
{
    CString driver;
    if (!FindValue(connect, "DRIVER", driver) && !dsn.IsEmpty())
        driver = ProfileValue(dsn, "Driver", "odbc.ini");
    return !driver.IsEmpty() && IsMariaDbLibrary(DriverLibrary(driver));
}

// TRUE when the string, or the DSN's entry, sets key.
bool Sets(const char* connect, const CString& dsn, const char* key)
{
    CString ignored;
    return FindValue(connect, key, ignored) || (!dsn.IsEmpty() && !ProfileValue(dsn, key, "odbc.ini").IsEmpty());
}

void AddPair(CString& connect, const CString& pair)
{
    connect.TrimRight();
    if (!connect.IsEmpty() && connect.Right(1) != ";")
        connect += ";";
    connect += pair;
}

}  // namespace

CString WithDriverOptions(LPCTSTR connect, DWORD dwLoginTimeout)
{
    CString out(connect);
    const CString dsn = DsnOf(connect);
    if (!IsMariaDb(connect, dsn))
        return out;
    if (!Sets(connect, dsn, "OPTION") && !Sets(connect, dsn, "OPTIONS"))
        AddPair(out, "OPTION=2");
    if (dwLoginTimeout && !Sets(connect, dsn, "CONN_TIMEOUT")) {
        CString pair;
        pair.Format("CONN_TIMEOUT=%u", dwLoginTimeout);
        AddPair(out, pair);
    }
    return out;
}

bool UndoesRefusedStatement(LPCTSTR completed)
{
    CString protocol;
    if (!FindValue(completed, "Protocol", protocol))
        return false;
    const int dash = protocol.ReverseFind('-');
    return dash < 0 || protocol.Mid(dash + 1) == "2";
}

}  // namespace odbcsupport
