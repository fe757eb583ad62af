#include "platform/RowBlock.h"

#include "platform/DBException.h"

void CRowBlock::Reset()
{
    m_columns.clear();
    m_status.clear();
    Discard();
}

void CRowBlock::AddColumn(SQLSMALLINT nCType, SQLLEN cbCell)
{
    m_columns.push_back(Column{nCType, cbCell, {}, {}});
}

size_t CRowBlock::RowBytes() const
{
    size_t cb = sizeof(SQLUSMALLINT);
    for (const Column& column : m_columns)
        cb += static_cast<size_t>(column.cbCell) + sizeof(SQLLEN);
    return cb;
}

BOOL CRowBlock::Bind(CDatabase* pdb, HSTMT hstmt, SQLULEN nRows)
{
    Discard();
    // A driver that cannot keep the size lowers it (01S02) or refuses it; the
    // size it kept is read back either way.
    SQLSetStmtAttr(hstmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(nRows), 0);
    SQLULEN nKept = 1;
    if (!SQL_SUCCEEDED(SQLGetStmtAttr(hstmt, SQL_ATTR_ROW_ARRAY_SIZE, &nKept, 0, NULL)) || nKept < 2 ||
        nKept > nRows) {
        // Result ignored: one row per fetch is every statement's default.
        SQLSetStmtAttr(hstmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
        return FALSE;
    }
    m_status.assign(nKept, SQL_ROW_NOROW);
    AfxCheckSQL(SQLSetStmtAttr(hstmt, SQL_ATTR_ROW_STATUS_PTR, m_status.data(), 0), pdb, hstmt);
    AfxCheckSQL(SQLSetStmtAttr(hstmt, SQL_ATTR_ROWS_FETCHED_PTR, &m_nFetched, 0), pdb, hstmt);
    AfxCheckSQL(SQLSetStmtAttr(hstmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0),
                pdb, hstmt);
    for (size_t i = 0; i < m_columns.size(); ++i) {
        Column& column = m_columns[i];
        column.cells.assign(nKept * static_cast<size_t>(column.cbCell), 0);
        column.indicators.assign(nKept, SQL_NULL_DATA);
        AfxCheckSQL(SQLBindCol(hstmt, static_cast<SQLUSMALLINT>(i + 1), column.nCType, column.cells.data(),
                               column.cbCell, column.indicators.data()),
                    pdb, hstmt, {SQL_SUCCESS});
    }
    return TRUE;
}

BOOL CRowBlock::Advance()
{
    if (m_nRow + 1 >= m_nFetched)
        return FALSE;
    ++m_nRow;
    return TRUE;
}

SQLRETURN CRowBlock::Fetch(CDatabase* pdb, HSTMT hstmt)
{
    m_nFetched = 0;
    m_nRow = 0;
    const SQLRETURN rc = SQLFetch(hstmt);
    if (AFX_LIKELY(rc == SQL_SUCCESS))
        return m_nFetched > 0 ? rc : SQL_NO_DATA;
    if (rc != SQL_SUCCESS_WITH_INFO) {
        m_nFetched = 0;
        return rc;
    }
    if (m_nFetched == 0)
        return SQL_NO_DATA;
    if (!AnyRowFailed())
        return rc;
    CDBException diagnostics(SQL_ERROR);
    diagnostics.BuildErrorString(pdb, hstmt);
    m_strError = diagnostics.m_strError;
    m_strStateNativeOrigin = diagnostics.m_strStateNativeOrigin;
    return rc;
}

bool CRowBlock::AnyRowFailed() const
{
    for (SQLULEN i = 0; i < m_nFetched; ++i) {
        if (m_status[i] == SQL_ROW_ERROR)
            return true;
    }
    return false;
}

void CRowBlock::Discard()
{
    m_nFetched = 0;
    m_nRow = 0;
}

void CRowBlock::ThrowRowError() const
{
    CDBException* e = new CDBException(SQL_ERROR);
    e->m_strError = m_strError;
    e->m_strStateNativeOrigin = m_strStateNativeOrigin;
    throw e;
}

SQLLEN CRowBlock::OctetLength(HSTMT hstmt, SQLUSMALLINT nColumn)
{
    SQLLEN cb = 0;
    if (!SQL_SUCCEEDED(SQLColAttribute(hstmt, nColumn, SQL_DESC_OCTET_LENGTH, NULL, 0, NULL, &cb)))
        return 0;
    return cb;
}
