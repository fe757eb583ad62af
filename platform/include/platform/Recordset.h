// A set of rows selected by one SQL statement, read through the record
// field exchange of a derived class (DoFieldExchange).
//
// Opening: the statement's parameters are bound by a BindParam exchange, it
// is executed directly, its result columns are described (GetODBCFieldInfo),
// PreBindFields is called, the columns are bound by a BindFieldToColumn
// exchange, and the first row is fetched through the virtual Move. Each
// fetch is followed by one Fixup exchange. A statement with parameters is
// prepared at its first Requery, unless opened with executeDirect, and
// executed again by the Requeries after it. Editing is done with INSERT, UPDATE and DELETE statements built
// by the exchange; values always travel as bound parameters.
//
// Members are public: exchange routines of other libraries use them.
#pragma once

#include <memory>
#include <vector>

#include "platform/Assert.h"
#include "platform/CatalogQuery.h"
#include "platform/Database.h"
#include "platform/DBException.h"
#include "platform/FieldExchange.h"
#include "platform/MapPtrToPtr.h"
#include "platform/ODBCFieldInfo.h"
#include "platform/RowBlock.h"
#include "platform/Object.h"
#include "platform/String.h"

// Open type argument meaning "the recordset's m_nDefaultType".
#define AFX_DB_USE_DEFAULT_TYPE (0xFFFFFFFF)

// Bits of a field's or parameter's status byte.
#define AFX_SQL_FIELD_FLAG_DIRTY 0x1
#define AFX_SQL_FIELD_FLAG_NULL 0x2

// Per bound field: the edit cache and the bound buffer.
namespace odbcsupport {
class EditStatements;
}

struct CFieldInfo {
    void* m_pvDataCache;    // the cached copy of the field, owned by the recordset
    int m_nDataType;        // cache type code (AFX_RFX_..., RFX.h); 0 without cache
    BYTE m_bStatus;         // the field's status byte saved with the cache
    void* m_pvBindAddress;  // the buffer address bound for the column
    AFX_FIELD_NULL_PROC m_pfnSetNull;  // the field's null marking; NULL until bound
};

class CRecordset : public CObject {
    DECLARE_DYNAMIC(CRecordset)
public:
    enum OpenType {
        dynaset = 0,      // keyset-driven cursor
        snapshot = 1,     // static cursor
        forwardOnly = 2,  // forward-only cursor
        dynamic = 3       // dynamic cursor
    };
    enum OpenOptions {
        none = 0x0,
        readOnly = 0x0004,           // refuse AddNew, Edit and Delete
        appendOnly = 0x0008,         // refuse Edit and Delete
        noDirtyFieldCheck = 0x0020,  // Update of an Edit writes every field
        executeDirect = 0x2000       // never prepared: Requery too runs the text directly
    };
    enum EditMode { noMode = 0, edit = 1, addnew = 2 };

    // A closed recordset on pDatabase (not owned; may be NULL until Open).
    explicit CRecordset(CDatabase* pDatabase = NULL);
    // Closes through this class's own Close.
    ~CRecordset() override;

    // Opens lpszSQL (GetDefaultSQL() when NULL or empty). nOpenType is one of
    // OpenType or AFX_DB_USE_DEFAULT_TYPE; a driver that substitutes another
    // cursor type is accepted. TRUE when open; failures throw CDBException
    // and leave the recordset closed.
    virtual BOOL Open(UINT nOpenType = AFX_DB_USE_DEFAULT_TYPE,
                      LPCTSTR lpszSQL = NULL, DWORD dwOptions = none);
    // Opens the rows of a catalog function (CatalogQuery.h) through the
    // virtual Open, which runs the query on the statement in place of an
    // SQL text and reads its rows as any result's. Read-only; nOpenType as
    // for Open. The query is copied; GetSQL() gives its Describe() text.
    // Requery runs the function again; Open (and so CRowvane's ReOpen)
    // opens SQL text only. Throws CDBException as Open does: HY000 for the
    // empty query or a recordset with parameters, the driver's error when
    // the function fails (the recordset stays closed).
    BOOL OpenCatalog(const CCatalogQuery& query, UINT nOpenType = forwardOnly);
    // Frees the statement and the edit cache. Never throws.
    virtual void Close();
    // Fetches with an SQL_FETCH_... code (SQL_FETCH_RELATIVE moves nRows).
    // A statement without result columns throws CDBException "State:24000".
    // At the end the recordset is at EOF, before the start at BOF; moving
    // further throws. A pending edit is cancelled first.
    virtual void Move(long nRows, WORD wFetchType = SQL_FETCH_RELATIVE);
    // Throws the CDBException Move refuses that move with, before it changes
    // anything: HY010 when closed, HY109 past an end, HY106 for a move other
    // than to the next row on a forward-only cursor. Nothing otherwise.
    void CheckMove(long nRows, WORD wFetchType) const;
    // The fetch of Move(1, SQL_FETCH_NEXT) on a forward-only cursor without
    // its fix-up pass, for a recordset that settles the fetched row itself:
    // TRUE when a row came, FALSE at the end. The caller has made
    // CheckMove's tests, and the recordset has result columns and no pending
    // edit. The status flags of the fields are left as the last row had them.
    BOOL FetchNextRow();
    // FetchNextRow for a statement bound to a block of rows (CRowBlock::Bind):
    // the block's next row, else the next block fetched. TRUE when a row
    // came, FALSE at the end; a failed fetch throws with the block empty.
    BOOL FetchNextBlockRow(CRowBlock& block);
    // CheckMove's exact tests, for a move the in-line test cannot pass.
    void RefuseMove(long nRows, WORD wFetchType) const;
    // Starts a new row: the current row is saved and every column set null.
    virtual void AddNew();
    // Starts editing the current row: the current row is saved.
    virtual void Edit();
    // Writes the pending AddNew (INSERT of the fields set) or Edit (UPDATE
    // of the changed fields); FALSE when no field was set or changed. The
    // row is found by the table's primary key when the result has all of
    // it, else by all its original values, and the changed fields' original
    // values must still hold. An UPDATE that does not hit exactly one row,
    // or fails, throws and is undone; inside the caller's transaction it is
    // rolled back to a savepoint, so the transaction goes on with what it
    // held before. Cursors open on the connection stay open. Without
    // transactions it cannot be undone, and the message says so. After an
    // AddNew the saved row is current again; after an Edit the edited
    // values stay.
    virtual BOOL Update();
    // Deletes the current row, found as Update finds it; throws (and is
    // undone as Update is) unless exactly one row is deleted. IsDeleted
    // until the next move.
    virtual void Delete();
    // Executes again with the current parameter values and fetches the
    // first row of the first result. A prepared statement with result
    // columns is prepared again, so that no driver resumes the old cursor.
    virtual BOOL Requery();
    // Moves to the statement's next result that has columns (results
    // without columns, such as an INSERT's count or a call's status, are
    // passed over): TRUE when there is one, its columns described and bound
    // anew and its first row fetched (IsEOF when it has none); FALSE when
    // none is left, at both ends. What is left of the current result is
    // discarded. A result never asked for is discarded at Close and Requery.
    // Unlike the platform this layer follows, the first row is current on
    // return: no MoveNext is needed.
    virtual BOOL FlushResultSet();
    // Whether FlushResultSet will find a result: looks for it now, which
    // discards what is left of the current result.
    BOOL SeekNextResult();
    // Cancels the recordset's statement if it is running at this moment
    // (Open or Requery up to the first row, an edit's statement), as
    // CDatabase::Cancel does for the connection's; safe from any thread
    // while the recordset lives. The fetches after the first row are not
    // touched.
    void Cancel();
    // The SQL used when Open is given none. Empty here.
    virtual CString GetDefaultSQL();
    // Exchanges the derived class's parameters and fields. Nothing here.
    virtual void DoFieldExchange(CFieldExchange* pFX);
    // TRUE for SQL_SUCCESS and SQL_SUCCESS_WITH_INFO. Check and
    // ThrowDBException serve exchange routines of other libraries; the
    // recordset checks its own calls with AfxCheckSQL (DBException.h).
    virtual BOOL Check(RETCODE nRetCode) const;
    // Called after execution, before the columns are bound. Nothing here.
    virtual void PreBindFields();
    // Throws CDBException from the diagnostics of hstmt (m_hstmt when null).
    virtual void ThrowDBException(RETCODE nRetCode, HSTMT hstmt = SQL_NULL_HSTMT);

    void AssertValid() const override;

    void MoveNext() { Move(1, SQL_FETCH_NEXT); }
    void MovePrev() { Move(-1, SQL_FETCH_PRIOR); }
    void MoveFirst() { Move(1, SQL_FETCH_FIRST); }
    void MoveLast() { Move(-1, SQL_FETCH_LAST); }

    BOOL IsOpen() const { return m_bOpen; }
    BOOL IsBOF() const { return m_bBOF; }
    BOOL IsEOF() const { return m_bEOF; }
    BOOL IsDeleted() const;
    // TRUE when AddNew, Edit and Delete are allowed: not read-only, the
    // connection is updatable, and the query reads plain columns of one table.
    BOOL CanUpdate() const;
    BOOL CanAppend() const;
    BOOL CanScroll() const;
    BOOL CanTransact() const;
    // Ends a pending AddNew or Edit and restores the saved row.
    void CancelUpdate();
    int GetEditMode() const { return m_nEditMode; }
    // The SQL text sent to the driver (for a catalog query its description,
    // never sent); valid until the next Open or Close.
    const CString& GetSQL() const { return m_strSQL; }
    // The table an edit writes to, as the query names it; empty when the
    // query is not updatable.
    const CString& GetTableName() const { return m_strTableName; }

    // Result columns of the statement (0 without a result set).
    short GetODBCFieldCount() const { return m_nResultCols; }
    // Copies the description of result column nIndex (0-based).
    void GetODBCFieldInfo(short nIndex, CODBCFieldInfo& fieldinfo);

    // Sets or clears the null state of the bound variable at pv (all result
    // columns when pv is NULL): the status, the length indicator and, made
    // null, the variable's null value. A variable bound at pv is found by
    // address; all columns, or an address not bound, by a SetFieldNull
    // exchange.
    void SetFieldNull(void* pv, BOOL bNull = TRUE);
    // The same for bound field nField (0-based), whose variable is now at
    // pv (the owner of a field whose variable moves since it was bound knows
    // its index). Nothing for a field not bound yet.
    void SetFieldNullAt(DWORD nField, void* pv, BOOL bNull);
    // Marks field nField (0-based) through pfn, its null marking.
    void MarkFieldNull(DWORD nField, void* pv, BOOL bNull, AFX_FIELD_NULL_PROC pfn);
    // Null state of bound variable pv; throws when pv is not bound.
    BOOL IsFieldNull(void* pv);
    void SetParamNull(int nIndex, BOOL bNull = TRUE);

    // Status storage for m_nFields fields and m_nParams parameters. Arrays
    // whose count is unchanged keep their address (ODBC may hold it).
    void AllocStatusArrays();
    // Status of field or parameter n (0-based).
    BOOL IsFieldStatusNull(DWORD nField) const;
    void SetNullFieldStatus(DWORD nField);
    void ClearNullFieldStatus(DWORD nField);
    BOOL IsFieldStatusDirty(DWORD nField) const;
    void SetDirtyFieldStatus(DWORD nField);
    void ClearDirtyFieldStatus(DWORD nField);
    BYTE GetFieldStatus(DWORD nField) const;
    void SetFieldStatus(DWORD nField, BYTE bFlags);
    BOOL IsParamStatusNull(DWORD nParam) const;
    void SetNullParamStatus(DWORD nParam);
    void ClearNullParamStatus(DWORD nParam);
    // The length/indicator word of field nField (nFieldType outputColumn) or
    // of parameter nField (any parameter type), 0-based. Owned by the
    // recordset; its address stays while the counts stay.
    SQLLEN* GetFieldLengthBuffer(DWORD nField, int nFieldType);

    // Implementation.
    HSTMT m_hstmt;
    CDatabase* m_pDatabase;
    UINT m_nFields;        // fields bound by DoFieldExchange
    UINT m_nParams;        // parameters bound by DoFieldExchange
    UINT m_nDefaultType;   // open type for AFX_DB_USE_DEFAULT_TYPE
    BOOL m_bBOF;
    BOOL m_bEOF;
    CODBCFieldInfo* m_rgODBCFieldInfos;  // one per result column
    CFieldInfo* m_rgFieldInfos;          // one per bound field
    CMapPtrToPtr m_mapFieldIndex;        // variable address -> field number (1-based)
    CMapPtrToPtr m_mapParamIndex;        // variable address -> parameter number (1-based)

    BYTE* m_pbFieldFlags;
    BYTE* m_pbParamFlags;
    SQLLEN* m_plFieldLength;
    SQLLEN* m_plParamLength;
    SQLLEN m_lUnbound;  // the length slot handed out for an item out of range
    UINT m_nAllocatedFields;
    UINT m_nAllocatedParams;

    short m_nResultCols;
    UINT m_nOpenType;       // the open type asked for
    SQLULEN m_nCursorType;  // the cursor type the driver gave, else the one set
    DWORD m_dwOptions;
    BOOL m_bOpen;
    BOOL m_bRowFetched;     // a row was fetched since the last execution
    BOOL m_bDeleted;        // the current row was deleted
    BOOL m_bRebindColumns;  // an edit ended: bind the columns again before the next fetch
    BOOL m_bPrepared;       // m_hstmt holds m_strSQL prepared: executions run SQLExecute
    // How far the statement's results are read: 0 on the first; then each
    // FlushResultSet counts one. A forward-only cursor read to its end looks
    // for the next result with columns at once (MariaDB's connection runs
    // nothing else while one is pending): m_bResultWaiting says it found
    // one, which FlushResultSet takes; m_bResultsDone that none is left.
    int m_nResultSet;
    BOOL m_bResultWaiting;
    BOOL m_bResultsDone;
    SQLLEN m_nRowCount;     // SQLRowCount of the current result, read when it came
    int m_nEditMode;
    BOOL m_bCacheAllocated;
    CString m_strSQL;
    // The catalog query this open runs in place of m_strSQL; empty for SQL.
    CCatalogQuery m_catalog;
    // OpenCatalog's query, for the one Open it calls; NULL otherwise.
    const CCatalogQuery* m_pCatalogToOpen;
    // The updatable table: its name quoted for SQL, and its bare schema and
    // name parts for SQLPrimaryKeys. Empty when the query is not updatable.
    CString m_strTableName;
    CString m_strTableSchema;
    CString m_strTableBare;
    // Per bound field: part of the table's primary key. Empty when the
    // result does not carry the whole key (rows are then found by all
    // their original values). Read on the first edit.
    std::vector<BYTE> m_bKeyField;
    BOOL m_bKeyKnown;
    // Whether a rollback undoes changes to the table (TableRollsBack),
    // read on the first change.
    BOOL m_bTableRollsBack;
    BOOL m_bRollbackKnown;
    // Whether the table has triggers or the like (TableHasWriteHooks), read
    // on the first change where it matters.
    BOOL m_bWriteHooks;
    BOOL m_bWriteHooksKnown;
    // The edit statements prepared so far; freed with the statement.
    std::unique_ptr<odbcsupport::EditStatements> m_pEditStatements;
    // The arguments of the binding each parameter of m_hstmt holds, for
    // BindParameter; emptied with the statement.
    struct CParamBinding {
        SQLSMALLINT nIOType, nCType, nSQLType, nScale;
        SQLULEN nColumnSize;
        SQLPOINTER pv;
        SQLLEN cbBuffer;
        SQLLEN* plLength;
        bool operator==(const CParamBinding& other) const;
    };
    std::vector<CParamBinding> m_paramBindings;

    // Records the variable at pv as field (parameter) number n, 1-based,
    // and pfnSetNull as the field's null marking; IsFieldNull and
    // SetFieldNull find fields by these addresses.
    void MapField(void* pv, UINT nField, AFX_FIELD_NULL_PROC pfnSetNull);
    void MapParam(void* pv, UINT nParam);
    // SQLBindParameter of parameter nParam (1-based) on hstmt. A binding equal
    // to the one the recordset's statement already holds for that parameter
    // is not made again: the driver reads the buffers at each execution.
    SQLRETURN BindParameter(HSTMT hstmt, UINT nParam, SQLSMALLINT nIOType, SQLSMALLINT nCType,
                            SQLSMALLINT nSQLType, SQLULEN nColumnSize, SQLSMALLINT nScale,
                            SQLPOINTER pv, SQLLEN cbBuffer, SQLLEN* plLength);
    // The buffer length (bytes) of the binding that BindParameter made for
    // parameter nParam (1-based) on the recordset's statement; 0 for none.
    SQLLEN GetParamBufferLength(UINT nParam) const;
    // Runs one exchange pass of nOperation over DoFieldExchange.
    void ExchangePass(UINT nOperation);
    // The non-virtual close path: statement, cache, registration. Never throws.
    void CloseStatement();
    void ThrowIfClosed() const;
    void FreeStatusArrays();
    void FreeCache();
    void AllocStatement();
    SQLRETURN SetCursorType(SQLULEN nCursor);
    void PrepareToRepeat();
    void DescribeResult();
    void BindColumns();
    // Describes the current result, lets PreBindFields see it, binds its columns.
    void BindResult();
    // BindResult for a result after the first: the last one's bindings, block
    // and edit cache are dropped first.
    void BindNewResult();
    // Passes over results without columns to the next with columns: TRUE
    // there, FALSE (m_bResultsDone) when none is left. Errors throw.
    BOOL SeekResultWithColumns();
    // m_nRowCount of the current result.
    void ReadRowCount();
    void FetchScroll(long nRows, WORD wFetchType);
    BOOL FetchRow(long nRows, WORD wFetchType);
    BOOL TakeFetch(SQLRETURN rc, long nRows, WORD wFetchType);
    void ReachedEnd(long nRows, WORD wFetchType);
    void ClearFieldFlags(BYTE bFlag);
    void RequireEditable(BOOL bAppend) const;
    void RequireCurrentRow() const;
    void SaveRowForChange();
    void StoreCurrentRow();
    void EndEdit(BOOL bRestore);
    void FindKeyFields();
    BOOL TableRollsBack();
    void RequireOneRow(BOOL bDelete);
    BOOL UpdateAddNew();
    BOOL UpdateEdit();
    // The statements of AddNew, Edit and Delete, made by exchange passes
    // into builder.
    void ComposeInsert(CFieldSQLBuilder& builder);
    void ComposeUpdate(CFieldSQLBuilder& builder);
    void ComposeDelete(CFieldSQLBuilder& builder);
    // Runs the edit statement pfnCompose makes, of kind nKind
    // (CFieldSQLBuilder::Kind); unless it is an INSERT, throws (and rolls
    // back where that can undo it, or refuses it first where the table
    // cannot roll back) when it does not hit exactly one row.
    void ExecuteEdit(int nKind, void (CRecordset::*pfnCompose)(CFieldSQLBuilder&));
    // Whether the statement of builder, refused, may have written something
    // or ended the caller's transaction: it then runs under a savepoint.
    BOOL RefusalMayLeaveWork(const CFieldSQLBuilder& builder);
    // Whether the statement of builder changes one row at most: an INSERT,
    // or a WHERE on the whole primary key with no key value NULL.
    BOOL ChangesOneRowAtMost(const CFieldSQLBuilder& builder) const;
    // Flag bFlag of entry n of a status array of nCount entries: an entry
    // out of range reads clear and is not written.
    static BOOL TestFlag(const BYTE* pFlags, UINT nCount, DWORD n, BYTE bFlag);
    static void ChangeFlag(BYTE* pFlags, UINT nCount, DWORD n, BYTE bFlag, bool bSet);
};

// Tested before every move: in line, the exact tests out of line.
inline void CRecordset::CheckMove(long nRows, WORD wFetchType) const
{
    if (AFX_UNLIKELY(!m_bOpen || m_bEOF || m_bBOF ||
                     (m_nCursorType == SQL_CURSOR_FORWARD_ONLY && wFetchType != SQL_FETCH_NEXT)))
        RefuseMove(nRows, wFetchType);
}

// The status accessors every exchange routine calls per row, inline.
inline BOOL CRecordset::TestFlag(const BYTE* pFlags, UINT nCount, DWORD n, BYTE bFlag)
{
    ASSERT(n < nCount);
    return n < nCount && (pFlags[n] & bFlag);
}

inline void CRecordset::ChangeFlag(BYTE* pFlags, UINT nCount, DWORD n, BYTE bFlag, bool bSet)
{
    ASSERT(n < nCount);
    if (n < nCount)
        pFlags[n] = static_cast<BYTE>(bSet ? pFlags[n] | bFlag : pFlags[n] & ~bFlag);
}

inline BOOL CRecordset::IsFieldStatusNull(DWORD nField) const
{
    return TestFlag(m_pbFieldFlags, m_nAllocatedFields, nField, AFX_SQL_FIELD_FLAG_NULL);
}

inline void CRecordset::SetNullFieldStatus(DWORD nField)
{
    ChangeFlag(m_pbFieldFlags, m_nAllocatedFields, nField, AFX_SQL_FIELD_FLAG_NULL, true);
}

inline void CRecordset::ClearNullFieldStatus(DWORD nField)
{
    ChangeFlag(m_pbFieldFlags, m_nAllocatedFields, nField, AFX_SQL_FIELD_FLAG_NULL, false);
}

inline BOOL CRecordset::IsParamStatusNull(DWORD nParam) const
{
    return TestFlag(m_pbParamFlags, m_nAllocatedParams, nParam, AFX_SQL_FIELD_FLAG_NULL);
}

inline void CRecordset::SetNullParamStatus(DWORD nParam)
{
    ChangeFlag(m_pbParamFlags, m_nAllocatedParams, nParam, AFX_SQL_FIELD_FLAG_NULL, true);
}

inline SQLLEN* CRecordset::GetFieldLengthBuffer(DWORD nField, int nFieldType)
{
    if (nFieldType == CFieldExchange::outputColumn) {
        ASSERT(nField < m_nAllocatedFields);
        return nField < m_nAllocatedFields ? &m_plFieldLength[nField] : &m_lUnbound;
    }
    ASSERT(nField < m_nAllocatedParams);
    return nField < m_nAllocatedParams ? &m_plParamLength[nField] : &m_lUnbound;
}
