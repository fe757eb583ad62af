/*
** CRowvane: the read path. Move, the fetch of the next row and the fix-up
** that settles it into the values. What runs for every row is here, so
** that it stays in line.
*/
#include "RecordsetParts.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <typeinfo>

namespace Rowvane {

namespace {

/*
** The address the platform binds for the value's storage of that kind: a
** text's buffer, else the storage itself.
*/
const void* BoundAddress(const CQueryVar& var, int nStorage)
{
    switch (nStorage) {
    case CQueryVar::STORAGE_STRING: return static_cast<LPCTSTR>(*var.m_pstring);
    case CQueryVar::STORAGE_DATE: return var.m_pdate;
    case CQueryVar::STORAGE_BINARY: return var.m_pbinary;
    default: return &var.m_dblVal;
    }
}

}  /* namespace */

/*
** The platform holds the addresses it bound. A caller who gave a column
** value another kind of storage, or resized the field row, has moved them:
** the row is put back to one value per column (each conformed to its
** column while an edit is pending), the descriptors follow the values, and
** the platform binds the columns again before its next fetch. A block
** fetch binds no value: its values only get their columns' storage back.
*/
void CRowvane::KeepFieldBindings()
{
    if (!IsOpen() || m_nFields == 0)
        return;
    const int nFields = static_cast<int>(m_nFields);
    if (m_Fields.m_values.GetSize() != nFields)
        m_Fields.SetSize(nFields);
    if (m_nEditState) {
        for (int i = 0; i < nFields; ++i)
            ConformField(i);
    }
    KeepColumnsDescribed();
    if (m_bBlockFetch) {
        GiveColumnStorage();
        return;
    }
    if (FieldBindingsHold())
        return;
    GiveColumnStorage();
    m_bRebindColumns = TRUE;
}

/* A CRowvane of no derived class, whose DoFieldExchange is this class's own. */
bool CRowvane::OwnsExchange() const
{
    return typeid(*this) == typeid(CRowvane);
}

/* The recordset fetches and settles its rows itself: its own exchange on a forward-only cursor, no edit of the platform's under way. */
inline bool CRowvane::ReadsItself() const
{
    return m_nCursorType == SQL_CURSOR_FORWARD_ONLY && m_nEditMode == CRecordset::noMode && OwnsExchange();
}

/*
** Every test Move makes before its fetch, passed at once: no parameters to
** conform, no edit to end, open with result columns at neither end, moving
** to the next row, the field row where its columns were described and, for
** a one-row fetch of its own, bound.
*/
inline bool CRowvane::MovesInPlace(WORD wFetchType) const
{
    if (m_nParams != 0 || m_nEditState != 0 || wFetchType != SQL_FETCH_NEXT || !m_bOpen || m_bEOF || m_bBOF ||
        m_nResultCols == 0 || m_Fields.m_values.GetData() != m_pDescribedValues)
        return false;
    return m_bBlockFetch ||
           (ReadsItself() && m_Fields.m_values.GetSize() == static_cast<int>(m_nFields) && FieldBindingsHold());
}

void CRowvane::DoFieldExchange(CFieldExchange* pFX)
{
    if (pFX->m_nOperation == CFieldExchange::Fixup && m_nEditState == 0) {
        FixupRow(pFX);
        return;
    }
    if (m_nParams != 0)
        BindParams(pFX);
    if (m_bBlockFetch && pFX->m_nOperation == CFieldExchange::BindFieldToColumn) {
        BindBlock(pFX);
        return;
    }
    BindFields(pFX);
}

/* The fix-up after a fetch: the parameters, the columns, a call's outputs. */
void CRowvane::FixupRow(CFieldExchange* pFX)
{
    if (m_nParams != 0)
        BindParams(pFX);
    FixupFields();
}

/* The platform's move, for a derived class or a scrollable cursor. */
void CRowvane::MoveThroughBase(long nRows, WORD wFetchType)
{
    CRecordset::Move(nRows, wFetchType);
    if (m_bEOF)
        SettleCallOutputs();
}

/* ---- navigation and editing ---- */

/*
** What can be refused is refused before anything changes: the parameters
** the fix-up exchanges, then the move itself. A failure once the fetch is
** under way leaves no current row rather than a row cut half-way. The next
** row of a plain forward-only read passes all of it in one test.
*/
void CRowvane::Move(long nRows, WORD wFetchType)
{
    bool bInPlace = MovesInPlace(wFetchType);
    if (!bInPlace) {
        if (m_nParams != 0)
            ConformParams();
        /*
        ** The platform refuses to fetch from a statement without result
        ** columns (invalid cursor state); that is taken as the end without
        ** the cost of the exception, which a re-executed statement would
        ** otherwise pay on every Requery.
        */
        if (IsOpen() && GetODBCFieldCount() == 0) {
            ReachEnd();
            return;
        }
        CheckMove(nRows, wFetchType);
        EndPendingEdit();
        KeepFieldBindings();
        bInPlace = ReadsItself();
    }
    try {
        if (m_bBlockFetch)
            MoveNextInBlock();
        else if (bInPlace)
            MoveNextInPlace();
        else
            MoveThroughBase(nRows, wFetchType);
    } catch (CDBException* e) {
        if (e->m_strSQLState != "24000") {
            DropCurrentRow();
            throw;
        }
        e->Delete();
        ReachEnd();
        return;
    } catch (...) {
        DropCurrentRow();
        throw;
    }
    NotifySink(NOTIFY_MOVE, 0);
}

/*
** The next row on a forward-only cursor of a plain CRowvane, whose
** DoFieldExchange is this class's own: the fetch, then the fix-up pass run
** directly. CheckMove has let only SQL_FETCH_NEXT through.
*/
inline __attribute__((always_inline)) void CRowvane::MoveNextInPlace()
{
    if (!FetchNextRow()) {
        SettleCallOutputs();
        return;
    }
    if (m_nParams == 0) {
        FixupFields();
        return;
    }
    CFieldExchange fx(CFieldExchange::Fixup, this);
    fx.m_hstmt = m_hstmt;
    FixupRow(&fx);
}

/*
** The fix-up after a fetch, run once per row: numbers and reals are
** settled in line as their exchange routines would settle them, and so are
** texts and dates that came back whole; other texts and dates, booleans,
** bytes and binary data go through their routines. Each field's status
** flags are set here from its indicator, and each value takes its column's
** type, its text (a date's) or null. The pass is bounded by the base's
** status arrays once: a field past them has no status and is left as it is.
*/
inline __attribute__((always_inline)) void CRowvane::FixupFields()
{
    ++m_nRowsRead;
    const int nFields = static_cast<int>(std::min(m_nFields, m_nAllocatedFields));
    CQueryVar* pValues = m_Fields.m_values.GetData();
    SColumn* pColumns = m_ColumnPlan.GetData();
    const SQLLEN* pLengths = m_plFieldLength;
    BYTE* pFlags = m_pbFieldFlags;
    const bool bWholeTexts = !m_pDatabase->m_bStripTrailingSpaces;
    for (int i = 0; i < nFields; ++i) {
        CQueryVar& var = pValues[i];
        SColumn& column = pColumns[i];
        const Routine routine = column.routine;
        const bool bNull = pLengths[i] == SQL_NULL_DATA;
        pFlags[i] = bNull ? AFX_SQL_FIELD_FLAG_NULL : 0;
        if (IsWide(routine)) {
            if (!bNull) {
                StoreWide(var, column.nWide, column.dwType, routine == rUWide);
            } else {
                column.nWide = AFX_RFX_BIGINT_PSEUDO_NULL;
                var.m_dwType = DBVT_NULL;
            }
            continue;
        }
        if (routine == rStamp) {
            FixupStamp(i, var, bWholeTexts);
            continue;
        }
        BOOL bNullValue = bNull;
        if (FixedSize(routine)) {
            if (bNull)
                StoreNullValue(var, routine);
        } else if (routine == rText && bWholeTexts && WholeText(*var.m_pstring, pLengths[i])) {
        } else {
            pFlags[i] = 0;  /* the routine reads what is not bound, whatever the indicator holds */
            bNullValue = FixupByRoutine(i, var, routine);
        }
        var.m_dwType = bNullValue ? DBVT_NULL : column.dwType;
    }
    for (UINT i = static_cast<UINT>(nFields); i < m_nAllocatedFields; ++i)
        pFlags[i] = 0;
}

/* A column the fix-up does not settle in line goes through its routine; TRUE when NULL. */
BOOL CRowvane::FixupByRoutine(int nIndex, CQueryVar& var, int routine)
{
    CFieldExchange fx(CFieldExchange::Fixup, this);
    fx.m_hstmt = m_hstmt;
    fx.SetFieldType(CFieldExchange::outputColumn);
    fx.m_nFields = static_cast<UINT>(nIndex);  /* the routine numbers its column nIndex + 1 */
    if (routine == rStamp)
        ExchangeStampText(&fx, nIndex);
    else
        Exchange(&fx, m_FieldInfos[nIndex].m_strName, var, static_cast<Routine>(routine));
    if (routine == rText)
        KeepBoundRoom(nIndex);  /* a text too long for its buffer binds a larger one */
    return IsFieldStatusNull(static_cast<DWORD>(nIndex));
}

/*
** The fix-up of a date or time column: its text, read whole into the slot
** or by its routine, made the database's own, then the value. A fix-up
** without a fetched row (the end) has no driver's text to mend.
*/
inline __attribute__((always_inline)) void CRowvane::FixupStamp(int nIndex, CQueryVar& var, bool bWholeTexts)
{
    SColumn& column = m_ColumnPlan.GetData()[nIndex];
    if (!bWholeTexts || !WholeText(column.strText, m_plFieldLength[nIndex])) {
        m_pbFieldFlags[nIndex] = 0;  /* the routine reads what is not bound, whatever the indicator holds */
        if (FixupByRoutine(nIndex, var, rStamp)) {
            var.m_dwType = DBVT_NULL;
            return;
        }
    }
    if (column.nSource != sAsStored && !m_bEOF && DriverTextInDoubt(column.strText, column.nSource))
        ResolveDriverText(nIndex, kNoBlockRow);
    SettleStamp(var, column);
}

/* StoreWide for a value past 32 bits (an unsigned one past INT64_MAX), or one that held a text before. */
void CRowvane::StoreWideSlowly(CQueryVar& var, int64_t n, DWORD dwType, bool bUnsigned)
{
    const bool bPastSigned = bUnsigned && n < 0;
    if (FitsLong(n) && !bPastSigned) {
        var.ChangeDataType(CQueryVar::STORAGE_NONE);
        StoreWide(var, n, dwType, false);
        return;
    }
    /* Room for any 64-bit integer, so that the rows after it allocate nothing. */
    const int kMostDigits = 20;
    var.ChangeDataType(CQueryVar::STORAGE_STRING);
    CString& text = *var.m_pstring;
    char* pText = text.GetBuffer(kMostDigits);
    const int nLength = bPastSigned
                            ? std::snprintf(pText, kMostDigits + 1, "%" PRIu64, static_cast<uint64_t>(n))
                            : std::snprintf(pText, kMostDigits + 1, "%" PRId64, n);
    text.ReleaseBuffer(nLength);
    var.m_dwType = DBVT_STRING;
}

/* SettleStamp's text, in the value's string storage, reused row after row. */
void CRowvane::StoreStampText(CQueryVar& var, const CString& text)
{
    if (var.m_nStorage != CQueryVar::STORAGE_STRING)
        var.ChangeDataType(CQueryVar::STORAGE_STRING);
    const int nLength = text.GetLength();
    std::memcpy(var.m_pstring->GetBuffer(nLength), static_cast<const char*>(text), static_cast<size_t>(nLength));
    var.m_pstring->ReleaseBuffer(nLength);
    var.m_dwType = DBVT_STRING;
}

/*
** Each value of a column read at its own storage gets its column's kind of
** storage back (a tag that no longer fits turns null), as the fix-up and
** the accessors expect of it.
*/
void CRowvane::GiveColumnStorage()
{
    CQueryVar* pValues = m_Fields.m_values.GetData();
    const SColumn* pColumns = m_ColumnPlan.GetData();
    const int nFields = std::min(static_cast<int>(m_nFields), m_Fields.m_values.GetSize());
    for (int i = 0; i < nFields; ++i) {
        const int nStorage = pColumns[i].nStorage;
        if (!SlotStorage(nStorage) && pValues[i].m_nStorage != nStorage)
            pValues[i].ChangeDataType(nStorage);
    }
}

/*
** TRUE while every value bound at its own storage has its column's kind of
** storage at the address bound to the column, a text with the room it was
** bound with: the check before each fetch, kept free of calls. The columns
** read through a slot of the recordset need none, as no caller reaches
** the slots. The check reads where each buffer is now rather than trusting
** that nothing moved it, so no call a caller makes on a value (a new kind,
** an assignment that grows a text, a swap of the field row) gets past it;
** a caller who writes into a text's buffer within its length changes only
** what the next fetch overwrites anyway.
*/
inline bool CRowvane::FieldBindingsHold() const
{
    const CQueryVar* pValues = m_Fields.m_values.GetData();
    const CFieldInfo* pInfos = m_rgFieldInfos;
    const SColumn* pColumns = m_ColumnPlan.GetData();
    const int nColumns = m_ColumnPlan.GetSize();
    for (int i = 0; i < nColumns; ++i) {
        const SColumn& column = pColumns[i];
        if (SlotStorage(column.nStorage))
            continue;
        const CQueryVar& var = pValues[i];
        if (var.m_nStorage != column.nStorage || pInfos[i].m_pvBindAddress != BoundAddress(var, column.nStorage))
            return false;
        if (column.nStorage == CQueryVar::STORAGE_STRING && var.m_pstring->GetAllocLength() < column.nBoundRoom)
            return false;
    }
    return true;
}

/*
** A fetch or fix-up that failed has overwritten part of the row: no row is
** current (Edit and Delete refuse) and every field is null until the next
** move.
*/
void CRowvane::DropCurrentRow()
{
    m_bDeleted = TRUE;
    const int nFields = m_Fields.m_values.GetSize();
    CQueryVar* pValues = m_Fields.m_values.GetData();
    for (int i = 0; i < nFields; ++i)
        pValues[i].SetNull();
}

}  /* namespace Rowvane */
