/*
 * Asks the driver for a recordset's row count; -1 means it is unknown.
 */
#include "platform/RowCount.h"

SQLLEN AfxGetRowCount(CRecordset* prs)
{
    if (!prs || !prs->IsOpen() || prs->m_hstmt == SQL_NULL_HSTMT)
        return -1;
    SQLLEN nRows = -1;
    if (!SQL_SUCCEEDED(SQLRowCount(prs->m_hstmt, &nRows)))
        return -1;
    return nRows;
}
