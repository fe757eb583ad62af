/*
** CRowvane: block fetch, several rows per driver call into arrays of the
** recordset's own, handed out one per Move.
*/
#include "RecordsetParts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <platform/Exception.h>

namespace Rowvane {

namespace {

/*
** The bytes of a date or time cell of a block fetch where column sizes are
** limits: every text the drivers give of such a column and its terminator
** (a MariaDB TIME, up to -838:59:59.999999, outruns its described size).
*/
const SQLLEN kStampCell = 64;

/*
** The most bytes a text column of a block fetch may take (a cell holds them
** and the terminator); the most bytes a character takes (UTF-8's, and the
** most of any server encoding); the most the arrays take.
*/
const SQLLEN kBlockTextMost = 4095;
const SQLLEN kCharacterBytesMost = 4;
const size_t kBlockBytes = 1 << 20;

/* How the message of a block fetch's text too long for its cell begins. */
const char kBlockCutText[] = "String data, right truncated in a block fetch";

}  /* namespace */

/*
** Block fetch. Its columns are bound to the arrays of m_Block; each Move
** copies one row of the arrays into the slots of the column plan, where a
** one-row fetch has the driver write, and settles the values from there
** as FixupFields does.
*/

/* Whether this open can read blocks: see SetBlockRows. */
bool CRowvane::BlockFits() const
{
    if (m_nBlockRows < 2 || !OwnsExchange() || m_nCursorType != SQL_CURSOR_FORWARD_ONLY ||
        !(m_dwOptions & CRecordset::readOnly) || m_bCallOutputs || m_pDatabase->m_bStripTrailingSpaces)
        return false;
    return m_ColumnPlan.GetSize() > 0;
}

/*
** Where column nIndex goes in a block: its C type and the bytes of one
** cell; false for a column a block cannot hold (a boolean, a byte, binary
** data, a text TextCellBytes refuses). A single-precision value goes in a
** double cell: MariaDB's driver (and SQLite's) writes SQL_C_FLOAT arrays at
** the step of a double, past their end; the drivers give the double of the
** value their SQL_C_FLOAT gives.
*/
bool CRowvane::BlockCell(int nIndex, SQLSMALLINT& nCType, SQLLEN& cbCell) const
{
    switch (m_ColumnPlan[nIndex].routine) {
    case rWide: nCType = SQL_C_SBIGINT; cbCell = sizeof(int64_t); return true;
    case rUWide: nCType = SQL_C_UBIGINT; cbCell = sizeof(uint64_t); return true;
    case rSingle:
    case rDouble: nCType = SQL_C_DOUBLE; cbCell = sizeof(double); return true;
    case rStamp:
        if (!m_pDatabase->m_bSizesAreLimits)
            return false;
        nCType = SQL_C_CHAR;
        cbCell = kStampCell;
        return true;
    case rText: nCType = SQL_C_CHAR; cbCell = TextCellBytes(nIndex); return cbCell > 0;
    default: return false;
    }
}

/*
** The bytes of a text cell of column nIndex, its terminator included: the
** characters the driver says the column holds at the most bytes a
** character takes, or the bytes it says when more (drivers give the bytes
** of the client encoding, or cap them: PostgreSQL's says 255 for a
** VARCHAR(100)), and never less than a one-row fetch binds. 0 for a column
** a block does not hold: one the driver sizes at neither, or past
** kBlockTextMost, and every text where column sizes are no limits (SQLite
** keeps any length in any column) and a value longer than its cell cannot
** be read again (CutCell).
*/
SQLLEN CRowvane::TextCellBytes(int nIndex) const
{
    if (!m_pDatabase->m_bSizesAreLimits && !m_pDatabase->m_bRereadsBlockRows)
        return 0;
    const SQLLEN cbSaid = CRowBlock::OctetLength(m_hstmt, static_cast<SQLUSMALLINT>(nIndex + 1));
    const SQLLEN nCharacters = static_cast<SQLLEN>(m_FieldInfos[nIndex].m_nPrecision);
    const SQLLEN cbMost = std::max(cbSaid, nCharacters * kCharacterBytesMost);
    if (cbMost <= 0 || cbMost > kBlockTextMost)
        return 0;
    return std::max<SQLLEN>(cbMost, kBoundText) + 1;
}

/* The block's columns and its rows; false when a column cannot go. */
bool CRowvane::PlanBlock()
{
    m_Block.Reset();
    const int nFields = m_ColumnPlan.GetSize();
    for (int i = 0; i < nFields; ++i) {
        SQLSMALLINT nCType;
        SQLLEN cbCell;
        if (!BlockCell(i, nCType, cbCell))
            return false;
        m_Block.AddColumn(nCType, cbCell);
        m_ColumnPlan[i].cbCell = m_Block.CellBytes(i);
    }
    m_nBlockRowsTaken = static_cast<UINT>(std::min<size_t>(m_nBlockRows, kBlockBytes / m_Block.RowBytes()));
    return m_nBlockRowsTaken >= 2;
}

/*
** The binding pass of a block fetch: the arrays in place of the values. A
** driver that keeps fewer than two rows per call gets the values bound.
*/
void CRowvane::BindBlock(CFieldExchange* pFX)
{
    if (!m_Block.Bind(m_pDatabase, m_hstmt, m_nBlockRowsTaken)) {
        ForgetBlock();
        BindFields(pFX);
        return;
    }
    SColumn* pColumns = m_ColumnPlan.GetData();
    CQueryVar* pValues = ColumnValues();
    for (int i = 0; i < m_ColumnPlan.GetSize(); ++i) {
        SColumn& column = pColumns[i];
        column.pCells = m_Block.Cells(i);
        column.pIndicators = m_Block.Indicators(i);
        if (column.routine != rText && column.routine != rStamp)
            continue;
        column.strText.GetBuffer(static_cast<int>(column.cbCell - 1));
        if (column.routine != rText)
            continue;
        CQueryVar& var = pValues[i];
        if (var.m_nStorage != CQueryVar::STORAGE_STRING)
            var.ChangeDataType(CQueryVar::STORAGE_STRING);
        var.m_pstring->GetBuffer(static_cast<int>(column.cbCell - 1));
    }
}

void CRowvane::ForgetBlock()
{
    m_bBlockFetch = FALSE;
    m_Block.Reset();
}

/* The next row of a block fetch; a fresh block settles the parameters too. */
void CRowvane::MoveNextInBlock()
{
    if (!FetchNextBlockRow(m_Block))
        return;
    if (m_nParams != 0 && m_Block.Row() == 0) {
        CFieldExchange fx(CFieldExchange::Fixup, this);
        fx.m_hstmt = m_hstmt;
        BindParams(&fx);
    }
    SettleBlockRow();
}

/*
** Column nIndex of row nRow of the block into its slot, as a one-row fetch
** writes it, and settled from there.
*/
inline __attribute__((always_inline)) void CRowvane::SettleBlockColumn(int nIndex, SQLULEN nRow)
{
    SColumn& column = m_ColumnPlan.GetData()[nIndex];
    const SQLLEN ind = column.pIndicators[nRow];
    const bool bNull = ind == SQL_NULL_DATA;
    const BYTE* pCell = column.pCells + nRow * static_cast<SQLULEN>(column.cbCell);
    m_pbFieldFlags[nIndex] = bNull ? AFX_SQL_FIELD_FLAG_NULL : 0;
    m_plFieldLength[nIndex] = ind;
    switch (column.routine) {
    case rWide:
    case rUWide:
        if (bNull)
            column.nWide = AFX_RFX_BIGINT_PSEUDO_NULL;
        else
            std::memcpy(&column.nWide, pCell, sizeof column.nWide);
        break;
    case rStamp:
        if (bNull)
            column.strText.ReleaseBuffer(0);
        else
            ReadBlockStamp(nIndex, ind, pCell);
        break;
    case rText:
        ReadBlockText(nIndex, ind, pCell);
        break;
    case rDouble:
        if (!bNull)
            std::memcpy(&column.dblSlot, pCell, sizeof column.dblSlot);
        break;
    default: {
        double d = 0;
        if (!bNull)
            std::memcpy(&d, pCell, sizeof d);
        column.fltSlot = static_cast<float>(d);
        break;
    }
    }
    SettleColumn(nIndex, bNull);
}

/*
** The block's current row into the values: status flags and lengths from
** the indicators, each value its column's type or null, with what a NULL
** leaves in it as the column's routine leaves it. A value the caller gave
** another kind of storage gets its column's back. An integer column's
** slot and a date column's text hold the row as a one-row fetch's do.
*/
void CRowvane::SettleBlockRow()
{
    if (m_Block.RowFailed())
        m_Block.ThrowRowError();
    ++m_nRowsRead;
    const SQLULEN nRow = m_Block.Row();
    const int nColumns = m_ColumnPlan.GetSize();
    for (int i = 0; i < nColumns; ++i)
        SettleBlockColumn(i, nRow);
}

/* A date or time cell into its column's text, made the database's own. */
void CRowvane::ReadBlockStamp(int nIndex, SQLLEN ind, const BYTE* pCell)
{
    SColumn& column = m_ColumnPlan.GetData()[nIndex];
    if (static_cast<SQLULEN>(ind) >= static_cast<SQLULEN>(column.cbCell)) {
        CutCell(nIndex, ind, column.cbCell, column.strText);
    } else {
        std::memcpy(column.strText.GetBuffer(static_cast<int>(ind)), pCell, static_cast<size_t>(ind));
        column.strText.ReleaseBuffer(static_cast<int>(ind));
    }
    if (column.nSource != sAsStored && DriverTextInDoubt(column.strText, column.nSource))
        ResolveDriverText(nIndex, m_Block.Row());
}

/* A text cell into its column's slot; a text stops at its first NUL byte, as a one-row fetch reads it. */
void CRowvane::ReadBlockText(int nIndex, SQLLEN ind, const BYTE* pCell)
{
    SColumn& column = m_ColumnPlan.GetData()[nIndex];
    const SQLLEN cb = ind == SQL_NULL_DATA ? 0 : ind;
    if (static_cast<SQLULEN>(cb) >= static_cast<SQLULEN>(column.cbCell)) {
        CutCell(nIndex, ind, column.cbCell, column.strText);
        return;
    }
    const char* pText = reinterpret_cast<const char*>(pCell);
    const int nLength = static_cast<int>(strnlen(pText, static_cast<size_t>(cb)));
    std::memcpy(column.strText.GetBuffer(nLength), pText, static_cast<size_t>(nLength));
    column.strText.ReleaseBuffer(nLength);
}

/*
** A text the driver cut at its cell, longer than the size it gave its
** column: read whole from the driver's row where the driver can read it
** again, else thrown.
*/
void CRowvane::CutCell(int nIndex, SQLLEN ind, SQLLEN cbCell, CString& text) const
{
    if (m_pDatabase->m_bRereadsBlockRows) {
        m_Block.ReadText(m_pDatabase, m_hstmt, nIndex, text);
        return;
    }
    char length[32] = "an unknown number of";
    if (ind != SQL_NO_TOTAL)
        std::snprintf(length, sizeof length, "%lld", static_cast<long long>(ind));
    CString message;
    message.Format("%s: column \"%s\" of this row holds %s bytes, more than the %lld its cell holds; one row per "
                   "fetch reads it.",
                   kBlockCutText, static_cast<LPCTSTR>(m_FieldInfos[nIndex].m_strName), length,
                   static_cast<long long>(cbCell - 1));
    AfxThrowDBStateException("22001", message);
}

BOOL CRowvane::IsBlockCut(const CDBException& e)
{
    return e.m_strSQLState == "22001" &&
           std::strncmp(e.m_strError, kBlockCutText, std::strlen(kBlockCutText)) == 0;
}

}  /* namespace Rowvane */
