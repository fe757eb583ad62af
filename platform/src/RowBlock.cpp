/*
 * Fetches a result set in blocks of several rows, which the driver writes straight into column
 * arrays, and steps through them in memory. Columns are declared first, because Bind sizes one
 * memory mapping from them and gives the driver pointers into it. Fetch then fills the arrays and
 * Advance walks the rows until the block is used up. The driver also writes the fetched count into
 * this object, so the object must stay at its address while the statement is bound.
 */
#include "platform/RowBlock.h"

#include <sys/mman.h>

#include "platform/DBException.h"
#include "platform/Exception.h"

namespace {

// Bytes rounded up to a multiple of 16, so that every array is aligned for its cells.
size_t Aligned(size_t cb)
{
    // Adding 15 passes the next multiple unless cb already is one, and the mask clears the low
    // four bits: 16 stays 16, 17 gives 32.
    return (cb + 15) & ~size_t{15};
}

}  // namespace

CRowBlock::~CRowBlock()
{
    UnmapArrays();
}

// Forgets the columns too, so AddColumn must run again before the next Bind. The statement keeps
// its old pointers and must not fetch until it is bound anew.
void CRowBlock::Reset()
{
    UnmapArrays();
    m_columns.clear();
    Discard();
}

// Lays the arrays of nRows rows out in one mapping: each column's cells,
// then its indicators, then the row status.
void CRowBlock::MapArrays(SQLULEN nRows)
{
    UnmapArrays();
    // This sum must match the pointer steps below term by term. With 8-byte indicators, 100 rows
    // of one 5-byte column take 512 + 800 + 208 = 1520 bytes.
    size_t cb = 0;
    for (const Column& column : m_columns)
        cb += Aligned(nRows * static_cast<size_t>(column.cbCell)) + Aligned(nRows * sizeof(SQLLEN));
    cb += Aligned(nRows * sizeof(SQLUSMALLINT));
    void* p = mmap(nullptr, cb, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        AfxThrowMemoryException();
    // Set only once the mapping exists: if it fails, the exception leaves the block without
    // arrays.
    m_pArrays = p;
    m_cbArrays = cb;
    BYTE* pNext = static_cast<BYTE*>(p);
    for (Column& column : m_columns) {
        column.pCells = pNext;
        pNext += Aligned(nRows * static_cast<size_t>(column.cbCell));
        column.pIndicators = reinterpret_cast<SQLLEN*>(pNext);
        pNext += Aligned(nRows * sizeof(SQLLEN));
    }
    m_pStatus = reinterpret_cast<SQLUSMALLINT*>(pNext);
}

void CRowBlock::UnmapArrays()
{
    if (m_pArrays)
        munmap(m_pArrays, m_cbArrays);
    // Cleared so that a second call, as from the destructor after Reset, unmaps nothing.
    m_pArrays = nullptr;
    m_cbArrays = 0;
    m_pStatus = nullptr;
    for (Column& column : m_columns) {
        column.pCells = nullptr;
        column.pIndicators = nullptr;
    }
}

void CRowBlock::AddColumn(SQLSMALLINT nCType, SQLLEN cbCell)
{
    // The order of these calls gives the result column: the first one added is bound as column 1.
    m_columns.push_back(Column{nCType, cbCell, nullptr, nullptr});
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
    // Asked for 100 rows, a driver that keeps 10 gets a block of 10. One row, an unreadable size
    // or more than was asked ends in FALSE, with no column bound here.
    if (!SQL_SUCCEEDED(SQLGetStmtAttr(hstmt, SQL_ATTR_ROW_ARRAY_SIZE, &nKept, 0, NULL)) || nKept < 2 ||
        nKept > nRows) {
        // Result ignored: one row per fetch is every statement's default.
        SQLSetStmtAttr(hstmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
        return FALSE;
    }
    MapArrays(nKept);
    AfxCheckSQL(SQLSetStmtAttr(hstmt, SQL_ATTR_ROW_STATUS_PTR, m_pStatus, 0), pdb, hstmt);
    AfxCheckSQL(SQLSetStmtAttr(hstmt, SQL_ATTR_ROWS_FETCHED_PTR, &m_nFetched, 0), pdb, hstmt);
    AfxCheckSQL(SQLSetStmtAttr(hstmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0),
                pdb, hstmt);
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const Column& column = m_columns[i];
        AfxCheckSQL(SQLBindCol(hstmt, static_cast<SQLUSMALLINT>(i + 1), column.nCType, column.pCells,
                               column.cbCell, column.pIndicators),
                    pdb, hstmt, {SQL_SUCCESS});
    }
    return TRUE;
}

BOOL CRowBlock::Advance()
{
    // Adding to the row, rather than subtracting from the unsigned count, keeps an empty block
    // from wrapping around. FALSE leaves the last row current.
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
        // The count may have been written before the failure; zero keeps Advance off those rows.
        m_nFetched = 0;
        return rc;
    }
    if (m_nFetched == 0)
        return SQL_NO_DATA;
    if (!AnyRowFailed())
        return rc;
    // Read now, because the next call on the statement discards its diagnostics. The result stays
    // a success, since other rows of the block may be good; ThrowRowError reports the failed one
    // from these copies.
    CDBException diagnostics(SQL_ERROR);
    diagnostics.BuildErrorString(pdb, hstmt);
    m_strError = diagnostics.m_strError;
    m_strStateNativeOrigin = diagnostics.m_strStateNativeOrigin;
    m_strSQLState = diagnostics.m_strSQLState;
    return rc;
}

bool CRowBlock::AnyRowFailed() const
{
    for (SQLULEN i = 0; i < m_nFetched; ++i) {
        if (m_pStatus[i] == SQL_ROW_ERROR)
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
    e->m_strSQLState = m_strSQLState;
    throw e;
}

// The first piece asks for the length the cell's indicator gave, when it
// gave one; each further piece for what the driver says is left, or as much
// again as is held when it does not say.
void CRowBlock::ReadText(CDatabase* pdb, HSTMT hstmt, int nColumn, CString& text) const
{
    // Rows count from 1 here. Without this step SQLGetData would not read from the row that m_nRow
    // stands on.
    AfxCheckSQL(SQLSetPos(hstmt, static_cast<SQLSETPOSIROW>(m_nRow + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE), pdb,
                hstmt);
    const Column& column = m_columns[static_cast<size_t>(nColumn)];
    const SQLLEN ind = column.pIndicators[m_nRow];
    // Zero, NULL and an unknown total are not positive, so they start with the cell's size.
    SQLLEN cbPiece = ind > 0 ? ind : column.cbCell;
    int nHeld = 0;
    text.Empty();
    for (;;) {
        char* p = text.GetBuffer(nHeld + static_cast<int>(cbPiece));
        SQLLEN cbLeft = 0;
        // The extra byte is for the terminator, which the driver counts in the buffer size but not
        // in cbLeft.
        const SQLRETURN rc = SQLGetData(hstmt, static_cast<SQLUSMALLINT>(nColumn + 1), SQL_C_CHAR, p + nHeld,
                                        cbPiece + 1, &cbLeft);
        if (rc == SQL_NO_DATA || cbLeft == SQL_NULL_DATA) {
            text.ReleaseBuffer(nHeld);
            return;
        }
        if (!SQL_SUCCEEDED(rc)) {
            text.ReleaseBuffer(nHeld);
            AfxThrowDBException(rc, pdb, hstmt);
        }
        if (cbLeft != SQL_NO_TOTAL && cbLeft <= cbPiece) {
            text.ReleaseBuffer(nHeld + static_cast<int>(cbLeft));
            return;
        }
        nHeld += static_cast<int>(cbPiece);
        text.ReleaseBuffer(nHeld);
        // cbLeft counts what was left before this piece: 1000 after a piece of 300 leaves 700.
        // With no total, the pieces go 300, 300, 600, doubling what is held.
        cbPiece = cbLeft == SQL_NO_TOTAL ? nHeld : cbLeft - cbPiece;
    }
}

SQLLEN CRowBlock::OctetLength(HSTMT hstmt, SQLUSMALLINT nColumn)
{
    SQLLEN cb = 0;
    if (!SQL_SUCCEEDED(SQLColAttribute(hstmt, nColumn, SQL_DESC_OCTET_LENGTH, NULL, 0, NULL, &cb)))
        return 0;
    return cb;
}
