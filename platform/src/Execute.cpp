#include "Execute.h"

#include <cstring>
#include <memory>

#include "platform/CatalogQuery.h"
#include "platform/DBException.h"
#include "platform/Database.h"
#include "platform/Trace.h"

namespace odbcsupport {

namespace {

using Clock = std::chrono::steady_clock;

// The states drivers give a statement stopped by a cancel or a timeout:
// PostgreSQL's for both, the ODBC 3 and ODBC 2 ones for a timeout and for a
// cancel, MariaDB's "query execution was interrupted".
const char* const kStoppedStates[] = {"57014", "HYT00", "S1T00", "HY008", "S1008", "70100"};

// Gives hstmt the connection's query timeout. The seconds the watchdog
// must keep instead: 0 when the driver keeps it itself, or there is none.
DWORD ApplyQueryTimeout(const CDatabase& db, HSTMT hstmt)
{
    const SQLULEN nWanted = db.m_dwQueryTimeout;
    SQLULEN nKept = 0;
    if (SQL_SUCCEEDED(SQLGetStmtAttr(hstmt, SQL_ATTR_QUERY_TIMEOUT, &nKept, 0, NULL)) && nKept == nWanted)
        return 0;
    // Result ignored: the value read back says whether the driver took it
    // (MariaDB's answers 01S02 and keeps 0; SQLite's succeeds and keeps 0).
    SQLSetStmtAttr(hstmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(nWanted), 0);
    if (SQL_SUCCEEDED(SQLGetStmtAttr(hstmt, SQL_ATTR_QUERY_TIMEOUT, &nKept, 0, NULL)) && nKept == nWanted)
        return 0;
    return db.m_dwQueryTimeout;
}

bool IsStoppedState(const CString& state)
{
    for (const char* stopped : kStoppedStates)
        if (state == stopped)
            return true;
    return false;
}

}  // namespace

StatementRun::StatementRun(const Execution& ex)
    : m_ex(ex), m_bTrace(AFX_UNLIKELY((afxTraceFlags & traceSQL) != 0))
{
    DWORD nWatch = 0;
    if (AFX_UNLIKELY(ex.db.m_bQueryTimeoutSet)) {
        m_nTimeout = ex.db.m_dwQueryTimeout;
        nWatch = ApplyQueryTimeout(ex.db, ex.hstmt);
    }
    if (m_bTrace)
        m_started = Clock::now();
    m_running.pDatabase = &ex.db;
    m_running.pOwner = ex.pOwner;
    m_running.hstmt = ex.hstmt;
    StartRunning(m_running, nWatch);
}

StatementRun::~StatementRun() { End(); }

Stop StatementRun::End()
{
    if (m_bEnded)
        return Stop::none;
    m_bEnded = true;
    return FinishRunning(m_running);
}

SQLRETURN StatementRun::Execute(std::initializer_list<RETCODE> accepted)
{
    const SQLRETURN rc =
        m_ex.pCatalog    ? m_ex.pCatalog->Execute(m_ex.db, m_ex.hstmt)
        : m_ex.bPrepared ? SQLExecute(m_ex.hstmt)
                         : SQLExecDirect(m_ex.hstmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(m_ex.lpszSQL)), SQL_NTS);
    if (m_bTrace && rc == SQL_SUCCESS_WITH_INFO)
        SQLGetDiagRec(SQL_HANDLE_STMT, m_ex.hstmt, 1, reinterpret_cast<SQLCHAR*>(m_szWarning), NULL, NULL, 0, NULL);
    for (RETCODE nAccepted : accepted)
        if (AFX_LIKELY(rc == nAccepted))
            return rc;
    std::unique_ptr<CDBException> e(new CDBException(rc));
    e->BuildErrorString(&m_ex.db, m_ex.hstmt);
    m_ex.db.NoteFailure(*e);
    Fail(e.release());
}

void StatementRun::Finish()
{
    const Stop stop = End();
    if (m_bTrace)
        Trace(NULL);
    if (AFX_LIKELY(stop == Stop::none))
        return;
    SQLSMALLINT nCols = 0;
    if (SQL_SUCCEEDED(SQLNumResultCols(m_ex.hstmt, &nCols)) && nCols == 0)
        return;
    AfxThrowDBStateException(stop == Stop::timedOut ? "HYT00" : "HY008", StoppedMessage(stop, true));
}

void StatementRun::Fail(CDBException* e)
{
    // A failed execution has been through here already.
    if (m_bEnded)
        throw e;
    const Stop stop = End();
    const CString state = e->m_strSQLState;
    if (m_bTrace)
        Trace(state);
    const CString message = StoppedMessage(stop, IsStoppedState(state));
    if (!message.IsEmpty())
        e->AddOwnRecord(state, message);
    throw e;
}

// Why the statement stopped, naming it; empty when it was not stopped.
CString StatementRun::StoppedMessage(Stop stop, bool bStoppedState) const
{
    CString text;
    const CString name = StatementName(m_ex.lpszSQL);
    if (stop == Stop::cancelled)
        text.Format("The statement was cancelled: %s", static_cast<LPCTSTR>(name));
    else if (stop == Stop::timedOut)
        text.Format("The statement ran past the query timeout of %u s: %s", m_nTimeout, static_cast<LPCTSTR>(name));
    else if (bStoppedState && m_nTimeout)
        text.Format("The statement was stopped, with a query timeout of %u s: %s", m_nTimeout,
                    static_cast<LPCTSTR>(name));
    else if (bStoppedState)
        text.Format("The statement was stopped: %s", static_cast<LPCTSTR>(name));
    return text;
}

void StatementRun::Trace(const char* lpszState)
{
    std::vector<TracedParam> params;
    if (m_ex.pfnParams)
        m_ex.pfnParams(m_ex.pParamSource, params);
    TracedRun run;
    run.lpszSQL = m_ex.lpszSQL;
    run.pParams = &params;
    run.nParamRows = m_ex.nParamRows;
    run.lpszFailedState = lpszState;
    run.lpszWarning = m_szWarning;
    run.dMillis = std::chrono::duration<double, std::milli>(Clock::now() - m_started).count();
    TraceStatement(m_ex.hstmt, run);
}

SQLRETURN Execute(const Execution& ex, std::initializer_list<RETCODE> accepted)
{
    StatementRun run(ex);
    const SQLRETURN rc = run.Execute(accepted);
    run.Finish();
    return rc;
}

}  // namespace odbcsupport
