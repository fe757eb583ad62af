// Internal: the trace line of one statement execution (Trace.h describes
// it) and the statement as error messages name it.
#pragma once

#include <vector>

#include "platform/String.h"

namespace odbcsupport {

// How one parameter of a traced statement is bound (SQLBindParameter's
// arguments), and where its value is.
struct TracedParam {
    SQLSMALLINT nIOType;
    SQLSMALLINT nCType;
    SQLSMALLINT nSQLType;
    const void* pv;  // NULL: the value is not traced
    SQLLEN cbBuffer;
    const SQLLEN* plIndicator;  // NULL: the value is cbBuffer bytes
};

// What the trace line says of one run, from its execution to its first row.
struct TracedRun {
    LPCTSTR lpszSQL;
    const std::vector<TracedParam>* pParams;
    UINT nParamRows;               // rows of values one execution sends: above 1 for arrays and groups
    const char* lpszFailedState;   // the SQLSTATE of a failure; NULL when it succeeded
    const char* lpszWarning;       // the SQLSTATE of the execution's warning, or empty
    double dMillis;
};

// Writes the line of a run on hstmt that has just ended. For one that
// succeeded, asks the statement for its result columns and row count.
void TraceStatement(HSTMT hstmt, const TracedRun& run);

// The statement as messages name it: on one line, passwords masked, cut
// after 200 characters.
CString StatementName(LPCTSTR lpszSQL);

}  // namespace odbcsupport
