/*
 * Returns an open recordset's stored row count, otherwise -1.
 */
#include "platform/RowCount.h"

SQLLEN AfxGetRowCount(CRecordset* prs)
{
    if (!prs || !prs->IsOpen() || prs->m_hstmt == SQL_NULL_HSTMT)
        return -1;
    return prs->m_nRowCount;
}
