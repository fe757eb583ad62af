/*
** CRowvane: editing. AddNew, Edit, Update, Delete and CancelUpdate, and
** the values of an edit conformed to their columns.
*/
#include "RecordsetParts.h"

#include <algorithm>

namespace Rowvane {

namespace {

/* A value type a column of another routine than rWide takes: its own, or for a date column its text. */
bool FieldTypeAccepted(DWORD dwType, const ColumnExchange& column)
{
    return dwType == column.dwType || (column.routine == rStamp && dwType == DBVT_STRING);
}

/*
** The exact decimal integer text spells, when it is one an int64_t holds;
** bUnsigned, one a uint64_t holds, given as its bits.
*/
bool ParseWide(const char* text, int64_t& n, bool bUnsigned)
{
    const bool bNegative = *text == '-';
    const char* p = bNegative ? text + 1 : text;
    if (*p == '\0' || (bNegative && bUnsigned))
        return false;
    uint64_t magnitude = 0;
    const uint64_t limit = bUnsigned ? std::numeric_limits<uint64_t>::max()
                           : bNegative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        const unsigned digit = static_cast<unsigned>(*p - '0');
        if (magnitude > (limit - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    n = bNegative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

/*
** The values an edit may write to an integer column of that SQL type: a
** byte (signed or not), a short, or any 64-bit integer for the rest.
*/
bool EditableWide(SWORD nSQLType, int64_t n)
{
    switch (nSQLType) {
    case SQL_TINYINT: return n >= -128 && n <= 255;
    case SQL_SMALLINT: return FitsShort(n);
    default: return true;
    }
}

}  /* namespace */

/*
** The edit state is set before the base call, whose exchanges read it, and
** follows the base's edit mode again when the base refuses.
*/
void CRowvane::AddNew()
{
    KeepFieldRow();
    m_nEditState = 1;
    try {
        CRecordset::AddNew();
    } catch (...) {
        FollowEditMode();
        throw;
    }
    for (int i = 0; i < m_Fields.Columns(); ++i)
        m_Fields[i].SetNull();
    NotifySink(NOTIFY_ADDNEW, 0);
}

void CRowvane::Edit()
{
    KeepFieldRow();
    m_nEditState = 2;
    try {
        CRecordset::Edit();
    } catch (...) {
        FollowEditMode();
        throw;
    }
    NotifySink(NOTIFY_EDIT, 0);
}

/*
** The values are conformed to their slots and their null marks set once,
** here: the exchanges of the base's Update leave them as they are. A
** refused Update leaves the edit pending, its exchanges conforming again.
*/
BOOL CRowvane::Update()
{
    KeepFieldRow();
    MarkFieldsNull();
    m_bSlotsSettled = true;
    BOOL bResult = FALSE;
    try {
        bResult = CRecordset::Update();
    } catch (...) {
        m_bSlotsSettled = false;
        throw;
    }
    m_bSlotsSettled = false;
    m_nEditState = 0;
    SetFetchedTypes();
    NotifySink(NOTIFY_UPDATE, 0);
    return bResult;
}

/*
** The base ends a pending edit before it deletes the row as it was
** fetched: the edit is ended here as CancelUpdate ends it, unheard.
*/
void CRowvane::Delete()
{
    if (m_nEditState)
        RestoreEditedRow();
    KeepFieldRow();
    CRecordset::Delete();
    NotifySink(NOTIFY_DELETE, 0);
}

void CRowvane::CancelUpdate()
{
    RestoreEditedRow();
    NotifySink(NOTIFY_CANCELUPDATE, 0);
}

/* The null mark of each field set from its value, as BindFields sets it while an edit is pending. */
void CRowvane::MarkFieldsNull()
{
    if (!IsOpen())
        return;
    const int nFields = static_cast<int>(m_nFields);
    for (int i = 0; i < nFields; ++i)
        SetFieldNullAt(static_cast<DWORD>(i), ColumnStorage(i), m_Fields.m_values.GetData()[i].IsNull());
}

/*
** Value nIndex conformed to its column and written into the column's slot,
** as BindFields does while an edit is pending. A null value leaves the slot
** to the null state.
*/
void CRowvane::ConformField(int nIndex)
{
    SColumn& column = m_ColumnPlan[nIndex];
    if (IsWide(column.routine)) {
        ConformWide(nIndex);
        return;
    }
    if (column.routine == rStamp) {
        ConformStamp(nIndex);
        return;
    }
    CQueryVar& var = m_Fields[nIndex];
    ConformValue(var, column.dwType);
    if (var.IsNull())
        return;
    switch (column.routine) {
    case rText: WriteSlotText(nIndex, *var.m_pstring, var.m_pstring->GetLength()); break;
    case rDouble: column.dblSlot = var.m_dblVal; break;
    case rSingle: column.fltSlot = var.m_fltVal; break;
    case rBool: column.boolSlot = var.m_boolVal; break;
    default: break;
    }
}

/*
** Checks a value about to be written to integer column nIndex and puts it
** in the column's slot: a number as the column's type would take it, or
** the exact text of an integer; one the column cannot take (a negative one
** for an unsigned BIGINT) throws eTypeMismatch. A null value leaves the
** slot to the null state.
*/
void CRowvane::ConformWide(int nIndex)
{
    CQueryVar& var = m_Fields.m_values.GetData()[nIndex];
    if (var.IsNull())
        return;
    const SColumn& column = m_ColumnPlan[nIndex];
    const bool bUnsigned = column.routine == rUWide;
    int64_t n;
    if (var.m_dwType == DBVT_STRING) {
        if (!ParseWide(*var.m_pstring, n, bUnsigned))
            throw CQueryVar::eTypeMismatch;
    } else {
        const DWORD dwType = var.m_dwType == DBVT_LONG ? DBVT_LONG : column.dwType;
        ConformValue(var, dwType);
        n = dwType == DBVT_SHORT ? var.m_iVal : var.m_lVal;
        if (bUnsigned && n < 0)
            throw CQueryVar::eTypeMismatch;
    }
    if (!EditableWide(m_FieldInfos[nIndex].m_nSQLType, n))
        throw CQueryVar::eTypeMismatch;
    m_ColumnPlan[nIndex].nWide = n;
}

/* An edit being cancelled drops values the caller gave another type. */
void CRowvane::DiscardMismatchedFields()
{
    const int nFields = std::min<int>(static_cast<int>(m_nFields), m_FieldInfos.GetSize());
    for (int i = 0; i < nFields; ++i) {
        CQueryVar& var = m_Fields[i];
        const SColumn& column = m_ColumnPlan[i];
        if (IsWide(column.routine) ? !WideAccepts(i) : !FieldTypeAccepted(var.m_dwType, column))
            var.SetNull();
    }
}

/* TRUE when value nIndex of an integer column conforms to it. */
bool CRowvane::WideAccepts(int nIndex)
{
    try {
        ConformWide(nIndex);
    } catch (CQueryVar::eException) {
        return false;
    }
    return true;
}

/*
** The platform's Move and Requery cancel a pending edit; the field row
** then follows the fetched rows again.
*/
void CRowvane::EndPendingEdit()
{
    if (!m_nEditState)
        return;
    DiscardMismatchedFields();
    m_nEditState = 0;
}

/* The base's edit mode, in the codes of m_nEditState. */
void CRowvane::FollowEditMode()
{
    switch (GetEditMode()) {
    case CRecordset::addnew: m_nEditState = 1; break;
    case CRecordset::edit: m_nEditState = 2; break;
    default: m_nEditState = 0; break;
    }
}

/* Ends a pending edit, the fields given back their fetched values and types. */
void CRowvane::RestoreEditedRow()
{
    DiscardMismatchedFields();
    KeepFieldRow();
    CRecordset::CancelUpdate();
    m_nEditState = 0;
    SetFetchedTypes();
}

}  /* namespace Rowvane */
