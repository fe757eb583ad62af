// One pass of the record field exchange: the recordset creates an exchange
// for an operation and hands it to its DoFieldExchange, which calls one
// exchange routine (RFX_...) per parameter and per bound result column.
#pragma once

#include <iosfwd>

#include "platform/Assert.h"
#include "platform/Types.h"

class CRecordset;
class CFieldSQLBuilder;

// A field's own null marking, recorded when it is bound: with bNull, stores
// the null value into the variable at pv; returns the length indicator the
// field then has (SQL_NULL_DATA, or that of the value as it is).
typedef SQLLEN (*AFX_FIELD_NULL_PROC)(void* pv, BOOL bNull);

class CFieldExchange {
public:
    // Operation codes of a pass.
    enum RFX_Operation {
        BindParam = 0,             // bind each parameter (SQLBindParameter)
        RebindParam = 1,           // parameter buffers unchanged: nothing to do
        BindFieldToColumn = 2,     // bind each result column (SQLBindCol)
        BindFieldForUpdate = 3,    // unused: edits are done with SQL
        UnbindFieldForUpdate = 4,  // unused: edits are done with SQL
        Fixup = 5,                 // after a fetch or execution: null state, lengths
        MarkForAddNew = 6,         // Update of an AddNew: mark set fields dirty
        MarkForUpdate = 7,         // Update of an Edit: mark changed fields dirty
        Name = 8,                  // edit SQL: column names
        NameValue = 9,             // edit SQL: "name = ?" items
        Value = 10,                // edit SQL: "?" items
        SetFieldNull = 11,         // set or clear the null state of m_pvField (or all columns)
        StoreField = 12,           // copy each field into the edit cache
        LoadField = 13,            // restore each field from the edit cache
        AllocCache = 14,           // make the edit cache
        AllocMultiRowBuffer = 15,  // unused: one row per fetch
        DeleteMultiRowBuffer = 16, // unused: one row per fetch
        DumpField = 17             // write "\n" name " = " value to m_pdcDump
    };

    // Field types, set by DoFieldExchange with SetFieldType before the
    // items of that kind.
    enum FieldType {
        noFieldType = -1,
        outputColumn = 0,
        param = SQL_PARAM_INPUT,
        inputParam = param,
        inoutParam = SQL_PARAM_INPUT_OUTPUT,
        outputParam = SQL_PARAM_OUTPUT
    };

    // pvField: the one variable a SetFieldNull pass targets, or NULL for all
    // result columns.
    CFieldExchange(UINT nOperation, CRecordset* prs, void* pvField = NULL);

    // Numbers the next item from 1 within its kind (result columns and
    // parameters are counted apart) and tells whether the operation applies
    // to that kind: to parameters for BindParam and RebindParam, to result
    // columns for every other operation.
    BOOL IsFieldType(UINT* pnField);
    void SetFieldType(UINT nFieldType);
    // TRUE when the operation is one that applies to parameters.
    BOOL IsParamOperation() const;

    // The generic work of an exchange routine for the operations that need
    // no routine-specific code: MarkForUpdate (dirty check against the edit
    // cache; pv is the variable itself, a CString* or CLongBinary* for text
    // and long binary), Name, NameValue and Value (edit SQL; pv is the data,
    // cbValue its length in bytes), and nothing for the unused operations.
    void Default(LPCTSTR szName, void* pv, SQLLEN* plLength, int nCType,
                 SQLLEN cbValue, SQLLEN cbPrecision);

    // Steps every exchange routine shares, for item nField (1-based).
    // MarkForAddNew: a field that holds a value (bHasValue) or was declared
    // not null becomes dirty and not null; the rest stay out of the INSERT.
    void MarkIfSet(UINT nField, BOOL bHasValue);
    // SetFieldNull: when this pass targets pv (or every result column),
    // marks field nField null or not null through pfn, as
    // CRecordset::SetFieldNullAt does, and records nField as found.
    void SetNullState(UINT nField, void* pv, AFX_FIELD_NULL_PROC pfn);

    UINT m_nOperation;
    CRecordset* m_prs;
    UINT m_nFieldType;
    UINT m_nFieldFound;   // SetFieldNull: the number of the item found, or 0
    BOOL m_bField;        // SetFieldNull: TRUE to set null, FALSE to clear
    void* m_pvField;      // SetFieldNull: the target variable, or NULL
    HSTMT m_hstmt;        // the statement BindParam binds on
    std::ostream* m_pdcDump;  // DumpField's stream; not owned

    // Implementation.
    UINT m_nFields;       // result columns numbered so far in this pass
    UINT m_nParams;       // parameters numbered so far in this pass
    CFieldSQLBuilder* m_pSQLBuilder;  // edit SQL of Name/NameValue/Value; not owned
};

// Made for every pass and called for every item of it, so inline.
inline CFieldExchange::CFieldExchange(UINT nOperation, CRecordset* prs, void* pvField)
    : m_nOperation(nOperation),
      m_prs(prs),
      m_nFieldType(static_cast<UINT>(noFieldType)),
      m_nFieldFound(0),
      m_bField(FALSE),
      m_pvField(pvField),
      m_hstmt(SQL_NULL_HSTMT),
      m_pdcDump(NULL),
      m_nFields(0),
      m_nParams(0),
      m_pSQLBuilder(NULL)
{
}

inline void CFieldExchange::SetFieldType(UINT nFieldType) { m_nFieldType = nFieldType; }

inline BOOL CFieldExchange::IsParamOperation() const
{
    return m_nOperation == BindParam || m_nOperation == RebindParam;
}

inline BOOL CFieldExchange::IsFieldType(UINT* pnField)
{
    if (m_nFieldType == static_cast<UINT>(outputColumn)) {
        *pnField = ++m_nFields;
        return !IsParamOperation();
    }
    ASSERT(m_nFieldType != static_cast<UINT>(noFieldType));
    if (m_nFieldType == static_cast<UINT>(noFieldType)) {
        *pnField = 0;
        return FALSE;
    }
    *pnField = ++m_nParams;
    return IsParamOperation();
}
