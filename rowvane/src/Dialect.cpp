/*
** The dialect a connection's engine reads a text in.
*/
#include "rowvane/Recordset.h"

#include <cstring>

#include <platform/DBException.h>
#include <platform/DriverName.h>

namespace Rowvane {

namespace {

bool IsMariaDB(CDatabase* pDatabase)
{
    CString name = AfxGetDriverName(pDatabase);
    name.MakeLower();
    return name.Find("maodbc") >= 0;
}

/* A literal of the text, read in MariaDB's default mode, holds a backslash:
** only then can the modes read the text differently. */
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

/* Frees a statement handle at the end of its scope. */
class CStatementHandle {
public:
    explicit CStatementHandle(CDatabase* pDatabase)
    {
        AfxCheckSQL(SQLAllocHandle(SQL_HANDLE_STMT, pDatabase->m_hdbc, &m_hstmt), pDatabase, SQL_NULL_HSTMT);
    }
    ~CStatementHandle() { SQLFreeHandle(SQL_HANDLE_STMT, m_hstmt); }
    CStatementHandle(const CStatementHandle&) = delete;
    CStatementHandle& operator=(const CStatementHandle&) = delete;
    HSTMT Get() const { return m_hstmt; }

private:
    HSTMT m_hstmt = SQL_NULL_HSTMT;
};

/* The session's sql_mode, a comma-separated list of names. */
std::string SessionSqlMode(CDatabase* pDatabase)
{
    static const char kQuery[] = "SELECT @@SESSION.sql_mode";
    const CStatementHandle stmt(pDatabase);
    AfxCheckSQL(SQLExecDirect(stmt.Get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(kQuery)), SQL_NTS),
                pDatabase, stmt.Get());
    AfxCheckSQL(SQLFetch(stmt.Get()), pDatabase, stmt.Get());
    char mode[2048] = {0};
    SQLLEN cb = 0;
    AfxCheckSQL(SQLGetData(stmt.Get(), 1, SQL_C_CHAR, mode, sizeof mode, &cb), pDatabase, stmt.Get());
    return cb == SQL_NULL_DATA ? std::string() : std::string(",") + mode + ",";
}

}  // namespace

ESqlDialect CRowvane::DialectOf(CDatabase* pDatabase, const char* lpszSQL)
{
    if (!IsMariaDB(pDatabase))
        return ESqlDialect::common;
    if (!HasBackslashInLiteral(lpszSQL ? lpszSQL : ""))
        return ESqlDialect::mariadb;
    const std::string mode = SessionSqlMode(pDatabase);
    if (mode.find(",NO_BACKSLASH_ESCAPES,") != std::string::npos)
        return ESqlDialect::mariadbNoBackslashEscapes;
    if (mode.find(",ANSI_QUOTES,") != std::string::npos)
        return ESqlDialect::mariadbAnsiQuotes;
    return ESqlDialect::mariadb;
}

}  /* namespace Rowvane */
