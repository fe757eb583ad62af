#include "platform/Recordset.h"

#include <cstdio>

#include "DescribeColumn.h"
#include "EditSQL.h"
#include "EditStatements.h"
#include "Execute.h"
#include "Statement.h"
#include "platform/Assert.h"
#include "platform/RFX.h"

IMPLEMENT_DYNAMIC(CRecordset, CObject)

namespace {

SQLULEN CursorTypeOf(UINT nOpenType)
{
    switch (nOpenType) {
    case CRecordset::dynaset:
        return SQL_CURSOR_KEYSET_DRIVEN;
    case CRecordset::forwardOnly:
        return SQL_CURSOR_FORWARD_ONLY;
    case CRecordset::dynamic:
        return SQL_CURSOR_DYNAMIC;
    default:
        return SQL_CURSOR_STATIC;
    }
}

bool IsBackward(long nRows, WORD wFetchType)
{
    return wFetchType == SQL_FETCH_PRIOR || (wFetchType == SQL_FETCH_RELATIVE && nRows < 0);
}

bool IsForward(long nRows, WORD wFetchType)
{
    return wFetchType == SQL_FETCH_NEXT || (wFetchType == SQL_FETCH_RELATIVE && nRows > 0);
}

bool IsNext(long nRows, WORD wFetchType)
{
    return wFetchType == SQL_FETCH_NEXT || (wFetchType == SQL_FETCH_RELATIVE && nRows == 1);
}

// The parameters of a traced execution: the bindings the recordset made.
void ListParams(const void* pSource, std::vector<odbcsupport::TracedParam>& params)
{
    for (const CRecordset::CParamBinding& b : static_cast<const CRecordset*>(pSource)->m_paramBindings)
        params.push_back({b.nIOType, b.nCType, b.nSQLType, b.pv, b.cbBuffer, b.plLength});
}

// The first execution runs the text directly, whatever the options: the
// PostgreSQL driver answers a prepared statement with a round trip each for
// the prepare and the description, and takes its whole result in one piece
// before copying it into rows of its own, so its peak memory doubles.
// Re-executing the same text with other parameter values is where a plan
// pays: PrepareToRepeat prepares at the first Requery.
//
// Executes rs's statement, runs prepare (what comes between the execution
// and the first fetch), and fetches the first row, as one run: a driver
// that steps through a result (SQLite's) does the work of a query at its
// first fetch, so Cancel and the query timeout reach that fetch too.
template <class Fn>
void RunToFirstRow(CRecordset& rs, Fn prepare)
{
    odbcsupport::Execution ex{*rs.m_pDatabase, &rs, rs.m_hstmt, rs.m_strSQL, rs.m_bPrepared != FALSE, &ListParams, &rs};
    if (!rs.m_catalog.IsEmpty())
        ex.pCatalog = &rs.m_catalog;
    odbcsupport::StatementRun run(ex);
    try {
        run.Execute();
        rs.m_nResultSet = 0;
        rs.m_bResultWaiting = rs.m_bResultsDone = FALSE;
        rs.ReadRowCount();
        // A driver that cannot tell its cursor type leaves the one AllocStatement knew.
        SQLULEN nCursor = SQL_CURSOR_FORWARD_ONLY;
        if (SQL_SUCCEEDED(SQLGetStmtAttr(rs.m_hstmt, SQL_ATTR_CURSOR_TYPE, &nCursor, 0, NULL)))
            rs.m_nCursorType = nCursor;
        prepare();
        rs.m_bBOF = rs.m_bEOF = FALSE;
        rs.m_bRowFetched = FALSE;
        rs.Move(1, SQL_FETCH_NEXT);
    } catch (CDBException* e) {
        run.Fail(e);
    }
    run.Finish();
}

}  // namespace

CRecordset::CRecordset(CDatabase* pDatabase)
    : m_hstmt(SQL_NULL_HSTMT),
      m_pDatabase(pDatabase),
      m_nFields(0),
      m_nParams(0),
      m_nDefaultType(snapshot),
      m_bBOF(TRUE),
      m_bEOF(TRUE),
      m_rgODBCFieldInfos(NULL),
      m_rgFieldInfos(NULL),
      m_pbFieldFlags(NULL),
      m_pbParamFlags(NULL),
      m_plFieldLength(NULL),
      m_plParamLength(NULL),
      m_lUnbound(0),
      m_nAllocatedFields(0),
      m_nAllocatedParams(0),
      m_nResultCols(0),
      m_nOpenType(snapshot),
      m_nCursorType(SQL_CURSOR_STATIC),
      m_dwOptions(none),
      m_bOpen(FALSE),
      m_bRowFetched(FALSE),
      m_bDeleted(FALSE),
      m_bRebindColumns(FALSE),
      m_bPrepared(FALSE),
      m_nResultSet(0),
      m_bResultWaiting(FALSE),
      m_bResultsDone(FALSE),
      m_nRowCount(-1),
      m_nEditMode(noMode),
      m_bCacheAllocated(FALSE),
      m_pCatalogToOpen(NULL),
      m_bKeyKnown(FALSE),
      m_bTableRollsBack(TRUE),
      m_bRollbackKnown(FALSE),
      m_bWriteHooks(TRUE),
      m_bWriteHooksKnown(FALSE)
{
}

CRecordset::~CRecordset()
{
    CloseStatement();
    FreeStatusArrays();
}

// Open: statement, parameters, execution, description, columns, first row.
BOOL CRecordset::Open(UINT nOpenType, LPCTSTR lpszSQL, DWORD dwOptions)
{
    ASSERT(!IsOpen());
    CloseStatement();
    if (!m_pDatabase || !m_pDatabase->IsOpen())
        AfxThrowDBStateException("08003", "The recordset has no open connection.");
    m_nOpenType = nOpenType == AFX_DB_USE_DEFAULT_TYPE ? m_nDefaultType : nOpenType;
    if (m_nOpenType > dynamic)
        AfxThrowDBStateException("HY024", "Invalid open type.");
    m_dwOptions = dwOptions;
    m_catalog = m_pCatalogToOpen ? *m_pCatalogToOpen : CCatalogQuery();
    if (!m_catalog.IsEmpty())
        m_strSQL = m_catalog.Describe();
    else
        m_strSQL = (lpszSQL && *lpszSQL) ? CString(lpszSQL) : GetDefaultSQL();
    if (m_strSQL.IsEmpty())
        AfxThrowDBStateException("HY000", "No SQL statement: the SQL text and GetDefaultSQL() are empty.");
    if (!m_catalog.IsEmpty() && m_nParams != 0)
        AfxThrowDBStateException("HY000", "A catalog query takes no parameters.");
    try {
        AllocStatement();
        AllocStatusArrays();
        ExchangePass(CFieldExchange::BindParam);
        RunToFirstRow(*this, [this] {
            BindResult();
            if (m_catalog.IsEmpty())
                editsql::FindUpdatableTable(*this);
            m_bOpen = TRUE;
            m_pDatabase->AddRecordset(this);
        });
    } catch (...) {
        CloseStatement();
        throw;
    }
    return TRUE;
}

// The query is copied first: the one given may be this recordset's own.
BOOL CRecordset::OpenCatalog(const CCatalogQuery& query, UINT nOpenType)
{
    if (query.IsEmpty())
        AfxThrowDBStateException("HY000", "The catalog query is empty.");
    const CCatalogQuery copy(query);
    struct Reset {
        const CCatalogQuery*& p;
        ~Reset() { p = NULL; }
    } reset{m_pCatalogToOpen};
    m_pCatalogToOpen = &copy;
    return Open(nOpenType, NULL, readOnly | executeDirect);
}

void CRecordset::AllocStatement()
{
    HSTMT hstmt = SQL_NULL_HSTMT;
    AfxCheckSQL(SQLAllocHandle(SQL_HANDLE_STMT, m_pDatabase->m_hdbc, &hstmt), m_pDatabase, SQL_NULL_HSTMT);
    m_hstmt = hstmt;
    // Result ignored: read-only is every statement's default concurrency.
    SQLSetStmtAttr(m_hstmt, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_READ_ONLY), 0);
    // A cursor type the driver refuses falls back to static, then to the
    // driver's own. The type is known when the driver took it unchanged;
    // otherwise forward-only is assumed until RunToFirstRow reads it.
    const SQLULEN nCursor = CursorTypeOf(m_nOpenType);
    const SQLRETURN rc = SetCursorType(nCursor);
    if (!SQL_SUCCEEDED(rc) && nCursor != SQL_CURSOR_FORWARD_ONLY)
        m_nCursorType = SetCursorType(SQL_CURSOR_STATIC) == SQL_SUCCESS ? SQL_CURSOR_STATIC
                                                                        : SQL_CURSOR_FORWARD_ONLY;
    else
        m_nCursorType = rc == SQL_SUCCESS ? nCursor : SQL_CURSOR_FORWARD_ONLY;
}

SQLRETURN CRecordset::SetCursorType(SQLULEN nCursor)
{
    return SQLSetStmtAttr(m_hstmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(nCursor), 0);
}

// Prepares a statement that runs again with parameters, unless opened with
// executeDirect. One without parameters runs the same text again, so it
// runs directly: prepared, the PostgreSQL driver would hold its result
// twice. Prepared once, it is executed again from then on; one with result
// columns is prepared again only where the driver would resume the closed
// cursor at the next SQLExecute (CDatabase::RestartsPrepared). The
// statement's parameter and column bindings stay.
void CRecordset::PrepareToRepeat()
{
    if ((m_dwOptions & executeDirect) || m_nParams == 0)
        return;
    if (m_bPrepared && (m_nResultCols == 0 || m_pDatabase->RestartsPrepared()))
        return;
    const SQLRETURN rc =
        SQLPrepare(m_hstmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(static_cast<LPCTSTR>(m_strSQL))),
                   SQL_NTS);
    AfxCheckSQL(rc, m_pDatabase, m_hstmt);
    m_bPrepared = TRUE;
}

void CRecordset::DescribeResult()
{
    SQLSMALLINT nCols = 0;
    AfxCheckSQL(SQLNumResultCols(m_hstmt, &nCols), m_pDatabase, m_hstmt);
    delete[] m_rgODBCFieldInfos;
    m_rgODBCFieldInfos = NULL;
    m_nResultCols = nCols;
    if (nCols <= 0)
        return;
    m_rgODBCFieldInfos = new CODBCFieldInfo[static_cast<size_t>(nCols)];
    for (SQLSMALLINT i = 0; i < nCols; ++i)
        m_rgODBCFieldInfos[i] = odbcsupport::DescribeColumn(m_pDatabase, m_hstmt, static_cast<SQLUSMALLINT>(i + 1));
}

void CRecordset::ReadRowCount()
{
    if (!SQL_SUCCEEDED(SQLRowCount(m_hstmt, &m_nRowCount)))
        m_nRowCount = -1;
}

void CRecordset::BindNewResult()
{
    FreeCache();
    m_mapFieldIndex.RemoveAll();
    // Results ignored: these hold on every statement. A block of the last
    // result may be unmapped already; nothing fetched may reach it.
    SQLFreeStmt(m_hstmt, SQL_UNBIND);
    SQLSetStmtAttr(m_hstmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
    SQLSetStmtAttr(m_hstmt, SQL_ATTR_ROW_STATUS_PTR, NULL, 0);
    SQLSetStmtAttr(m_hstmt, SQL_ATTR_ROWS_FETCHED_PTR, NULL, 0);
    BindResult();
}

void CRecordset::BindResult()
{
    DescribeResult();
    PreBindFields();
    AllocStatusArrays();
    BindColumns();
}

BOOL CRecordset::SeekResultWithColumns()
{
    if (m_nResultCols == 0 && !m_pDatabase->m_bResultsAfterCount) {
        m_bResultsDone = TRUE;
        return FALSE;
    }
    for (;;) {
        const SQLRETURN rc = SQLMoreResults(m_hstmt);
        if (rc == SQL_NO_DATA) {
            m_bResultsDone = TRUE;
            return FALSE;
        }
        AfxCheckSQL(rc, m_pDatabase, m_hstmt, {SQL_SUCCESS, SQL_SUCCESS_WITH_INFO});
        SQLSMALLINT nCols = 0;
        AfxCheckSQL(SQLNumResultCols(m_hstmt, &nCols), m_pDatabase, m_hstmt);
        if (nCols > 0)
            return TRUE;
    }
}

BOOL CRecordset::SeekNextResult()
{
    ThrowIfClosed();
    if (!m_bResultWaiting && !m_bResultsDone)
        m_bResultWaiting = SeekResultWithColumns();
    return m_bResultWaiting;
}

BOOL CRecordset::FlushResultSet()
{
    ThrowIfClosed();
    if (m_nEditMode != noMode)
        EndEdit(TRUE);
    const BOOL bFound = SeekNextResult();
    m_bResultWaiting = FALSE;
    m_bBOF = m_bEOF = TRUE;
    if (!bFound) {
        m_bResultsDone = TRUE;
        return FALSE;
    }
    ++m_nResultSet;
    ReadRowCount();
    // The new result has columns of its own and no updatable table.
    m_strTableName.Empty();
    m_strTableSchema.Empty();
    m_strTableBare.Empty();
    m_bKeyField.clear();
    m_bKeyKnown = FALSE;
    BindNewResult();
    m_bBOF = m_bEOF = FALSE;
    m_bRowFetched = FALSE;
    Move(1, SQL_FETCH_NEXT);
    return TRUE;
}

// Binds the fields to the result columns; a statement without result
// columns has nothing to bind (its first fetch fails with 24000).
void CRecordset::BindColumns()
{
    if (m_nResultCols == 0)
        return;
    if (m_nFields > static_cast<UINT>(m_nResultCols)) {
        char text[128];
        std::snprintf(text, sizeof text, "The recordset binds %u fields but the statement has %d result columns.",
                      m_nFields, m_nResultCols);
        AfxThrowDBStateException("07009", text);
    }
    ExchangePass(CFieldExchange::BindFieldToColumn);
}

void CRecordset::Close() { CloseStatement(); }

void CRecordset::CloseStatement()
{
    m_nEditMode = noMode;
    if (m_hstmt != SQL_NULL_HSTMT)
        odbcsupport::FreeStatement(m_hstmt);
    m_hstmt = SQL_NULL_HSTMT;
    m_bPrepared = FALSE;
    m_paramBindings.clear();
    FreeCache();
    m_mapFieldIndex.RemoveAll();
    m_mapParamIndex.RemoveAll();
    delete[] m_rgODBCFieldInfos;
    m_rgODBCFieldInfos = NULL;
    m_nResultCols = 0;
    m_bBOF = m_bEOF = TRUE;
    m_bDeleted = FALSE;
    m_bRebindColumns = FALSE;
    m_strTableName.Empty();
    m_strTableSchema.Empty();
    m_strTableBare.Empty();
    m_bKeyField.clear();
    m_bKeyKnown = FALSE;
    m_bRollbackKnown = FALSE;
    m_bWriteHooksKnown = FALSE;
    m_pEditStatements.reset();
    if (m_bOpen && m_pDatabase)
        m_pDatabase->RemoveRecordset(this);
    m_bOpen = FALSE;
}

void CRecordset::ThrowIfClosed() const
{
    if (!m_bOpen)
        AfxThrowDBStateException("HY010", "The recordset is not open.");
}

void CRecordset::Move(long nRows, WORD wFetchType)
{
    ThrowIfClosed();
    if (m_nResultCols == 0)
        AfxThrowDBStateException("24000", "Invalid cursor state: the statement has no result columns.");
    if (m_nEditMode != noMode)
        EndEdit(TRUE);
    FetchScroll(nRows, wFetchType);
}

// The fetch of every Move: checks, one fetch, the fix-up. The rare cases
// (an end reached or passed, a rebinding, an error) are kept out of the
// straight path, which runs once per row.
void CRecordset::FetchScroll(long nRows, WORD wFetchType)
{
    if (!FetchRow(nRows, wFetchType))
        return;
    ClearFieldFlags(AFX_SQL_FIELD_FLAG_NULL | AFX_SQL_FIELD_FLAG_DIRTY);
    ExchangePass(CFieldExchange::Fixup);
}

BOOL CRecordset::FetchNextRow()
{
    if (AFX_UNLIKELY(m_bRebindColumns)) {
        m_bRebindColumns = FALSE;
        BindColumns();
    }
    return TakeFetch(SQLFetch(m_hstmt), 1, SQL_FETCH_NEXT);
}

BOOL CRecordset::FetchNextBlockRow(CRowBlock& block)
{
    if (!block.Advance())
        return TakeFetch(block.Fetch(m_pDatabase, m_hstmt), 1, SQL_FETCH_NEXT);
    m_bDeleted = FALSE;
    return TRUE;
}

// FetchScroll's fetch: FALSE when it found no row.
BOOL CRecordset::FetchRow(long nRows, WORD wFetchType)
{
    const bool bForwardOnly = m_nCursorType == SQL_CURSOR_FORWARD_ONLY;
    if (AFX_UNLIKELY(m_bEOF || m_bBOF || (bForwardOnly && !IsNext(nRows, wFetchType))))
        RefuseMove(nRows, wFetchType);
    if (AFX_UNLIKELY(m_bRebindColumns)) {
        m_bRebindColumns = FALSE;
        BindColumns();
    }
    const SQLRETURN rc = bForwardOnly ? SQLFetch(m_hstmt)
                                      : SQLFetchScroll(m_hstmt, static_cast<SQLSMALLINT>(wFetchType),
                                                       static_cast<SQLLEN>(nRows));
    return TakeFetch(rc, nRows, wFetchType);
}

// What a fetch's code makes of the recordset: a row (TRUE), the end of the
// move's direction (FALSE), or the driver's error thrown.
BOOL CRecordset::TakeFetch(SQLRETURN rc, long nRows, WORD wFetchType)
{
    m_bDeleted = FALSE;
    if (AFX_UNLIKELY(rc == SQL_NO_DATA)) {
        ReachedEnd(nRows, wFetchType);
        return FALSE;
    }
    if (AFX_UNLIKELY(rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO))
        AfxThrowDBException(rc, m_pDatabase, m_hstmt);
    m_bBOF = m_bEOF = FALSE;
    m_bRowFetched = TRUE;
    return TRUE;
}

// What a move is refused with: a closed recordset, a move past an end, a
// move other than to the next row on a forward-only cursor.
__attribute__((cold)) void CRecordset::RefuseMove(long nRows, WORD wFetchType) const
{
    ThrowIfClosed();
    if (m_bEOF && IsForward(nRows, wFetchType))
        AfxThrowDBStateException("HY109", "Cannot move past the end of the recordset.");
    if (m_bBOF && IsBackward(nRows, wFetchType))
        AfxThrowDBStateException("HY109", "Cannot move before the start of the recordset.");
    if (m_nCursorType == SQL_CURSOR_FORWARD_ONLY && !IsNext(nRows, wFetchType))
        AfxThrowDBStateException("HY106", "The recordset is forward-only: it can only move to the next row.");
}

// A fetch that found no row: the end in the direction of the move (both
// ends when no row was ever fetched).
__attribute__((cold)) void CRecordset::ReachedEnd(long nRows, WORD wFetchType)
{
    if (IsBackward(nRows, wFetchType)) {
        m_bBOF = TRUE;
    } else if (IsForward(nRows, wFetchType)) {
        m_bEOF = TRUE;
        if (m_nCursorType == SQL_CURSOR_FORWARD_ONLY)
            SeekNextResult();
    } else {
        m_bBOF = m_bEOF = TRUE;
    }
    if (!m_bRowFetched)
        m_bBOF = m_bEOF = TRUE;
}

BOOL CRecordset::Requery()
{
    ThrowIfClosed();
    if (m_nEditMode != noMode)
        EndEdit(TRUE);
    // Result ignored: closing a cursor cannot fail on an open statement, and
    // the execution below reports a statement that cannot run again.
    SQLFreeStmt(m_hstmt, SQL_CLOSE);
    ExchangePass(CFieldExchange::BindParam);
    const BOOL bOtherResult = m_nResultSet != 0;
    PrepareToRepeat();
    try {
        RunToFirstRow(*this, [this, bOtherResult] {
            if (!bOtherResult)
                return;
            BindNewResult();
            if (m_catalog.IsEmpty())
                editsql::FindUpdatableTable(*this);
        });
    } catch (CDBException*) {
        // A statement stopped during its execution is not executed again as
        // it is: MariaDB's driver does not return from SQLExecute of one that
        // its query timeout stopped.
        m_bPrepared = FALSE;
        throw;
    }
    return TRUE;
}

void CRecordset::ExchangePass(UINT nOperation)
{
    CFieldExchange fx(nOperation, this);
    fx.m_hstmt = m_hstmt;
    DoFieldExchange(&fx);
}

CString CRecordset::GetDefaultSQL() { return CString(); }

void CRecordset::DoFieldExchange(CFieldExchange*) {}

BOOL CRecordset::Check(RETCODE nRetCode) const { return SQL_SUCCEEDED(nRetCode); }

void CRecordset::PreBindFields() {}

void CRecordset::ThrowDBException(RETCODE nRetCode, HSTMT hstmt)
{
    AfxThrowDBException(nRetCode, m_pDatabase, hstmt != SQL_NULL_HSTMT ? hstmt : m_hstmt);
}

void CRecordset::AssertValid() const
{
    CObject::AssertValid();
    ASSERT(!m_bOpen || m_hstmt != SQL_NULL_HSTMT);
    ASSERT(m_nFields <= m_nAllocatedFields || !m_bOpen);
}

BOOL CRecordset::IsDeleted() const { return m_bDeleted; }

BOOL CRecordset::CanAppend() const
{
    return m_bOpen && !(m_dwOptions & readOnly) && m_pDatabase->CanUpdate() &&
           !m_strTableName.IsEmpty();
}

BOOL CRecordset::CanUpdate() const { return CanAppend() && !(m_dwOptions & appendOnly); }

BOOL CRecordset::CanScroll() const
{
    return m_bOpen && m_nCursorType != SQL_CURSOR_FORWARD_ONLY;
}

BOOL CRecordset::CanTransact() const { return m_pDatabase && m_pDatabase->CanTransact(); }

void CRecordset::GetODBCFieldInfo(short nIndex, CODBCFieldInfo& fieldinfo)
{
    if (nIndex < 0 || nIndex >= m_nResultCols)
        AfxThrowDBStateException("07009", "Invalid result column index.");
    fieldinfo = m_rgODBCFieldInfos[nIndex];
}

void CRecordset::SetFieldNull(void* pv, BOOL bNull)
{
    void* pnField = NULL;
    if (pv && m_mapFieldIndex.Lookup(pv, pnField)) {
        const DWORD nField = static_cast<DWORD>(reinterpret_cast<uintptr_t>(pnField) - 1);
        if (nField < m_nAllocatedFields && m_rgFieldInfos[nField].m_pfnSetNull) {
            SetFieldNullAt(nField, pv, bNull);
            return;
        }
    }
    CFieldExchange fx(CFieldExchange::SetFieldNull, this, pv);
    fx.m_bField = bNull;
    fx.m_hstmt = m_hstmt;
    DoFieldExchange(&fx);
}

void CRecordset::SetFieldNullAt(DWORD nField, void* pv, BOOL bNull)
{
    ASSERT(nField < m_nAllocatedFields);
    if (nField < m_nAllocatedFields && m_rgFieldInfos[nField].m_pfnSetNull)
        MarkFieldNull(nField, pv, bNull, m_rgFieldInfos[nField].m_pfnSetNull);
}

void CRecordset::MarkFieldNull(DWORD nField, void* pv, BOOL bNull, AFX_FIELD_NULL_PROC pfn)
{
    *GetFieldLengthBuffer(nField, CFieldExchange::outputColumn) = pfn(pv, bNull);
    if (bNull)
        SetNullFieldStatus(nField);
    else
        ClearNullFieldStatus(nField);
}

void CRecordset::MapField(void* pv, UINT nField, AFX_FIELD_NULL_PROC pfnSetNull)
{
    m_mapFieldIndex.SetAt(pv, reinterpret_cast<void*>(static_cast<uintptr_t>(nField)));
    m_rgFieldInfos[nField - 1].m_pfnSetNull = pfnSetNull;
}

void CRecordset::MapParam(void* pv, UINT nParam)
{
    m_mapParamIndex.SetAt(pv, reinterpret_cast<void*>(static_cast<uintptr_t>(nParam)));
}

BOOL CRecordset::IsFieldNull(void* pv)
{
    void* pnField = NULL;
    if (!m_mapFieldIndex.Lookup(pv, pnField))
        AfxThrowDBStateException("HY000", "IsFieldNull: the address is not a bound field.");
    return IsFieldStatusNull(static_cast<DWORD>(reinterpret_cast<uintptr_t>(pnField) - 1));
}

void CRecordset::SetParamNull(int nIndex, BOOL bNull)
{
    if (m_nAllocatedParams != m_nParams)
        AllocStatusArrays();
    if (bNull)
        SetNullParamStatus(static_cast<DWORD>(nIndex));
    else
        ClearNullParamStatus(static_cast<DWORD>(nIndex));
}

void CRecordset::AllocStatusArrays()
{
    if (m_nFields != m_nAllocatedFields) {
        FreeCache();
        delete[] m_pbFieldFlags;
        delete[] m_plFieldLength;
        delete[] m_rgFieldInfos;
        m_pbFieldFlags = NULL;
        m_plFieldLength = NULL;
        m_rgFieldInfos = NULL;
        if (m_nFields > 0) {
            m_pbFieldFlags = new BYTE[m_nFields]();
            m_plFieldLength = new SQLLEN[m_nFields]();
            m_rgFieldInfos = new CFieldInfo[m_nFields]();
        }
        m_nAllocatedFields = m_nFields;
    }
    if (m_nParams != m_nAllocatedParams) {
        delete[] m_pbParamFlags;
        delete[] m_plParamLength;
        m_pbParamFlags = NULL;
        m_plParamLength = NULL;
        if (m_nParams > 0) {
            m_pbParamFlags = new BYTE[m_nParams]();
            m_plParamLength = new SQLLEN[m_nParams]();
        }
        m_nAllocatedParams = m_nParams;
    }
}

void CRecordset::FreeStatusArrays()
{
    FreeCache();
    delete[] m_pbFieldFlags;
    delete[] m_plFieldLength;
    delete[] m_rgFieldInfos;
    delete[] m_pbParamFlags;
    delete[] m_plParamLength;
    m_pbFieldFlags = m_pbParamFlags = NULL;
    m_plFieldLength = m_plParamLength = NULL;
    m_rgFieldInfos = NULL;
    m_nAllocatedFields = m_nAllocatedParams = 0;
}

void CRecordset::ClearFieldFlags(BYTE bFlag)
{
    for (UINT i = 0; i < m_nAllocatedFields; ++i)
        m_pbFieldFlags[i] &= static_cast<BYTE>(~bFlag);
}

BOOL CRecordset::IsFieldStatusDirty(DWORD nField) const
{
    return TestFlag(m_pbFieldFlags, m_nAllocatedFields, nField, AFX_SQL_FIELD_FLAG_DIRTY);
}

void CRecordset::SetDirtyFieldStatus(DWORD nField)
{
    ChangeFlag(m_pbFieldFlags, m_nAllocatedFields, nField, AFX_SQL_FIELD_FLAG_DIRTY, true);
}

void CRecordset::ClearDirtyFieldStatus(DWORD nField)
{
    ChangeFlag(m_pbFieldFlags, m_nAllocatedFields, nField, AFX_SQL_FIELD_FLAG_DIRTY, false);
}

BYTE CRecordset::GetFieldStatus(DWORD nField) const
{
    ASSERT(nField < m_nAllocatedFields);
    return nField < m_nAllocatedFields ? m_pbFieldFlags[nField] : 0;
}

void CRecordset::SetFieldStatus(DWORD nField, BYTE bFlags)
{
    ASSERT(nField < m_nAllocatedFields);
    if (nField < m_nAllocatedFields)
        m_pbFieldFlags[nField] = bFlags;
}

void CRecordset::ClearNullParamStatus(DWORD nParam)
{
    ChangeFlag(m_pbParamFlags, m_nAllocatedParams, nParam, AFX_SQL_FIELD_FLAG_NULL, false);
}

bool CRecordset::CParamBinding::operator==(const CParamBinding& other) const
{
    return nIOType == other.nIOType && nCType == other.nCType && nSQLType == other.nSQLType &&
           nScale == other.nScale && nColumnSize == other.nColumnSize && pv == other.pv &&
           cbBuffer == other.cbBuffer && plLength == other.plLength;
}

SQLRETURN CRecordset::BindParameter(HSTMT hstmt, UINT nParam, SQLSMALLINT nIOType, SQLSMALLINT nCType,
                                    SQLSMALLINT nSQLType, SQLULEN nColumnSize, SQLSMALLINT nScale,
                                    SQLPOINTER pv, SQLLEN cbBuffer, SQLLEN* plLength)
{
    const CParamBinding binding{nIOType, nCType, nSQLType, nScale, nColumnSize, pv, cbBuffer, plLength};
    const bool bOurs = hstmt == m_hstmt && nParam > 0;
    if (bOurs && nParam <= m_paramBindings.size() && m_paramBindings[nParam - 1] == binding)
        return SQL_SUCCESS;
    const SQLRETURN rc = SQLBindParameter(hstmt, static_cast<SQLUSMALLINT>(nParam), nIOType, nCType,
                                          nSQLType, nColumnSize, nScale, pv, cbBuffer, plLength);
    if (!bOurs)
        return rc;
    if (m_paramBindings.size() < nParam)
        m_paramBindings.resize(nParam, CParamBinding{});
    m_paramBindings[nParam - 1] = rc == SQL_SUCCESS ? binding : CParamBinding{};
    return rc;
}

SQLLEN CRecordset::GetParamBufferLength(UINT nParam) const
{
    if (nParam == 0 || nParam > m_paramBindings.size())
        return 0;
    return m_paramBindings[nParam - 1].cbBuffer;
}
