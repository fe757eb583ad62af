/*
** CRowvane: the exchange of the result columns with the platform through
** the slots of the column plan, which the platform binds, marks null while
** an edit is pending and writes; and the one settling of a value from its
** slot.
*/
#include "RecordsetParts.h"

namespace Rowvane {

/* The field row, grown to one value per result column if it is shorter. */
CQueryVar* CRowvane::ColumnValues()
{
    const int nFields = static_cast<int>(m_nFields);
    if (m_Fields.m_values.GetSize() < nFields)
        m_Fields.SetSize(nFields);
    return m_Fields.m_values.GetData();
}

void CRowvane::BindFields(CFieldExchange* pFX)
{
    const int nFields = static_cast<int>(m_nFields);
    ColumnValues();
    for (int i = 0; i < nFields; ++i)
        BindField(pFX, i);
}

/*
** A column is exchanged through its slot: while an edit is pending the
** value is written into the slot first and its null state marked (unless
** SlotsSettled); otherwise the value is made again from the slot
** afterwards. A binary column has none: its value's own storage, given at
** each exchange, takes what the driver reads of it.
*/
void CRowvane::BindField(CFieldExchange* pFX, int nIndex)
{
    CQueryVar& var = m_Fields.m_values.GetData()[nIndex];
    const bool bEditing = m_nEditState != 0;
    if (bEditing && m_ColumnPlan.GetData()[nIndex].routine == rBinary)
        ConformValue(var, DBVT_BINARY);
    if (bEditing && !SlotsSettled(pFX)) {
        ConformField(nIndex);
        SetFieldNullAt(static_cast<DWORD>(nIndex), ColumnStorage(nIndex), var.IsNull());
    }
    pFX->SetFieldType(CFieldExchange::outputColumn);
    ExchangeColumn(pFX, nIndex);
    if (!bEditing)
        SetFetchedType(nIndex);
}

/*
** The slots need not be settled for this exchange: Update settled them
** for all of its own, or the exchange makes every column null.
*/
bool CRowvane::SlotsSettled(const CFieldExchange* pFX) const
{
    return m_bSlotsSettled || (pFX->m_nOperation == CFieldExchange::SetFieldNull && pFX->m_pvField == NULL &&
                               pFX->m_bField);
}

/* The storage the exchange of column nIndex works on: its slot, a binary column's value's own. */
void* CRowvane::ColumnStorage(int nIndex)
{
    SColumn& column = m_ColumnPlan.GetData()[nIndex];
    switch (column.routine) {
    case rWide:
    case rUWide: return &column.nWide;
    case rDouble: return &column.dblSlot;
    case rSingle: return &column.fltSlot;
    case rBool: return &column.boolSlot;
    case rBinary: return BinaryStorage(nIndex);
    default: return &column.strText;
    }
}

/* A binary column's value, given binary storage when the caller gave it another. */
CLongBinary* CRowvane::BinaryStorage(int nIndex)
{
    CQueryVar& var = m_Fields.m_values.GetData()[nIndex];
    if (var.m_nStorage != CQueryVar::STORAGE_BINARY)
        var.ChangeDataType(CQueryVar::STORAGE_BINARY);
    return var.m_pbinary;
}

/* One exchange call for column nIndex, on the storage ColumnStorage gives. */
void CRowvane::ExchangeColumn(CFieldExchange* pFX, int nIndex)
{
    SColumn& column = m_ColumnPlan.GetData()[nIndex];
    const char* szName = m_FieldInfos[nIndex].m_strName;
    switch (column.routine) {
    case rWide: RFX_BigInt(pFX, szName, column.nWide); break;
    case rUWide: RFX_UBigInt(pFX, szName, reinterpret_cast<uint64_t&>(column.nWide)); break;
    case rDouble: RFX_Double(pFX, szName, column.dblSlot); break;
    case rSingle: RFX_Single(pFX, szName, column.fltSlot); break;
    case rBool: RFX_Bool(pFX, szName, column.boolSlot); break;
    case rBinary: RFX_LongBinary(pFX, szName, *BinaryStorage(nIndex)); break;
    /* A date's text goes to the database as text: the driver does not parse it. */
    default: CTamsel::RFX_Text(pFX, szName, column.strText, kBoundText, SQL_VARCHAR, 0); break;
    }
}

/* The fetched value of column nIndex, made from its slot. */
void CRowvane::SetFetchedType(int nIndex)
{
    SettleColumn(nIndex, IsFieldStatusNull(static_cast<DWORD>(nIndex)) != FALSE);
}

/*
** A text into the value's string storage, reused row after row: storage
** the value is given has room for a bound text, so that the rows after it
** allocate nothing.
*/
void CRowvane::StoreText(CQueryVar& var, const char* lpszText, int nLength)
{
    if (var.m_nStorage != CQueryVar::STORAGE_STRING) {
        var.ChangeDataType(CQueryVar::STORAGE_STRING);
        var.m_pstring->GetBuffer(kBoundText);
    }
    std::memcpy(var.m_pstring->GetBuffer(nLength), lpszText, static_cast<size_t>(nLength));
    var.m_pstring->ReleaseBuffer(nLength);
}

/*
** Writes the text slot of column nIndex. A one-row fetch binds it: should
** its buffer move to hold the text, the platform binds it again before the
** next fetch.
*/
void CRowvane::WriteSlotText(int nIndex, const char* lpszText, int nLength)
{
    CString& slot = m_ColumnPlan.GetData()[nIndex].strText;
    char* p = slot.GetBuffer(nLength);
    std::memcpy(p, lpszText, static_cast<size_t>(nLength));
    slot.ReleaseBuffer(nLength);
    if (!m_bBlockFetch && p != m_rgFieldInfos[nIndex].m_pvBindAddress)
        m_bRebindColumns = TRUE;
}

void CRowvane::SetFetchedTypes()
{
    const int nFields = std::min<int>(static_cast<int>(m_nFields), m_FieldInfos.GetSize());
    for (int i = 0; i < nFields; ++i)
        SetFetchedType(i);
}

}  /* namespace Rowvane */
