#include "Statement.h"
#include "platform/Database.h"

namespace {

// Executes the prepared statement with its parameter at nFirst and fetches
// its first row; the first column, -1 when there is none.
SQLINTEGER FirstRow(HSTMT hstmt, SQLINTEGER& nParam, SQLINTEGER nFirst)
{
    nParam = nFirst;
    SQLFreeStmt(hstmt, SQL_CLOSE);
    SQLINTEGER n = -1;
    SQLLEN cb = 0;
    if (!SQL_SUCCEEDED(SQLExecute(hstmt)) || !SQL_SUCCEEDED(SQLFetch(hstmt)) ||
        !SQL_SUCCEEDED(SQLGetData(hstmt, 1, SQL_C_LONG, &n, 0, &cb)) || cb == SQL_NULL_DATA)
        return -1;
    return n;
}

// Two rows, the parameter's value then 10: reads the first, then executes
// it again with another value, as a Requery would; true when that starts
// from the new first row. False when it goes on with the old result, and
// when the statement fails (behind a pooler that shares server connections
// per transaction, the plan may be gone by the execution).
bool Restarts(CDatabase& db)
{
    const odbcsupport::Statement st(db);
    SQLINTEGER nParam = 0;
    SQLLEN cbParam = 0;
    if (!SQL_SUCCEEDED(SQLPrepare(st.Get(), (SQLCHAR*)"SELECT ? UNION ALL SELECT 10", SQL_NTS)) ||
        !SQL_SUCCEEDED(SQLBindParameter(st.Get(), 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 10, 0, &nParam, 0,
                                        &cbParam)))
        return false;
    return FirstRow(st.Get(), nParam, 1) == 1 && FirstRow(st.Get(), nParam, 2) == 2;
}

}  // namespace

BOOL CDatabase::RestartsPrepared()
{
    if (m_nRestartsPrepared < 0 && m_hdbc != SQL_NULL_HDBC)
        m_nRestartsPrepared = Restarts(*this) ? 1 : 0;
    return m_nRestartsPrepared == 1;
}
