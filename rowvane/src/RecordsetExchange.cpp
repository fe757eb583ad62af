/*
** CRowvane: the exchange of the result columns with the platform, which
** binds them, reports their null state while an edit is pending, and
** writes them.
*/
#include "RecordsetParts.h"

namespace Rowvane {

namespace {

/*
** Set while BindFields reports one value's null state to the base, whose
** own exchange re-enters BindFields on the same thread.
*/
thread_local BOOL s_bInSetFieldNull = FALSE;

class CInSetFieldNull {
public:
    CInSetFieldNull() { s_bInSetFieldNull = TRUE; }
    ~CInSetFieldNull() { s_bInSetFieldNull = FALSE; }
};

/* The value's type after an exchange with no edit pending: its column's, or null. */
void GiveFetchedType(const CRecordset& rs, CQueryVar& var, const ColumnExchange& column, int nIndex)
{
    var.m_dwType = column.dwType;
    if (rs.IsFieldStatusNull(static_cast<DWORD>(nIndex)))
        var.m_dwType = DBVT_NULL;
}

}  /* namespace */

void Exchange(CFieldExchange* pFX, const char* szName, CQueryVar& var, Routine routine)
{
    switch (routine) {
    case rBool: RFX_Bool(pFX, szName, var.m_boolVal); break;
    case rByte: RFX_Byte(pFX, szName, var.m_chVal); break;
    case rInt: RFX_Int(pFX, szName, var.m_lVal); break;
    case rLong: RFX_Long(pFX, szName, var.m_lVal); break;
    case rSingle: RFX_Single(pFX, szName, var.m_fltVal); break;
    case rDouble: RFX_Double(pFX, szName, var.m_dblVal); break;
    case rDate: RFX_Date(pFX, szName, *var.m_pdate); break;
    case rText: CTamsel::RFX_Text(pFX, szName, *var.m_pstring, kBoundText, SQL_VARCHAR, 0); break;
    case rBinary: RFX_LongBinary(pFX, szName, *var.m_pbinary); break;
    case rWide:
    case rUWide:
    case rStamp:
    case rNone: break;
    }
}

/* The field row, grown to one value per bound column if it is shorter. */
CQueryVar* CRowvane::BoundValues()
{
    const int nFields = static_cast<int>(m_nFields);
    if (m_Fields.m_values.GetSize() < nFields)
        m_Fields.SetSize(nFields);
    return m_Fields.m_values.GetData();
}

void CRowvane::BindFields(CFieldExchange* pFX)
{
    const int nFields = static_cast<int>(m_nFields);
    CQueryVar* pValues = BoundValues();
    const CODBCFieldInfo* pInfos = m_FieldInfos.GetData();
    const SColumn* pColumns = m_ColumnPlan.GetData();
    const bool bEditing = m_nEditState != 0;
    for (int i = 0; i < nFields; ++i) {
        CQueryVar& var = pValues[i];
        const SColumn& column = pColumns[i];
        if (IsWide(column.routine)) {
            BindWideField(pFX, i);
            continue;
        }
        if (column.routine == rStamp) {
            BindStampField(pFX, i);
            continue;
        }
        if (bEditing)
            ConformValue(var, column.dwType);
        if (var.m_nStorage != column.nStorage)
            var.ChangeDataType(column.nStorage);
        if (bEditing && !s_bInSetFieldNull) {
            CInSetFieldNull guard;
            SetFieldNull(static_cast<void*>(var), var.IsNull());
        }
        pFX->SetFieldType(CFieldExchange::outputColumn);
        Exchange(pFX, pInfos[i].m_strName, var, column.routine);
        if (pFX->m_nOperation == CFieldExchange::BindFieldToColumn && column.routine == rText)
            KeepBoundRoom(i);
        if (!bEditing)
            GiveFetchedType(*this, var, column, i);
    }
}

/* What a text column's buffer was bound with, for the check before each fetch. */
void CRowvane::KeepBoundRoom(int nIndex)
{
    m_ColumnPlan.GetData()[nIndex].nBoundRoom = m_Fields.m_values.GetData()[nIndex].m_pstring->GetAllocLength();
}

/*
** An integer column is exchanged through its 64-bit slot: while an edit is
** pending the value is written into the slot first; otherwise the value is
** made again from the slot afterwards.
*/
void CRowvane::BindWideField(CFieldExchange* pFX, int nIndex)
{
    CQueryVar& var = m_Fields.m_values.GetData()[nIndex];
    int64_t& slot = m_ColumnPlan.GetData()[nIndex].nWide;
    const bool bEditing = m_nEditState != 0;
    /*
    ** Not within the pass that reports a null state: an earlier column's
    ** slot may already hold what a LoadField restored.
    */
    if (bEditing && !s_bInSetFieldNull) {
        ConformWide(nIndex);
        CInSetFieldNull guard;
        SetFieldNull(&slot, var.IsNull());
    }
    pFX->SetFieldType(CFieldExchange::outputColumn);
    if (m_ColumnPlan.GetData()[nIndex].routine == rUWide)
        RFX_UBigInt(pFX, m_FieldInfos[nIndex].m_strName, reinterpret_cast<uint64_t&>(slot));
    else
        RFX_BigInt(pFX, m_FieldInfos[nIndex].m_strName, slot);
    if (!bEditing)
        SetFetchedType(nIndex);
}

/*
** A date or time column is exchanged through the text of its slot: while
** an edit is pending the value is written into the slot first; otherwise
** the value is made again from the slot afterwards.
*/
void CRowvane::BindStampField(CFieldExchange* pFX, int nIndex)
{
    CQueryVar& var = m_Fields.m_values.GetData()[nIndex];
    const bool bEditing = m_nEditState != 0;
    if (bEditing && !s_bInSetFieldNull) {
        ConformStamp(nIndex);
        CInSetFieldNull guard;
        SetFieldNull(&m_ColumnPlan.GetData()[nIndex].strText, var.IsNull());
    }
    pFX->SetFieldType(CFieldExchange::outputColumn);
    ExchangeStampText(pFX, nIndex);
    if (!bEditing)
        SetFetchedType(nIndex);
}

/* A date's text goes to the database as text: the driver does not parse it. */
void CRowvane::ExchangeStampText(CFieldExchange* pFX, int nIndex)
{
    CTamsel::RFX_Text(pFX, m_FieldInfos[nIndex].m_strName, m_ColumnPlan.GetData()[nIndex].strText, kBoundText,
                      SQL_VARCHAR, 0);
}

/* The fetched type of column nIndex, as the exchange gives it. */
void CRowvane::SetFetchedType(int nIndex)
{
    const SColumn& column = m_ColumnPlan[nIndex];
    CQueryVar& var = m_Fields[nIndex];
    if (!IsWide(column.routine) && column.routine != rStamp) {
        GiveFetchedType(*this, var, column, nIndex);
        return;
    }
    if (IsFieldStatusNull(static_cast<DWORD>(nIndex)))
        var.SetNull();
    else if (column.routine == rStamp)
        SettleStamp(var, column);
    else
        StoreWide(var, column.nWide, column.dwType, column.routine == rUWide);
}

void CRowvane::SetFetchedTypes()
{
    const int nFields = std::min<int>(static_cast<int>(m_nFields), m_FieldInfos.GetSize());
    for (int i = 0; i < nFields; ++i)
        SetFetchedType(i);
}

}  /* namespace Rowvane */
