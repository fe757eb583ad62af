/*
 * Holds the steps of a field exchange that do not depend on the field's C++ type. The typed
 * routines call MarkIfSet for a new record, SetNullState to set or clear null, and Default to
 * detect changes or hand a field to the SQL builder. The results go into the recordset's status
 * flags and the builder.
 */
#include "platform/FieldExchange.h"

#include "EditSQL.h"
#include "FieldCache.h"
#include "platform/Assert.h"
#include "platform/Recordset.h"

void CFieldExchange::MarkIfSet(UINT nField, BOOL bHasValue)
{
    if (m_prs->IsFieldStatusNull(nField - 1) && !bHasValue)
        return;
    m_prs->SetDirtyFieldStatus(nField - 1);
    m_prs->ClearNullFieldStatus(nField - 1);
}

void CFieldExchange::SetNullState(UINT nField, void* pv, AFX_FIELD_NULL_PROC pfn)
{
    // With no address given, every output column is targeted; otherwise just the variable at that
    // address.
    const bool bTargeted = (m_pvField == NULL && m_nFieldType == static_cast<UINT>(outputColumn)) ||
                           m_pvField == pv;
    if (!bTargeted)
        return;
    m_nFieldFound = nField;
    m_prs->MarkFieldNull(nField - 1, pv, m_bField, pfn);
}

void CFieldExchange::Default(LPCTSTR szName, void* pv, SQLLEN*, int nCType, SQLLEN cbValue, SQLLEN)
{
    const UINT nField = m_nFields;
    switch (m_nOperation) {
    case MarkForUpdate: {
        if (nField < 1 || nField > m_prs->m_nAllocatedFields)
            return;
        const CFieldInfo& fi = m_prs->m_rgFieldInfos[nField - 1];
        const BYTE bNow = m_prs->GetFieldStatus(nField - 1) & AFX_SQL_FIELD_FLAG_NULL;
        // The order matters: a missing cache must be caught before Differs reads it. When the
        // field was null and still is, its value is not compared.
        const bool bChanged = (m_prs->m_dwOptions & CRecordset::noDirtyFieldCheck) ||
                              !fi.m_pvDataCache ||
                              bNow != (fi.m_bStatus & AFX_SQL_FIELD_FLAG_NULL) ||
                              (!bNow && fieldcache::Differs(fi, pv));
        if (bChanged)
            m_prs->SetDirtyFieldStatus(nField - 1);
        return;
    }
    case Name:
    case NameValue:
    case Value:
        if (m_pSQLBuilder && nField >= 1)
            m_pSQLBuilder->AddField(nField, szName, pv, nCType, cbValue);
        return;
    default:
        return;
    }
}
