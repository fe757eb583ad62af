/*
** CRowvane: block fetch, several rows per driver call into arrays of the
** recordset's own, handed out one per Move.
*/
#include "RecordsetParts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <typeinfo>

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
** Block fetch. Its columns are bound to the arrays of m_Block instead of
** the values' own storage, so no caller's change to a value can move what
** the driver writes to; each Move copies one row of the arrays into the
** values, settling them as FixupFields settles a one-row fetch.
*/

/* Whether this open can read blocks: see SetBlockRows. */
bool CRowvane::BlockFits() const
{
    if (m_nBlockRows < 2 || typeid(*this) != typeid(CRowvane) || m_nCursorType != SQL_CURSOR_FORWARD_ONLY ||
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
    switch (static_cast<Routine>(m_ColumnPlan[nIndex].nRoutine)) {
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

/* The loop of SettleBlockRow that settles a column of the routine: integers, fixed-size values, dates, texts. */
static int BlockGroup(int nRoutine)
{
    return IsWide(nRoutine) ? 0 : nRoutine == rStamp ? 2 : nRoutine == rText ? 3 : 1;
}

/* The block's columns, its plan in SettleBlockRow's order, and its rows; false when a column cannot go. */
bool CRowvane::PlanBlock()
{
    m_Block.Reset();
    m_BlockPlan.SetSize(0);
    const int nFields = m_ColumnPlan.GetSize();
    for (int i = 0; i < nFields; ++i) {
        SQLSMALLINT nCType;
        SQLLEN cbCell;
        if (!BlockCell(i, nCType, cbCell))
            return false;
        m_Block.AddColumn(nCType, cbCell);
    }
    for (int nGroup = 0; nGroup < 4; ++nGroup) {
        for (int i = 0; i < nFields; ++i) {
            const SColumnPlan& plan = m_ColumnPlan[i];
            if (BlockGroup(plan.nRoutine) != nGroup)
                continue;
            const int nStorage = IsWide(plan.nRoutine) ? kWideStorage : KindStorage(m_ColumnKinds[i]);
            SBlockColumn column = {i, plan.nRoutine, plan.dwType, nStorage, nullptr, m_Block.CellBytes(i), nullptr};
            m_BlockPlan.Add(column);
        }
        if (nGroup == 0)
            m_nBlockWide = m_BlockPlan.GetSize();
        else if (nGroup == 1)
            m_nBlockFixed = m_BlockPlan.GetSize() - m_nBlockWide;
        else if (nGroup == 2)
            m_nBlockStamps = m_BlockPlan.GetSize() - m_nBlockWide - m_nBlockFixed;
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
    SBlockColumn* pColumns = m_BlockPlan.GetData();
    CQueryVar* pValues = BoundValues();
    for (int k = 0; k < m_BlockPlan.GetSize(); ++k) {
        SBlockColumn& column = pColumns[k];
        column.pCells = m_Block.Cells(column.nIndex);
        column.pIndicators = m_Block.Indicators(column.nIndex);
        CQueryVar& var = pValues[column.nIndex];
        if (!SlotStorage(column.nStorage) && var.m_nStorage != column.nStorage)
            var.ChangeDataType(column.nStorage);
        if (column.nRoutine == rText)
            var.m_pstring->GetBuffer(static_cast<int>(column.cbCell - 1));
        if (column.nRoutine == rStamp)
            m_StampColumns[column.nIndex].strText.GetBuffer(static_cast<int>(column.cbCell - 1));
    }
}

void CRowvane::ForgetBlock()
{
    m_bBlockFetch = FALSE;
    m_Block.Reset();
    m_BlockPlan.RemoveAll();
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
** The value of a block column other than an integer one, given its
** column's storage back when the caller gave it another; its length slot
** takes the indicator.
*/
inline CQueryVar& CRowvane::BlockValue(CQueryVar* pValues, SQLLEN* pLengths, const SBlockColumn& column, SQLLEN ind)
{
    pLengths[column.nIndex] = ind;
    CQueryVar& var = pValues[column.nIndex];
    if (AFX_UNLIKELY(var.m_nStorage != column.nStorage))
        var.ChangeDataType(column.nStorage);
    return var;
}

/*
** The block's current row into the values: status flags and lengths from
** the indicators, each value its column's type or null, with what a NULL
** leaves in it as the column's routine leaves it. A value the caller gave
** another kind of storage gets its column's back. The plan holds the
** integer columns first, then the fixed-size ones, then the dates, then
** the texts, so each loop settles one kind.
*/
void CRowvane::SettleBlockRow()
{
    if (AFX_UNLIKELY(m_Block.RowFailed()))
        m_Block.ThrowRowError();
    ++m_nRowsRead;
    const SQLULEN nRow = m_Block.Row();
    const SBlockColumn* pColumn = m_BlockPlan.GetData();
    const SBlockColumn* const pWideEnd = pColumn + m_nBlockWide;
    const SBlockColumn* const pFixedEnd = pWideEnd + m_nBlockFixed;
    const SBlockColumn* const pStampEnd = pFixedEnd + m_nBlockStamps;
    const SBlockColumn* const pEnd = pColumn + m_BlockPlan.GetSize();
    CQueryVar* const pValues = m_Fields.m_values.GetData();
    BYTE* const pFlags = m_pbFieldFlags;
    SQLLEN* const pLengths = m_plFieldLength;
    int64_t* const pSlots = m_WideSlots.GetData();  /* hold the row as the one-row fetch's slots do */
    for (; pColumn != pWideEnd; ++pColumn) {
        const int i = pColumn->nIndex;
        const SQLLEN ind = pColumn->pIndicators[nRow];
        pLengths[i] = ind;
        if (AFX_UNLIKELY(ind == SQL_NULL_DATA)) {
            pFlags[i] = AFX_SQL_FIELD_FLAG_NULL;
            pSlots[i] = AFX_RFX_BIGINT_PSEUDO_NULL;
            pValues[i].m_dwType = DBVT_NULL;
            continue;
        }
        pFlags[i] = 0;
        std::memcpy(&pSlots[i], pColumn->pCells + nRow * sizeof pSlots[i], sizeof pSlots[i]);
        StoreWide(pValues[i], pSlots[i], pColumn->dwType, pColumn->nRoutine == rUWide);
    }
    for (; pColumn != pFixedEnd; ++pColumn) {
        const int i = pColumn->nIndex;
        const SQLLEN ind = pColumn->pIndicators[nRow];
        CQueryVar& var = BlockValue(pValues, pLengths, *pColumn, ind);
        const Routine routine = static_cast<Routine>(pColumn->nRoutine);
        if (AFX_UNLIKELY(ind == SQL_NULL_DATA)) {
            pFlags[i] = AFX_SQL_FIELD_FLAG_NULL;
            StoreNullValue(var, routine);
            var.m_dwType = DBVT_NULL;
            continue;
        }
        pFlags[i] = 0;
        const BYTE* pCell = pColumn->pCells + nRow * static_cast<SQLULEN>(pColumn->cbCell);
        if (routine == rDouble) {
            std::memcpy(&var.m_dblVal, pCell, sizeof var.m_dblVal);
        } else {
            double d;
            std::memcpy(&d, pCell, sizeof d);
            var.m_fltVal = static_cast<float>(d);
        }
        var.m_dwType = pColumn->dwType;
    }
    SStampColumn* const pStamps = m_StampColumns.GetData();  /* hold the row's texts as the one-row fetch's slots do */
    for (; pColumn != pStampEnd; ++pColumn) {
        const int i = pColumn->nIndex;
        const SQLLEN ind = pColumn->pIndicators[nRow];
        pLengths[i] = ind;
        SStampColumn& stamp = pStamps[i];
        if (AFX_UNLIKELY(ind == SQL_NULL_DATA)) {
            pFlags[i] = AFX_SQL_FIELD_FLAG_NULL;
            stamp.strText.ReleaseBuffer(0);
            pValues[i].m_dwType = DBVT_NULL;
            continue;
        }
        pFlags[i] = 0;
        if (AFX_UNLIKELY(static_cast<SQLULEN>(ind) >= static_cast<SQLULEN>(pColumn->cbCell))) {
            CutCell(i, ind, pColumn->cbCell, stamp.strText);
        } else {
            std::memcpy(stamp.strText.GetBuffer(static_cast<int>(ind)),
                        pColumn->pCells + nRow * static_cast<SQLULEN>(pColumn->cbCell), static_cast<size_t>(ind));
            stamp.strText.ReleaseBuffer(static_cast<int>(ind));
        }
        if (AFX_UNLIKELY(stamp.nSource != sAsStored) && DriverTextInDoubt(stamp.strText, stamp.nSource))
            ResolveDriverText(i, nRow);
        SettleStamp(pValues[i], stamp);
    }
    for (; pColumn != pEnd; ++pColumn) {
        const int i = pColumn->nIndex;
        const SQLLEN ind = pColumn->pIndicators[nRow];
        CQueryVar& var = BlockValue(pValues, pLengths, *pColumn, ind);
        const bool bNull = ind == SQL_NULL_DATA;
        const SQLLEN cb = bNull ? 0 : ind;
        CString& text = *var.m_pstring;
        if (AFX_UNLIKELY(static_cast<SQLULEN>(cb) >= static_cast<SQLULEN>(pColumn->cbCell))) {
            CutCell(i, ind, pColumn->cbCell, text);
        } else {
            /* A text stops at its first NUL byte, as a one-row fetch reads it. */
            const char* pCell = reinterpret_cast<const char*>(pColumn->pCells + nRow * static_cast<SQLULEN>(pColumn->cbCell));
            const int nLength = static_cast<int>(strnlen(pCell, static_cast<size_t>(cb)));
            std::memcpy(text.GetBuffer(nLength), pCell, static_cast<size_t>(nLength));
            text.ReleaseBuffer(nLength);
        }
        pFlags[i] = bNull ? AFX_SQL_FIELD_FLAG_NULL : 0;
        var.m_dwType = bNull ? DBVT_NULL : pColumn->dwType;
    }
}

/*
** A text the driver cut at its cell, longer than the size it gave its
** column: read whole from the driver's row where the driver can read it
** again, else thrown.
*/
__attribute__((cold)) void CRowvane::CutCell(int nIndex, SQLLEN ind, SQLLEN cbCell, CString& text) const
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
    return std::strncmp(e.m_strStateNativeOrigin, "State:22001,", 12) == 0 &&
           std::strncmp(e.m_strError, kBlockCutText, std::strlen(kBlockCutText)) == 0;
}

}  /* namespace Rowvane */
