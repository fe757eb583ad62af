#include "platform/Database.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <strings.h>

#include "DriverOptions.h"
#include "EditSavepoint.h"
#include "Execute.h"
#include "Secrets.h"
#include "Statement.h"
#include "platform/Assert.h"
#include "platform/DBException.h"
#include "platform/Recordset.h"

IMPLEMENT_DYNAMIC(CDatabase, CObject)

namespace {

// The process's one environment, freed when the library unloads (with
// nobody left to tell of a failure).
struct Environment {
    HENV henv = SQL_NULL_HENV;
    ~Environment()
    {
        if (henv != SQL_NULL_HENV)
            SQLFreeHandle(SQL_HANDLE_ENV, henv);
    }
};

Environment g_environment;

LPCTSTR SkipOdbcPrefix(LPCTSTR lpsz)
{
    if (lpsz && strncasecmp(lpsz, "ODBC;", 5) == 0)
        return lpsz + 5;
    return lpsz ? lpsz : "";
}

// Makes the environment and keeps it in g_environment.
HENV MakeEnvironment()
{
    // Without an environment there are no diagnostics to read: the driver
    // manager only fails it for want of memory.
    HENV henv = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &henv)))
        AfxThrowMemoryException();
    // Result ignored: a fresh environment takes any listed version, and the
    // connection made on an environment without one fails with its own
    // diagnostics.
    SQLSetEnvAttr(henv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);
    g_environment.henv = henv;
    return henv;
}

}  // namespace

HENV AfxGetODBCEnvironment()
{
    // Made once, by the first caller, while callers of other threads wait;
    // after a failure the next call tries again.
    static const HENV henv = MakeEnvironment();
    return henv;
}

CDatabase::CDatabase()
    : m_hdbc(SQL_NULL_HDBC),
      m_bStripTrailingSpaces(FALSE),
      m_bUpdatable(FALSE),
      m_bTransactions(FALSE),
      m_bTransactionPending(FALSE),
      m_nEngine(engineOther),
      m_nSavepoints(0),
      m_hstmtSavepoint(SQL_NULL_HSTMT),
      m_chIDQuoteChar(0),
      m_bSavepointBeginsTrans(FALSE),
      m_bDriverUndoesStatement(FALSE),
      m_bSizesAreLimits(TRUE),
      m_bResultsAfterCount(TRUE),
      m_bRereadsBlockRows(FALSE),
      m_nIdentifierCase(SQL_IC_MIXED)
{
}

CDatabase::~CDatabase() { Close(); }

BOOL CDatabase::Open(LPCTSTR lpszDSN, BOOL bExclusive, BOOL bReadOnly, LPCTSTR lpszConnect,
                     BOOL bUseCursorLib)
{
    ASSERT(!bExclusive);
    CString connect;
    if (lpszDSN && *lpszDSN) {
        connect = "DSN=";
        connect += lpszDSN;
        connect += ';';
    }
    connect += SkipOdbcPrefix(lpszConnect);
    DWORD dwOptions = noOdbcDialog;
    if (bReadOnly)
        dwOptions |= openReadOnly;
    if (bUseCursorLib)
        dwOptions |= useCursorLib;
    return OpenEx(connect, dwOptions);
}

BOOL CDatabase::OpenEx(LPCTSTR lpszConnectString, DWORD dwOptions)
{
    if (IsOpen())
        AfxThrowDBStateException("08002", "The connection is already open.");
    const CString withOptions = odbcsupport::WithDriverOptions(SkipOdbcPrefix(lpszConnectString), m_dwLoginTimeout);
    LPCTSTR connect = withOptions;
    HDBC hdbc = SQL_NULL_HDBC;
    AfxCheckSQL(SQLAllocHandle(SQL_HANDLE_DBC, AfxGetODBCEnvironment(), &hdbc), NULL, SQL_NULL_HSTMT);
    // Result ignored: read-only access is a hint the driver may not take;
    // m_bUpdatable is cleared below whatever it does.
    if (dwOptions & openReadOnly)
        SQLSetConnectAttr(hdbc, SQL_ATTR_ACCESS_MODE,
                          reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
    // Result ignored: a driver without login timeouts connects without one.
    if (m_dwLoginTimeout)
        SQLSetConnectAttr(hdbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN{m_dwLoginTimeout}), 0);
    SQLCHAR out[2048];
    SQLSMALLINT cbOut = 0;
    const SQLRETURN rc = SQLDriverConnect(
        hdbc, NULL, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connect)), SQL_NTS, out,
        sizeof out, &cbOut, SQL_DRIVER_NOPROMPT);
    m_hdbc = hdbc;
    try {
        AfxCheckSQL(rc, this, SQL_NULL_HSTMT);
    } catch (CDBException* e) {
        m_hdbc = SQL_NULL_HDBC;
        // Result ignored: the handle never connected and is only freed.
        SQLFreeHandle(SQL_HANDLE_DBC, hdbc);
        const CString password = odbcsupport::FindPassword(connect);
        odbcsupport::ScrubSecret(e->m_strError, password);
        odbcsupport::ScrubSecret(e->m_strStateNativeOrigin, password);
        throw;
    }
    const char* completed = cbOut > 0 ? reinterpret_cast<const char*>(out) : connect;
    m_strConnect = "ODBC;";
    m_strConnect += odbcsupport::RemovePasswords(completed);
    ReadInfo();
    m_bDriverUndoesStatement = m_nEngine == enginePostgres && odbcsupport::UndoesRefusedStatement(completed);
    if (dwOptions & openReadOnly)
        m_bUpdatable = FALSE;
    return TRUE;
}

// Each answer the driver cannot give keeps its default.
void CDatabase::ReadInfo()
{
    char text[16] = {0};
    SQLSMALLINT cb = 0;
    if (SQL_SUCCEEDED(SQLGetInfo(m_hdbc, SQL_IDENTIFIER_QUOTE_CHAR, text, sizeof text, &cb)))
        m_chIDQuoteChar = text[0] == ' ' ? 0 : text[0];
    else
        m_chIDQuoteChar = '"';
    text[0] = 0;
    m_bUpdatable = TRUE;
    if (SQL_SUCCEEDED(SQLGetInfo(m_hdbc, SQL_DATA_SOURCE_READ_ONLY, text, sizeof text, &cb)))
        m_bUpdatable = text[0] != 'Y';
    SQLUSMALLINT nCase = SQL_IC_MIXED;
    if (SQL_SUCCEEDED(SQLGetInfo(m_hdbc, SQL_IDENTIFIER_CASE, &nCase, sizeof nCase, NULL)))
        m_nIdentifierCase = nCase;
    SQLUSMALLINT nTxn = SQL_TC_NONE;
    if (SQL_SUCCEEDED(SQLGetInfo(m_hdbc, SQL_TXN_CAPABLE, &nTxn, sizeof nTxn, NULL)))
        m_bTransactions = nTxn != SQL_TC_NONE;
    ForgetTrans();
    char dbms[64] = {0};
    m_nEngine = engineOther;
    if (SQL_SUCCEEDED(SQLGetInfo(m_hdbc, SQL_DBMS_NAME, dbms, sizeof dbms, &cb))) {
        if (strcasecmp(dbms, "SQLite") == 0)
            m_nEngine = engineSqlite;
        else if (strcasecmp(dbms, "PostgreSQL") == 0)
            m_nEngine = enginePostgres;
        else if (strcasecmp(dbms, "MariaDB") == 0)
            m_nEngine = engineMariaDB;
    }
    m_bSavepointBeginsTrans = m_nEngine == engineSqlite;
    m_bSizesAreLimits = m_nEngine != engineSqlite;
    m_bResultsAfterCount = m_nEngine != engineMariaDB && strcasecmp(dbms, "MySQL") != 0;
    m_bRereadsBlockRows = m_nEngine == enginePostgres;
    m_nRestartsPrepared = -1;
}

void CDatabase::Close()
{
    while (!m_recordsets.empty()) {
        CRecordset* pSet = m_recordsets.back();
        try {
            pSet->Close();
        } catch (CException* e) {
            e->Delete();
        } catch (...) {
        }
        if (!m_recordsets.empty() && m_recordsets.back() == pSet)
            pSet->CloseStatement();
    }
    Disconnect();
}

void CDatabase::Disconnect()
{
    if (m_hdbc == SQL_NULL_HDBC)
        return;
    if (m_hstmtSavepoint != SQL_NULL_HSTMT)
        odbcsupport::FreeStatement(m_hstmtSavepoint);
    m_hstmtSavepoint = SQL_NULL_HSTMT;
    // Results ignored: Close never throws, and the handle is freed whatever
    // the rollback and the disconnection gave. A transaction that is a
    // savepoint ends with the connection.
    if (m_bTransactionPending)
        SQLEndTran(SQL_HANDLE_DBC, m_hdbc, SQL_ROLLBACK);
    SQLDisconnect(m_hdbc);
    SQLFreeHandle(SQL_HANDLE_DBC, m_hdbc);
    m_hdbc = SQL_NULL_HDBC;
    ForgetTrans();
    m_strConnect.Empty();
}

BOOL CDatabase::IsOpen() const { return m_hdbc != SQL_NULL_HDBC; }

CString CDatabase::GetConnect() const { return m_strConnect; }

CString CDatabase::GetDatabaseName() const
{
    if (!IsOpen())
        return CString();
    char name[512] = {0};
    SQLSMALLINT cb = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(m_hdbc, SQL_DATABASE_NAME, name, sizeof name, &cb)))
        return CString();
    return CString(name);
}

BOOL CDatabase::CanUpdate() const { return IsOpen() && m_bUpdatable; }

BOOL CDatabase::CanTransact() const { return IsOpen() && m_bTransactions; }

namespace {

const struct {
    DWORD nLevel;
    const char* lpszName;
} kIsolationLevels[] = {{CDatabase::readUncommitted, "read uncommitted"},
                        {CDatabase::readCommitted, "read committed"},
                        {CDatabase::repeatableRead, "repeatable read"},
                        {CDatabase::serializable, "serializable"}};

const char* IsolationName(DWORD nLevel)
{
    for (const auto& level : kIsolationLevels) {
        if (level.nLevel == nLevel)
            return level.lpszName;
    }
    return NULL;
}

// "read committed, serializable", or "none".
CString IsolationNames(DWORD nMask)
{
    CString names;
    for (const auto& level : kIsolationLevels) {
        if (!(nMask & level.nLevel))
            continue;
        if (!names.IsEmpty())
            names += ", ";
        names += level.lpszName;
    }
    return names.IsEmpty() ? CString("none") : names;
}

}  // namespace

DWORD CDatabase::GetIsolationOptions() const
{
    SQLUINTEGER nMask = 0;
    if (!IsOpen() || !SQL_SUCCEEDED(SQLGetInfo(m_hdbc, SQL_TXN_ISOLATION_OPTION, &nMask, sizeof nMask, NULL)))
        return 0;
    return nMask;
}

DWORD CDatabase::GetIsolationLevel() const
{
    SQLUINTEGER nLevel = 0;
    if (!IsOpen() || !SQL_SUCCEEDED(SQLGetConnectAttr(m_hdbc, SQL_ATTR_TXN_ISOLATION, &nLevel, sizeof nLevel, NULL)))
        return 0;
    return nLevel;
}

// The drivers differ where this refuses: inside a transaction PostgreSQL's
// refuses and MariaDB's changes the next one's level; SQLite's answers
// success with "option value changed" and stays serializable.
void CDatabase::SetIsolationLevel(DWORD nLevel)
{
    if (!IsOpen())
        AfxThrowDBStateException("08003", "The connection is not open.");
    if (m_bTransactionPending)
        AfxThrowDBStateException("HY011", "The isolation level cannot change while a transaction is pending.");
    const char* lpszName = IsolationName(nLevel);
    CString text;
    if (!lpszName) {
        text.Format("%u is not an isolation level.", nLevel);
        AfxThrowDBStateException("HY024", text);
    }
    const DWORD nOffered = GetIsolationOptions();
    if (!(nOffered & nLevel)) {
        text.Format("The driver does not offer the isolation level %s; it offers: %s.", lpszName,
                    static_cast<LPCTSTR>(IsolationNames(nOffered)));
        AfxThrowDBStateException("HYC00", text);
    }
    AfxCheckSQL(SQLSetConnectAttr(m_hdbc, SQL_ATTR_TXN_ISOLATION,
                                  reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(nLevel)), 0),
                this, SQL_NULL_HSTMT);
    // A driver that cannot tell its level is taken at its word.
    const DWORD nGot = GetIsolationLevel();
    if (nGot != 0 && nGot != nLevel) {
        const char* lpszGot = IsolationName(nGot);
        text.Format("The driver accepted the isolation level %s but keeps %s.", lpszName,
                    lpszGot ? lpszGot : "an unknown level");
        AfxThrowDBStateException("HY000", text);
    }
}

void CDatabase::ExecuteSQL(LPCTSTR lpszSQL)
{
    if (!IsOpen())
        AfxThrowDBStateException("08003", "The connection is not open.");
    const odbcsupport::Statement stmt(*this);
    odbcsupport::Execute({*this, this, stmt.Get(), lpszSQL, false});
}

// CommitTrans, Rollback and the classes' own statements end their
// transactions through EndInternalTrans, which turns autocommit back on.
// Where SAVEPOINT begins a transaction, a switch of autocommit would end
// the statements the driver is stepping through: the transaction is a
// savepoint instead.
BOOL CDatabase::BeginTrans()
{
    if (!CanTransact() || m_bTransactionPending)
        return FALSE;
    if (m_bSavepointBeginsTrans) {
        const CString name = NewSavepointName();
        odbcsupport::SetSavepoint(*this, name);
        m_strTransSavepoint = name;
    } else {
        AfxCheckSQL(SetAutoCommit(FALSE), this, SQL_NULL_HSTMT);
    }
    m_bTransactionPending = TRUE;
    return TRUE;
}

BOOL CDatabase::CommitTrans()
{
    if (!m_bTransactionPending)
        return FALSE;
    CheckTransNotLost();
    if (!m_strTransLostState.IsEmpty())
        ThrowTransLost();
    EndTrans(TRUE);
    return TRUE;
}

BOOL CDatabase::Rollback()
{
    if (!m_bTransactionPending)
        return FALSE;
    if (!m_strTransLostState.IsEmpty())
        AbandonTrans();
    else
        EndTrans(FALSE);
    return TRUE;
}

void CDatabase::ForgetTrans()
{
    m_bTransactionPending = FALSE;
    m_strTransLostState.Empty();
    m_strTransLostReason.Empty();
    m_strTransSavepoint.Empty();
}

void CDatabase::EndTrans(BOOL bCommit)
{
    const CString savepoint = m_strTransSavepoint;
    ForgetTrans();
    if (savepoint.IsEmpty()) {
        EndInternalTrans(bCommit);
        return;
    }
    if (!bCommit) {
        odbcsupport::RollbackToSavepoint(*this, savepoint);
        return;
    }
    try {
        odbcsupport::ReleaseSavepoint(*this, savepoint);
    } catch (CException*) {
        // SQLite keeps the transaction of a refused commit open: nothing of
        // it stays.
        odbcsupport::UndoSavepoint(*this, savepoint);
        throw;
    }
}

// PostgreSQL takes the commit of a transaction it aborted after a failed
// statement (25P02) for a rollback, and its driver reports success for the
// commit of a connection that is gone: a statement asks first.
void CDatabase::CheckTransNotLost()
{
    if (m_nEngine != enginePostgres || !m_strTransLostState.IsEmpty())
        return;
    try {
        ExecuteSQL("SELECT 1");
    } catch (CDBException* e) {
        // A connection failure was marked as the exception was thrown.
        if (m_strTransLostState.IsEmpty())
            MarkTransLost(e->m_strSQLState, e->m_strError);
        e->Delete();
    }
}

void CDatabase::NoteFailure(const CDBException& e)
{
    if (!m_bTransactionPending || !m_strTransLostState.IsEmpty())
        return;
    const CString& state = e.m_strSQLState;
    const bool bRolledBack = m_nEngine == engineMariaDB && state.Left(2) == "40";
    if (state.Left(2) == "08" || bRolledBack)
        MarkTransLost(state, e.m_strError);
}

void CDatabase::MarkTransLost(LPCTSTR lpszState, LPCTSTR lpszReason)
{
    m_strTransLostState = lpszState;
    m_strTransLostReason = lpszReason;
}

// The transaction is lost: whatever the driver still holds of it is rolled
// back, results ignored, and the connection is left in autocommit.
void CDatabase::AbandonTrans()
{
    const CString savepoint = m_strTransSavepoint;
    ForgetTrans();
    if (!savepoint.IsEmpty()) {
        odbcsupport::UndoSavepoint(*this, savepoint);
        return;
    }
    if (CDBException* e = EndWork(FALSE))
        e->Delete();
    SetAutoCommit(TRUE);
}

// Rolls back what is left of the lost transaction and throws why it was lost.
void CDatabase::ThrowTransLost()
{
    const CString state = m_strTransLostState;
    const CString reason = m_strTransLostReason;
    AbandonTrans();
    CDBException* e = new CDBException(SQL_ERROR);
    e->SetOwnError(state, "The transaction was not committed: it was lost before the commit, and "
                          "nothing of it is kept. What ended it:");
    e->m_strError += '\n';
    e->m_strError += reason;
    throw e;
}

CString CDatabase::NewSavepointName()
{
    // The connection's address and a count: unique among the open
    // connections and the savepoints of each.
    CString name;
    name.Format("platform_%p_%u", static_cast<void*>(this), ++m_nSavepoints);
    return name;
}

BOOL CDatabase::BeginInternalTrans()
{
    if (!CanTransact() || m_bTransactionPending)
        return FALSE;
    // A driver that refuses manual commit runs the statement in autocommit.
    return SQL_SUCCEEDED(SetAutoCommit(FALSE));
}

void CDatabase::EndInternalTrans(BOOL bCommit)
{
    std::unique_ptr<CDBException> failed(EndWork(bCommit));
    const SQLRETURN rcAuto = SetAutoCommit(TRUE);
    if (failed)
        throw failed.release();
    if (!SQL_SUCCEEDED(rcAuto))
        ThrowAutoCommitNotRestored(rcAuto, bCommit);
}

// The PostgreSQL driver closes the cursors it reads in pieces at
// SQLEndTran(SQL_ROLLBACK), and not at a ROLLBACK statement.
CDBException* CDatabase::EndWork(BOOL bCommit)
{
    if (!bCommit && m_nEngine == enginePostgres) {
        try {
            ExecuteSQL("ROLLBACK");
            return NULL;
        } catch (CDBException* e) {
            return e;
        }
    }
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, m_hdbc, bCommit ? SQL_COMMIT : SQL_ROLLBACK);
    if (SQL_SUCCEEDED(rc))
        return NULL;
    // Read now: the calls after replace the connection's diagnostics.
    CDBException* e = new CDBException(rc);
    e->BuildErrorString(this, SQL_NULL_HSTMT);
    // A driver may keep the transaction of a refused commit open. Result
    // ignored: the commit's error is the one reported.
    if (bCommit)
        SQLEndTran(SQL_HANDLE_DBC, m_hdbc, SQL_ROLLBACK);
    return e;
}

// The transaction has ended: the exception must not pass for a failed commit.
void CDatabase::ThrowAutoCommitNotRestored(RETCODE nRetCode, BOOL bCommit)
{
    CDBException driver(nRetCode);
    driver.BuildErrorString(this, SQL_NULL_HSTMT);
    CDBException* e = new CDBException(nRetCode);
    e->SetOwnError("HY000", bCommit ? "The transaction was committed, but autocommit could not be "
                                      "restored: the connection stays in manual-commit mode."
                                    : "The transaction was rolled back, but autocommit could not be "
                                      "restored: the connection stays in manual-commit mode.");
    e->m_strError += '\n';
    e->m_strError += driver.m_strError;
    e->m_strStateNativeOrigin += '\n';
    e->m_strStateNativeOrigin += driver.m_strStateNativeOrigin;
    throw e;
}

RETCODE CDatabase::SetAutoCommit(BOOL bOn)
{
    const SQLULEN nMode = bOn ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
    return SQLSetConnectAttr(m_hdbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(nMode), 0);
}

void CDatabase::AddRecordset(CRecordset* pSet)
{
    if (std::find(m_recordsets.begin(), m_recordsets.end(), pSet) == m_recordsets.end())
        m_recordsets.push_back(pSet);
}

void CDatabase::RemoveRecordset(CRecordset* pSet)
{
    m_recordsets.erase(std::remove(m_recordsets.begin(), m_recordsets.end(), pSet),
                       m_recordsets.end());
}
