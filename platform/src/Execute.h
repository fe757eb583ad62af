// Internal: the one way the classes execute a statement. From its execution
// until its first row is read, CDatabase::Cancel and the owner's Cancel
// reach it and the connection's query timeout bounds it (through the
// driver, or a watchdog where the driver keeps none); with traceSQL it
// writes its trace line; and the error of a statement that was stopped
// names it.
#pragma once

#include <chrono>
#include <initializer_list>
#include <vector>

#include "Cancel.h"
#include "StatementTrace.h"

class CCatalogQuery;
class CDatabase;
class CDBException;

namespace odbcsupport {

// Fills the parameters of a statement being traced; called only then.
typedef void (*ParamLister)(const void* pSource, std::vector<TracedParam>& params);

struct Execution {
    CDatabase& db;
    const void* pOwner;  // whose Cancel reaches it besides the connection's
    HSTMT hstmt;
    LPCTSTR lpszSQL;     // the text run directly, or the one prepared on hstmt
    bool bPrepared;      // SQLExecute, else SQLExecDirect of lpszSQL
    ParamLister pfnParams = nullptr;
    const void* pParamSource = nullptr;
    UINT nParamRows = 1;  // rows of values one execution sends
    const CCatalogQuery* pCatalog = nullptr;  // a catalog function run in place of the text
};

// One run of a statement: made just before its execution, finished once
// its first row is read (or at once for a statement without a result).
// Between the two, Cancel and the timeout reach it.
class StatementRun {
public:
    // Gives the statement the connection's query timeout and registers it.
    explicit StatementRun(const Execution& ex);
    // Unregisters a run that neither finished nor failed (an exception of
    // another kind is leaving). Never throws.
    ~StatementRun();
    StatementRun(const StatementRun&) = delete;
    StatementRun& operator=(const StatementRun&) = delete;

    // Executes the statement; the driver's code when it is one of
    // accepted, else Fail with the statement's diagnostics.
    SQLRETURN Execute(std::initializer_list<RETCODE> accepted = {SQL_SUCCESS, SQL_SUCCESS_WITH_INFO, SQL_NO_DATA});
    // Ends the run and writes its trace line. A statement with a result
    // that a cancel or the timeout reached throws HY008 or HYT00 even when
    // every call succeeded: the driver may have closed its cursor (a cancel
    // outside a call closes it in ODBC 2). One without a result has done
    // its work.
    void Finish();
    // Ends the run that failed with e and throws e, with a last record of
    // e's first state that names the statement when it was cancelled,
    // timed out, or stopped by the driver or server. After the run ended
    // (a failed Execute), throws e as it is.
    [[noreturn]] void Fail(CDBException* e);

private:
    Stop End();
    void Trace(const char* lpszState);
    CString StoppedMessage(Stop stop, bool bStoppedState) const;

    const Execution m_ex;
    Running m_running;
    DWORD m_nTimeout = 0;  // the query timeout in force, seconds
    bool m_bTrace;
    bool m_bEnded = false;  // unregistered: finished, failed or leaving
    std::chrono::steady_clock::time_point m_started;
    char m_szWarning[SQL_SQLSTATE_SIZE + 1] = "";  // traced: the execution's warning
};

// Runs a statement that needs no reading after its execution: one
// StatementRun executed and finished. The driver's code, one of accepted.
SQLRETURN Execute(const Execution& ex,
                  std::initializer_list<RETCODE> accepted = {SQL_SUCCESS, SQL_SUCCESS_WITH_INFO, SQL_NO_DATA});

}  // namespace odbcsupport
