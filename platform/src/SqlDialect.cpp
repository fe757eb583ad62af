/*
 * Picks the dialect in which CSqlLexer should read a statement sent through a connection. The
 * driver's name decides first, and the session's sql_mode is asked for only when a backslash
 * inside a literal could make the MariaDB modes disagree. That spares most calls a round trip to
 * the server.
 */
#include "platform/SqlDialect.h"

#include <cstring>
#include <string>

#include "Statement.h"
#include "platform/DBException.h"
#include "platform/DriverName.h"

using Rowvane::CSqlLexer;
using Rowvane::ESqlDialect;
using Rowvane::SqlSpan;

namespace {

bool IsMariaDB(CDatabase* pdb)
{
    CString name = AfxGetDriverName(pdb);
    name.MakeLower();
    return name.Find("maodbc") >= 0;
}

// A literal of the text, read in MariaDB's default mode, holds a backslash:
// only then can the modes read the text differently.
bool HasBackslashInLiteral(const char* pText)
{
    if (!std::strchr(pText, '\\'))
        return false;
    CSqlLexer lexer(pText, ESqlDialect::mariadb);
    for (SqlSpan span; lexer.Next(span);) {
        if (span.nKind == SqlSpan::literal && std::memchr(pText + span.nBegin, '\\', span.nLength))
            return true;
    }
    return false;
}

// The session's sql_mode, a comma-separated list of names between commas.
std::string SessionSqlMode(CDatabase& db)
{
    static const char kQuery[] = "SELECT @@SESSION.sql_mode";
    const odbcsupport::Statement st(db);
    AfxCheckSQL(SQLExecDirect(st.Get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(kQuery)), SQL_NTS), &db,
                st.Get());
    AfxCheckSQL(SQLFetch(st.Get()), &db, st.Get());
    char mode[2048] = {0};
    SQLLEN cb = 0;
    AfxCheckSQL(SQLGetData(st.Get(), 1, SQL_C_CHAR, mode, sizeof mode, &cb), &db, st.Get());
    // The added commas let a search for ",ANSI_QUOTES," match a whole name wherever it stands,
    // first and last included.
    return cb == SQL_NULL_DATA ? std::string() : std::string(",") + mode + ",";
}

}  // namespace

ESqlDialect AfxGetSqlDialect(CDatabase* pdb, LPCTSTR lpszSQL)
{
    if (!IsMariaDB(pdb))
        return ESqlDialect::common;
    // A null text counts as empty, so it gets the default mode without a query.
    if (!HasBackslashInLiteral(lpszSQL ? lpszSQL : ""))
        return ESqlDialect::mariadb;
    const std::string mode = SessionSqlMode(*pdb);
    // Tested before ANSI_QUOTES, so a session with both modes gets this dialect.
    if (mode.find(",NO_BACKSLASH_ESCAPES,") != std::string::npos)
        return ESqlDialect::mariadbNoBackslashEscapes;
    if (mode.find(",ANSI_QUOTES,") != std::string::npos)
        return ESqlDialect::mariadbAnsiQuotes;
    return ESqlDialect::mariadb;
}
