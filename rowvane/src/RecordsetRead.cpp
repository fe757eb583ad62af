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

/*
** No value is bound: the driver writes into the slots of the column plan
** (or a block's cells), which no caller reaches. A caller who resized the
** field row gets it back at one value per column (each conformed to its
** column while an edit is pending), and the descriptors follow the values.
*/
void CRowvane::KeepFieldRow()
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
** to the next row, the field row where its columns were described.
*/
inline bool CRowvane::MovesInPlace(WORD wFetchType) const
{
    if (m_nParams != 0 || m_nEditState != 0 || wFetchType != SQL_FETCH_NEXT || !m_bOpen || m_bEOF || m_bBOF ||
        m_nResultCols == 0 || m_Fields.m_values.GetData() != m_pDescribedValues)
        return false;
    return m_bBlockFetch || (ReadsItself() && m_Fields.m_values.GetSize() == static_cast<int>(m_nFields));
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
        KeepFieldRow();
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
** The fix-up after a fetch, run once per row: each value settled from its
** column's slot, texts that came back whole in line; other texts, booleans
** and binary data read by their routines first. Each field's status flags
** are set here from its indicator. The pass is bounded by the base's
** status arrays once: a field past them has no status and is left as it is.
*/
inline __attribute__((always_inline)) void CRowvane::FixupFields()
{
    ++m_nRowsRead;
    const int nFields = static_cast<int>(std::min(m_nFields, m_nAllocatedFields));
    SColumn* pColumns = m_ColumnPlan.GetData();
    const SQLLEN* pLengths = m_plFieldLength;
    BYTE* pFlags = m_pbFieldFlags;
    const bool bWholeTexts = !m_pDatabase->m_bStripTrailingSpaces;
    for (int i = 0; i < nFields; ++i) {
        SColumn& column = pColumns[i];
        bool bNull = pLengths[i] == SQL_NULL_DATA;
        pFlags[i] = bNull ? AFX_SQL_FIELD_FLAG_NULL : 0;
        switch (column.routine) {
        case rWide:
        case rUWide:
            if (bNull)
                column.nWide = AFX_RFX_BIGINT_PSEUDO_NULL;
            break;
        case rStamp:
            FixupStamp(i, bWholeTexts);
            continue;
        case rDouble:
        case rSingle:
            break;
        case rText:
            if (bWholeTexts && WholeText(column.strText, pLengths[i]))
                break;
            [[fallthrough]];
        default:
            pFlags[i] = 0;  /* the routine reads what is not bound, whatever the indicator holds */
            bNull = FixupByRoutine(i);
            break;
        }
        SettleColumn(i, bNull);
    }
    for (UINT i = static_cast<UINT>(nFields); i < m_nAllocatedFields; ++i)
        pFlags[i] = 0;
}

/* A column the fix-up does not settle in line goes through its routine; TRUE when NULL. */
BOOL CRowvane::FixupByRoutine(int nIndex)
{
    CFieldExchange fx(CFieldExchange::Fixup, this);
    fx.m_hstmt = m_hstmt;
    fx.SetFieldType(CFieldExchange::outputColumn);
    fx.m_nFields = static_cast<UINT>(nIndex);  /* the routine numbers its column nIndex + 1 */
    ExchangeColumn(&fx, nIndex);
    return IsFieldStatusNull(static_cast<DWORD>(nIndex));
}

/*
** The fix-up of a date or time column: its text, read whole into the slot
** or by its routine, made the database's own, then the value. A fix-up
** without a fetched row (the end) has no driver's text to mend.
*/
inline __attribute__((always_inline)) void CRowvane::FixupStamp(int nIndex, bool bWholeTexts)
{
    SColumn& column = m_ColumnPlan.GetData()[nIndex];
    CQueryVar& var = m_Fields.m_values.GetData()[nIndex];
    if (!bWholeTexts || !WholeText(column.strText, m_plFieldLength[nIndex])) {
        m_pbFieldFlags[nIndex] = 0;  /* the routine reads what is not bound, whatever the indicator holds */
        if (FixupByRoutine(nIndex)) {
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
