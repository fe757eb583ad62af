/*
 * Turns ODBC diagnostics, or errors the platform raises itself, into CDBException objects and
 * throws them. AfxThrowDBException collects the driver's records through BuildErrorString and
 * tells the CDatabase before throwing; AfxThrowDBStateException needs no handle, only a state and
 * a text. Both throw a pointer to a heap object, so handlers must catch CDBException*.
 */
#include "platform/DBException.h"

#include <algorithm>
#include <cstring>

#include "Secrets.h"
#include "platform/Database.h"

IMPLEMENT_DYNAMIC(CDBException, CException)

namespace {

const char kOwnOrigin[] = "[Rowvane platform]";

// Splits "[vendor][component]message" into its bracketed prefixes and the rest.
void SplitOrigin(const char* text, CString& origin, CString& message)
{
    // "[A][B]Table [x] missing" gives the origin "[A][B]" and the message "Table [x] missing". A
    // bracket that is never closed stays in the message.
    const char* p = text;
    while (*p == '[') {
        const char* close = std::strchr(p, ']');
        if (!close)
            break;
        p = close + 1;
    }
    origin = CString(text, static_cast<int>(p - text));
    message = p;
}

// Appends "\n" to a non-empty text, then line.
void AppendLine(CString& text, LPCTSTR line)
{
    if (!text.IsEmpty())
        text += '\n';
    text += line;
}

void AppendRecord(CDBException& e, LPCTSTR state, long native, LPCTSTR origin, LPCTSTR message)
{
    CString line;
    line.Format("State:%s,Native:%ld,Origin:%s", state, native, origin);
    // Only the first record sets the state; later ones just add their lines.
    if (e.m_strSQLState.IsEmpty())
        e.m_strSQLState = state;
    AppendLine(e.m_strStateNativeOrigin, line);
    AppendLine(e.m_strError, message);
}

// Drivers that know it report a connection the server has dropped; one that
// does not know the attribute fails the call, and the link counts as alive.
bool IsConnectionDead(HDBC hdbc)
{
    SQLUINTEGER nDead = SQL_CD_FALSE;
    return SQL_SUCCEEDED(SQLGetConnectAttr(hdbc, SQL_ATTR_CONNECTION_DEAD, &nDead, 0, NULL)) &&
           nDead == SQL_CD_TRUE;
}

}  // namespace

CDBException::CDBException(RETCODE nRetCode) : m_nRetCode(nRetCode) {}

CDBException::~CDBException() = default;

// Cuts the text to fit and still returns TRUE: with nMaxError 10, a 25-byte message yields 9 bytes
// and the terminator.
BOOL CDBException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext)
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    if (!lpszError || nMaxError == 0)
        return FALSE;
    const size_t n = std::min<size_t>(static_cast<size_t>(m_strError.GetLength()), nMaxError - 1);
    std::memcpy(lpszError, static_cast<LPCTSTR>(m_strError), n);
    lpszError[n] = '\0';
    return TRUE;
}

// Reads from the statement if there is one, else the connection, else the environment. It must run
// before another ODBC call on that handle, which would discard the records.
void CDBException::BuildErrorString(CDatabase* pdb, HSTMT hstmt)
{
    SQLSMALLINT nType = SQL_HANDLE_STMT;
    SQLHANDLE h = hstmt;
    if (h == SQL_NULL_HSTMT && pdb && pdb->m_hdbc != SQL_NULL_HDBC) {
        nType = SQL_HANDLE_DBC;
        h = pdb->m_hdbc;
    }
    if (h == SQL_NULL_HANDLE) {
        nType = SQL_HANDLE_ENV;
        h = AfxGetODBCEnvironment();
    }
    SQLCHAR state[SQL_SQLSTATE_SIZE + 1];
    SQLCHAR text[SQL_MAX_MESSAGE_LENGTH];
    // Diagnostic records are numbered from 1, and the first call that does not succeed ends the
    // list. A message too long for the buffer still counts as a success and is kept shortened.
    for (SQLSMALLINT i = 1;; ++i) {
        SQLINTEGER native = 0;
        SQLSMALLINT cb = 0;
        const SQLRETURN rc = SQLGetDiagRec(nType, h, i, state, &native, text,
                                           sizeof text, &cb);
        if (!SQL_SUCCEEDED(rc))
            break;
        CString origin, message;
        SplitOrigin(reinterpret_cast<const char*>(text), origin, message);
        AppendRecord(*this, reinterpret_cast<const char*>(state), native, origin, message);
    }
    // Tests this string rather than m_strError because a record may have an empty message, but its
    // "State:" line is never empty.
    if (m_strStateNativeOrigin.IsEmpty())
        AppendRecord(*this, "HY000", 0, kOwnOrigin,
                     "The ODBC call failed and the driver gave no diagnostic record.");
    // Asked only after the loop, as this call on the connection would replace the records being
    // read from it.
    if (pdb && pdb->m_hdbc != SQL_NULL_HDBC && IsConnectionDead(pdb->m_hdbc)) {
        // A temporary exception puts the 08S01 record in front of the driver's own, so callers
        // checking m_strSQLState see the lost link whatever state the driver reported.
        CDBException lost;
        AppendRecord(lost, "08S01", 0, kOwnOrigin,
                     "Communication link failure: the connection to the data source was lost.");
        AppendLine(lost.m_strStateNativeOrigin, m_strStateNativeOrigin);
        AppendLine(lost.m_strError, m_strError);
        m_strStateNativeOrigin = lost.m_strStateNativeOrigin;
        m_strError = lost.m_strError;
        m_strSQLState = lost.m_strSQLState;
    }
    // Masking comes last, on the joined text, so NoteFailure and the handlers receive the masked
    // strings.
    odbcsupport::MaskPasswords(m_strError);
    odbcsupport::MaskPasswords(m_strStateNativeOrigin);
}

void CDBException::SetOwnError(LPCTSTR lpszState, LPCTSTR lpszMessage)
{
    m_strError.Empty();
    m_strStateNativeOrigin.Empty();
    m_strSQLState.Empty();
    AddOwnRecord(lpszState, lpszMessage);
}

// Adds to the records already there, unlike SetOwnError, and leaves a state that is already set
// unchanged.
void CDBException::AddOwnRecord(LPCTSTR lpszState, LPCTSTR lpszMessage)
{
    AppendRecord(*this, lpszState, 0, kOwnOrigin, lpszMessage);
}

void AfxThrowDBException(RETCODE nRetCode, CDatabase* pdb, HSTMT hstmt)
{
    CDBException* e = new CDBException(nRetCode);
    e->BuildErrorString(pdb, hstmt);
    if (pdb)
        pdb->NoteFailure(*e);
    throw e;
}

void AfxThrowDBStateException(LPCTSTR lpszState, LPCTSTR lpszMessage)
{
    CDBException* e = new CDBException(SQL_ERROR);
    e->SetOwnError(lpszState, lpszMessage);
    throw e;
}
