// Internal: the SQL of AddNew, Edit and Delete. The statements are built by
// exchange passes (Name, NameValue, Value) through CFieldExchange::Default;
// every value is a bound parameter and every name is quoted.
#pragma once

#include <vector>

#include "StatementTrace.h"
#include "platform/Recordset.h"

namespace editsql {

// Sets the recordset's table members when its SQL reads plain columns of one
// table (SELECT [ALL] columns or * FROM table [alias] [WHERE/ORDER BY ...]),
// and empties them otherwise.
void FindUpdatableTable(CRecordset& rs);

// The name quoted with the connection's identifier quote character
// (embedded quote characters doubled). A name written without quotes or
// brackets (bQuoted FALSE) is first folded as the data source stores
// unquoted names.
CString QuoteName(const CDatabase& db, LPCTSTR name, BOOL bQuoted);

}  // namespace editsql

class CFieldSQLBuilder {
public:
    enum Mode {
        insertNames,   // Name: the dirty fields' names
        insertValues,  // Value: "?" and the current value of each dirty field
        setValues,     // NameValue: "name = ?" with the current value of each dirty field
        whereOriginal  // NameValue: "name = ?" / "name IS NULL" by the cached original values
    };

    // The kinds of statement, the first entry of a shape.
    enum Kind { insertStatement = 1, updateStatement, deleteStatement, countStatement };

    struct Storage;

    // bText: the SQL text is made; without it only the shape and the
    // parameters are collected. pStorage, when given, lends the builder its
    // room for them while it lives (it must outlive the builder).
    CFieldSQLBuilder(CRecordset& rs, Kind kind, bool bText = true, Storage* pStorage = NULL);
    ~CFieldSQLBuilder();
    CFieldSQLBuilder(const CFieldSQLBuilder&) = delete;
    CFieldSQLBuilder& operator=(const CFieldSQLBuilder&) = delete;

    void Append(LPCTSTR lpsz)
    {
        if (m_bText)
            m_strSQL += lpsz;
    }
    // Runs one exchange pass of nOperation in mode; returns the items added.
    // For whereOriginal, bAllFields selects every field, else the key and
    // dirty fields.
    int Run(UINT nOperation, Mode mode, BOOL bAllFields = FALSE);
    // Called by CFieldExchange::Default for item nField (1-based).
    void AddField(UINT nField, LPCTSTR szName, const void* pv, int nCType, SQLLEN cbValue);

    // One parameter as it is bound.
    struct Param {
        SQLSMALLINT nCType;
        SQLSMALLINT nSQLType;
        SQLULEN nColSize;
        SQLSMALLINT nScale;
        const void* pv;  // NULL: the data is szText
        const void* pvBound;  // the buffer bound: pv, szText or an empty text
        SQLLEN cb;
        SQLLEN ind;
        char szText[48];
    };
    // Room for a builder's shape and parameters, kept from one builder to
    // the next so that they allocate nothing once grown.
    struct Storage {
        std::vector<UINT> shape;
        std::vector<Param> params;
    };

    // Binds the collected parameters to hstmt and executes the statement
    // (odbcsupport::Execute, for the recordset): the builder's own text run
    // directly, or lpszKept, the text kept for hstmt, which is prepared on
    // it when bPrepared and else run directly. pBound, for a kept
    // statement, holds the parameters bound at its last execution (empty at
    // the first): they are bound from there, and only those whose binding
    // changed are bound again. Throws CDBException when a bind or the
    // execution fails.
    void Execute(HSTMT hstmt, LPCTSTR lpszKept = NULL, std::vector<Param>* pBound = NULL, bool bPrepared = false);

    // Whether the text is made (bText).
    bool MakesText() const { return m_bText; }
    // The text made (bText); empty without.
    const CString& GetSQL() const { return m_strSQL; }
    // The statement's shape: its kind, then per pass a 0 and per item its
    // field and whether it is a name, a marker or IS NULL. Two builders of
    // one recordset whose shapes are equal make the same text.
    const std::vector<UINT>& GetShape() const { return m_shape; }
    Kind GetKind() const { return m_kind; }

private:
    static bool SameBinding(const Param& a, const Param& b);
    void Bind(HSTMT hstmt, std::vector<Param>& bound, bool bChangedOnly);

    static void ListParams(const void* pSource, std::vector<odbcsupport::TracedParam>& params);
    bool Selected(UINT nField) const;
    CString FieldName(UINT nField, LPCTSTR szName) const;
    void AddParam(UINT nField, int nCType, const void* pv, SQLLEN cb, BOOL bNull);

    CRecordset& m_rs;
    const Kind m_kind;
    const bool m_bText;
    CString m_strSQL;
    std::vector<UINT> m_shape;
    std::vector<Param> m_params;
    Storage* const m_pStorage;  // lent the room of m_shape and m_params back at the end
    const std::vector<Param>* m_pBound = nullptr;  // the parameters Execute bound
    Mode m_mode;
    BOOL m_bAllFields;
    int m_nItems;
};
