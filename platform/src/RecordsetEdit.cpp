// CRecordset's editing: AddNew, Edit, Update, Delete and CancelUpdate with
// the edit cache, and the statements that write the changes.
#include <cstdio>

#include "EditSQL.h"
#include "EditSavepoint.h"
#include "EditStatements.h"
#include "FieldCache.h"
#include "Statement.h"
#include "platform/Recordset.h"

namespace {

bool AnyDirty(const CRecordset& rs)
{
    for (UINT i = 0; i < rs.m_nAllocatedFields; ++i)
        if (rs.IsFieldStatusDirty(i))
            return true;
    return false;
}

// An update or delete that does not hit exactly one row: nRows it hit
// (bRan) or its WHERE finds, and whether what it wrote stays.
[[noreturn]] void ThrowNotOneRow(bool bDelete, bool bRan, long nRows, bool bWritten)
{
    char text[240];
    std::snprintf(text, sizeof text,
                  "The %s %s %ld rows, expected exactly 1: the row was changed or deleted by "
                  "someone else, or does not identify one row; %s",
                  bDelete ? "delete" : "update", bRan ? "affected" : "would affect", nRows,
                  bWritten ? "the change was written and could not be undone." : "nothing was written.");
    AfxThrowDBStateException("HY000", text);
}

// The recordset's edit statements, made at its first edit.
odbcsupport::EditStatements& EditStatementsOf(CRecordset& rs)
{
    if (!rs.m_pEditStatements)
        rs.m_pEditStatements.reset(new odbcsupport::EditStatements(*rs.m_pDatabase));
    return *rs.m_pEditStatements;
}

// The statement prepared for builder's shape, prepared on its first use
// from the text pfnCompose makes.
odbcsupport::EditStatements::Prepared PreparedEdit(CRecordset& rs, const CFieldSQLBuilder& builder,
                                                   void (CRecordset::*pfnCompose)(CFieldSQLBuilder&))
{
    const odbcsupport::EditStatements::Prepared stmt = EditStatementsOf(rs).Find(builder.GetShape());
    if (stmt.hstmt != SQL_NULL_HSTMT)
        return stmt;
    CFieldSQLBuilder text(rs, builder.GetKind());
    (rs.*pfnCompose)(text);
    return rs.m_pEditStatements->Add(builder.GetShape(), text.GetSQL());
}

// The rows the statement on hstmt changed; -1 when the driver cannot
// count them, which counts as not exactly one.
SQLLEN RowsChanged(HSTMT hstmt)
{
    SQLLEN nRows = 0;
    if (!SQL_SUCCEEDED(SQLRowCount(hstmt, &nRows)))
        return -1;
    return nRows;
}

}  // namespace

// The closed check comes first because a closed recordset may have no database to ask, and
// CloseStatement has emptied the table name the later test reads.
void CRecordset::RequireEditable(BOOL bAppend) const
{
    ThrowIfClosed();
    if (m_dwOptions & readOnly)
        AfxThrowDBStateException("HY000", "The recordset is read-only.");
    if (!m_pDatabase->CanUpdate())
        AfxThrowDBStateException("HY000", "The connection is read-only.");
    if (m_strTableName.IsEmpty())
        AfxThrowDBStateException("HY000",
                                 "The query is not updatable: it must select plain columns of "
                                 "one table, without joins, expressions, grouping or unions.");
    if (!bAppend && (m_dwOptions & appendOnly))
        AfxThrowDBStateException("HY000", "The recordset is append-only.");
}

void CRecordset::RequireCurrentRow() const
{
    if (m_bBOF || m_bEOF || m_bDeleted)
        AfxThrowDBStateException("HY109", "There is no current row.");
}

// Edit and Delete: ends a pending edit, saves the current row and marks no
// field dirty.
void CRecordset::SaveRowForChange()
{
    RequireEditable(FALSE);
    RequireCurrentRow();
    // Restoring first makes the cache take the row's own values, not half-made changes. The checks
    // ran before it, so a refused call leaves the pending edit alone.
    if (m_nEditMode != noMode)
        EndEdit(TRUE);
    StoreCurrentRow();
    ClearFieldFlags(AFX_SQL_FIELD_FLAG_DIRTY);
}

void CRecordset::StoreCurrentRow()
{
    // Allocated at the first edit and reused until FreeCache. The flag is set after the pass, so a
    // throw there makes the next edit allocate again.
    if (!m_bCacheAllocated) {
        ExchangePass(CFieldExchange::AllocCache);
        m_bCacheAllocated = TRUE;
    }
    ExchangePass(CFieldExchange::StoreField);
}

// Must run while m_rgFieldInfos still has m_nAllocatedFields entries, so callers free the cache
// before they delete the arrays.
void CRecordset::FreeCache()
{
    for (UINT i = 0; i < m_nAllocatedFields; ++i)
        fieldcache::Free(m_rgFieldInfos[i]);
    m_bCacheAllocated = FALSE;
}

// Needs no current row: what the fields hold is saved so that EndEdit can put it back after the
// insert or a cancel.
void CRecordset::AddNew()
{
    RequireEditable(TRUE);
    if (m_nEditMode != noMode)
        EndEdit(TRUE);
    StoreCurrentRow();
    m_nEditMode = addnew;
    SetFieldNull(NULL, TRUE);
    ClearFieldFlags(AFX_SQL_FIELD_FLAG_DIRTY);
}

void CRecordset::Edit()
{
    SaveRowForChange();
    m_nEditMode = edit;
}

void CRecordset::CancelUpdate()
{
    if (m_nEditMode != noMode)
        EndEdit(TRUE);
}

// An edit may have moved the buffers bound to the columns: they are bound
// again before the next fetch, and the restore knows it.
void CRecordset::EndEdit(BOOL bRestore)
{
    m_bRebindColumns = TRUE;
    // An insert or a cancel reloads the saved values; UpdateEdit passes FALSE, so the fields keep
    // the new values.
    if (bRestore)
        ExchangePass(CFieldExchange::LoadField);
    m_nEditMode = noMode;
    ClearFieldFlags(AFX_SQL_FIELD_FLAG_DIRTY);
}

// When the statement fails, the exception bypasses EndEdit: the edit mode stays, so the caller can
// correct the fields and call Update again, or CancelUpdate.
BOOL CRecordset::Update()
{
    ThrowIfClosed();
    if (m_nEditMode == noMode)
        AfxThrowDBStateException("HY010", "Update without AddNew or Edit.");
    return m_nEditMode == addnew ? UpdateAddNew() : UpdateEdit();
}

BOOL CRecordset::UpdateAddNew()
{
    ExchangePass(CFieldExchange::MarkForAddNew);
    if (!AnyDirty(*this)) {
        EndEdit(TRUE);
        return FALSE;
    }
    ExecuteEdit(CFieldSQLBuilder::insertStatement, &CRecordset::ComposeInsert);
    EndEdit(TRUE);
    return TRUE;
}

// The names select the same fields as the values: without the text, the
// values' pass alone gives the shape and the parameters.
void CRecordset::ComposeInsert(CFieldSQLBuilder& builder)
{
    builder.Append("INSERT INTO ");
    builder.Append(m_strTableName);
    builder.Append(" (");
    if (builder.MakesText())
        builder.Run(CFieldExchange::Name, CFieldSQLBuilder::insertNames);
    builder.Append(") VALUES (");
    builder.Run(CFieldExchange::Value, CFieldSQLBuilder::insertValues);
    builder.Append(")");
}

BOOL CRecordset::UpdateEdit()
{
    ExchangePass(CFieldExchange::MarkForUpdate);
    if (!AnyDirty(*this)) {
        EndEdit(FALSE);
        return FALSE;
    }
    FindKeyFields();
    ExecuteEdit(CFieldSQLBuilder::updateStatement, &CRecordset::ComposeUpdate);
    EndEdit(FALSE);
    return TRUE;
}

void CRecordset::ComposeUpdate(CFieldSQLBuilder& builder)
{
    builder.Append("UPDATE ");
    builder.Append(m_strTableName);
    builder.Append(" SET ");
    builder.Run(CFieldExchange::NameValue, CFieldSQLBuilder::setValues);
    builder.Append(" WHERE ");
    builder.Run(CFieldExchange::NameValue, CFieldSQLBuilder::whereOriginal, m_bKeyField.empty());
}

void CRecordset::Delete()
{
    SaveRowForChange();
    FindKeyFields();
    ExecuteEdit(CFieldSQLBuilder::deleteStatement, &CRecordset::ComposeDelete);
    m_bDeleted = TRUE;
}

void CRecordset::ComposeDelete(CFieldSQLBuilder& builder)
{
    builder.Append("DELETE FROM ");
    builder.Append(m_strTableName);
    builder.Append(" WHERE ");
    if (builder.Run(CFieldExchange::NameValue, CFieldSQLBuilder::whereOriginal, m_bKeyField.empty()) == 0)
        AfxThrowDBStateException("HY000", "Delete: the recordset has no fields to identify the row.");
}

// The statement is collected without its text and run prepared: its text
// is made and prepared once per shape.
void CRecordset::ExecuteEdit(int nKind, void (CRecordset::*pfnCompose)(CFieldSQLBuilder&))
{
    const CFieldSQLBuilder::Kind kind = static_cast<CFieldSQLBuilder::Kind>(nKind);
    CFieldSQLBuilder builder(*this, kind, false, &EditStatementsOf(*this).BuilderStorage());
    (this->*pfnCompose)(builder);
    if (kind != CFieldSQLBuilder::insertStatement && !TableRollsBack())
        RequireOneRow(kind == CFieldSQLBuilder::deleteStatement);
    const odbcsupport::EditStatements::Prepared stmt = PreparedEdit(*this, builder, pfnCompose);
    const HSTMT hstmt = stmt.hstmt;
    odbcsupport::EditSavepoint savepoint(*m_pDatabase, TableRollsBack() && RefusalMayLeaveWork(builder));
    // A failed statement is undone as the exception leaves; the driver may
    // keep its result until the cursor is closed.
    try {
        builder.Execute(hstmt, stmt.lpszSQL, stmt.pBound, stmt.bPrepared);
    } catch (CException*) {
        SQLFreeStmt(hstmt, SQL_CLOSE);
        throw;
    }
    if (kind != CFieldSQLBuilder::insertStatement) {
        const SQLLEN nRows = RowsChanged(hstmt);
        if (nRows != 1) {
            const bool bUndone = savepoint.Undo();
            ThrowNotOneRow(kind == CFieldSQLBuilder::deleteStatement, true, static_cast<long>(nRows),
                           !bUndone && nRows != 0);
        }
    }
    savepoint.Keep();
}

// A refusal leaves work to undo, or ends the caller's transaction, unless
// a failed statement leaves nothing and the transaction goes on, and the
// statement changes one row at most (an INSERT, or a WHERE on the whole
// primary key with no key value NULL). A failed statement leaves nothing
// where the driver rolls it back itself (PostgreSQL's, also what triggers
// did), or where the engine runs each statement whole or not at all and
// keeps the transaction going after a failed one (SQLite, MariaDB) and the
// table has no triggers (nor, on SQLite, a conflict clause that keeps part
// of a statement).
BOOL CRecordset::RefusalMayLeaveWork(const CFieldSQLBuilder& builder)
{
    const int nEngine = m_pDatabase->m_nEngine;
    if (m_pDatabase->m_bDriverUndoesStatement)
        return !ChangesOneRowAtMost(builder);
    if (nEngine != CDatabase::engineSqlite && nEngine != CDatabase::engineMariaDB)
        return TRUE;
    if (!m_bWriteHooksKnown) {
        m_bWriteHooksKnown = TRUE;
        m_bWriteHooks = odbcsupport::TableHasWriteHooks(*m_pDatabase, m_strTableSchema, m_strTableBare);
    }
    return m_bWriteHooks || !ChangesOneRowAtMost(builder);
}

BOOL CRecordset::ChangesOneRowAtMost(const CFieldSQLBuilder& builder) const
{
    if (builder.GetKind() == CFieldSQLBuilder::insertStatement)
        return TRUE;
    if (m_bKeyField.empty())
        return FALSE;
    for (UINT i = 0; i < m_bKeyField.size() && i < m_nAllocatedFields; ++i) {
        const CFieldInfo& fi = m_rgFieldInfos[i];
        if (m_bKeyField[i] && ((fi.m_bStatus & AFX_SQL_FIELD_FLAG_NULL) || !fi.m_pvDataCache))
            return FALSE;
    }
    return TRUE;
}

// A table that cannot roll back keeps what a refused statement wrote: the
// rows the statement's WHERE finds are counted first, and anything but one
// is refused before a row is written.
void CRecordset::RequireOneRow(BOOL bDelete)
{
    CFieldSQLBuilder builder(*this, CFieldSQLBuilder::countStatement);
    builder.Append("SELECT COUNT(*) FROM ");
    builder.Append(m_strTableName);
    builder.Append(" WHERE ");
    builder.Run(CFieldExchange::NameValue, CFieldSQLBuilder::whereOriginal, m_bKeyField.empty());
    const odbcsupport::Statement stmt(*m_pDatabase);
    builder.Execute(stmt.Get());
    AfxCheckSQL(SQLFetch(stmt.Get()), m_pDatabase, stmt.Get());
    SQLINTEGER nRows = 0;
    SQLLEN ind = 0;
    AfxCheckSQL(SQLGetData(stmt.Get(), 1, SQL_C_SLONG, &nRows, 0, &ind), m_pDatabase, stmt.Get());
    if (nRows != 1)
        ThrowNotOneRow(bDelete, false, nRows, false);
}

BOOL CRecordset::TableRollsBack()
{
    if (!m_bRollbackKnown) {
        m_bRollbackKnown = TRUE;
        m_bTableRollsBack = odbcsupport::TableRollsBack(*m_pDatabase, m_strTableSchema, m_strTableBare);
    }
    return m_bTableRollsBack;
}

void CRecordset::FindKeyFields()
{
    if (m_bKeyKnown)
        return;
    // Set before the query, so a failed lookup is not repeated at each edit; CloseStatement resets
    // it.
    m_bKeyKnown = TRUE;
    m_bKeyField.clear();
    const odbcsupport::Statement stmt(*m_pDatabase);
    const char* schema = m_strTableSchema.IsEmpty() ? NULL : static_cast<LPCTSTR>(m_strTableSchema);
    SQLRETURN rc = SQLPrimaryKeys(
        stmt.Get(), NULL, 0, reinterpret_cast<SQLCHAR*>(const_cast<char*>(schema)),
        schema ? SQL_NTS : 0,
        reinterpret_cast<SQLCHAR*>(const_cast<char*>(static_cast<LPCTSTR>(m_strTableBare))), SQL_NTS);
    // Without the key, rows are found by all their original values.
    if (!SQL_SUCCEEDED(rc))
        return;
    const UINT nBound = m_nFields < static_cast<UINT>(m_nResultCols) ? m_nFields : m_nResultCols;
    std::vector<BYTE> key(m_nFields, 0);
    bool bAny = false;
    char name[512];
    SQLLEN ind = 0;
    // Column 4 of the SQLPrimaryKeys result is COLUMN_NAME; each row names one key column.
    if (!SQL_SUCCEEDED(SQLBindCol(stmt.Get(), 4, SQL_C_CHAR, name, sizeof name, &ind)))
        return;
    while (SQL_SUCCEEDED(rc = SQLFetch(stmt.Get()))) {
        // nBound stands for "not found". An exact match wins over one that ignores case: with
        // columns Id, ID and name, key column ID gives found = 1, and the second loop does not
        // run.
        UINT found = nBound;
        for (UINT i = 0; i < nBound && found == nBound; ++i)
            if (m_rgODBCFieldInfos[i].m_strName == name)
                found = i;
        for (UINT i = 0; i < nBound && found == nBound; ++i)
            if (m_rgODBCFieldInfos[i].m_strName.CompareNoCase(name) == 0)
                found = i;
        // A key column that is not bound makes the whole key unusable, since the remaining columns
        // could match several rows. m_bKeyField stays empty, which selects matching by all
        // original values.
        if (found == nBound)
            return;
        key[found] = 1;
        bAny = true;
    }
    if (bAny)
        m_bKeyField.swap(key);
}
