#include "EditSavepoint.h"

#include <cstring>
#include <initializer_list>
#include <vector>

#include "Execute.h"
#include "Statement.h"
#include "platform/Database.h"
#include "platform/DBException.h"

namespace odbcsupport {

namespace {

// MariaDB's warning that a rollback left changes to tables without transactions.
const SQLINTEGER kNotRolledBack = 1196;

SQLCHAR* Sql(const char* sql) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)); }

// Runs sql on a statement of its own; true when it warned with state.
// Throws CDBException when it fails.
bool RunWarns(CDatabase& db, const char* sql, const char* state)
{
    const Statement stmt(db);
    const SQLRETURN rc = SQLExecDirect(stmt.Get(), Sql(sql), SQL_NTS);
    AfxCheckSQL(rc, &db, stmt.Get());
    if (rc != SQL_SUCCESS_WITH_INFO)
        return false;
    SQLCHAR got[SQL_SQLSTATE_SIZE + 1];
    SQLCHAR text[SQL_MAX_MESSAGE_LENGTH];
    SQLINTEGER native = 0;
    SQLSMALLINT cb = 0;
    for (SQLSMALLINT i = 1;; ++i) {
        if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, stmt.Get(), i, got, &native, text, sizeof text, &cb)))
            return false;
        if (std::strcmp(reinterpret_cast<char*>(got), state) == 0)
            return true;
    }
}

// The integer in the first column of the first row of sql. Throws
// CDBException when the query fails or returns no row.
long QueryLong(CDatabase& db, const char* sql)
{
    const Statement stmt(db);
    AfxCheckSQL(SQLExecDirect(stmt.Get(), Sql(sql), SQL_NTS), &db, stmt.Get());
    AfxCheckSQL(SQLFetch(stmt.Get()), &db, stmt.Get());
    SQLINTEGER n = 0;
    SQLLEN ind = 0;
    AfxCheckSQL(SQLGetData(stmt.Get(), 1, SQL_C_SLONG, &n, 0, &ind), &db, stmt.Get());
    return n;
}

// The warnings of the statement before (SHOW WARNINGS: level, code, message)
// hold kNotRolledBack; also true when they cannot be read.
bool WarnedNotRolledBack(CDatabase& db)
{
    try {
        const Statement stmt(db);
        AfxCheckSQL(SQLExecDirect(stmt.Get(), Sql("SHOW WARNINGS"), SQL_NTS), &db, stmt.Get());
        SQLRETURN rc;
        while (SQL_SUCCEEDED(rc = SQLFetch(stmt.Get()))) {
            SQLINTEGER code = 0;
            SQLLEN ind = 0;
            AfxCheckSQL(SQLGetData(stmt.Get(), 2, SQL_C_SLONG, &code, 0, &ind), &db, stmt.Get());
            if (code == kNotRolledBack)
                return true;
        }
        return rc != SQL_NO_DATA;
    } catch (CException* e) {
        e->Delete();
        return true;
    }
}

// Runs verb name on the connection's statement for savepoints, as
// ExecuteSQL runs a statement.
void RunNamed(CDatabase& db, const char* verb, const CString& name)
{
    if (!db.IsOpen())
        AfxThrowDBStateException("08003", "The connection is not open.");
    if (db.m_hstmtSavepoint == SQL_NULL_HSTMT)
        AfxCheckSQL(SQLAllocHandle(SQL_HANDLE_STMT, db.m_hdbc, &db.m_hstmtSavepoint), &db, SQL_NULL_HSTMT);
    CString sql(verb);
    sql += name;
    try {
        Execute({db, &db, db.m_hstmtSavepoint, sql, false});
    } catch (CException*) {
        // The driver may keep a failed execution's result until then.
        SQLFreeStmt(db.m_hstmtSavepoint, SQL_CLOSE);
        throw;
    }
}

}  // namespace

void SetSavepoint(CDatabase& db, const CString& name) { RunNamed(db, "SAVEPOINT ", name); }

void ReleaseSavepoint(CDatabase& db, const CString& name) { RunNamed(db, "RELEASE SAVEPOINT ", name); }

void RollbackToSavepoint(CDatabase& db, const CString& name)
{
    RunNamed(db, "ROLLBACK TO SAVEPOINT ", name);
    ReleaseSavepoint(db, name);
}

UndoResult UndoSavepoint(CDatabase& db, const CString& name)
{
    try {
        RunNamed(db, "ROLLBACK TO SAVEPOINT ", name);
        const bool bKept = db.m_nEngine == CDatabase::engineMariaDB && WarnedNotRolledBack(db);
        ReleaseSavepoint(db, name);
        return bKept ? changesKept : undone;
    } catch (CException* e) {
        e->Delete();
        return undoFailed;
    }
}

bool TableRollsBack(CDatabase& db, const CString& schema, const CString& table)
{
    if (db.m_nEngine != CDatabase::engineMariaDB)
        return true;
    try {
        const Statement stmt(db);
        SQLLEN schemaInd = schema.IsEmpty() ? SQL_NULL_DATA : SQL_NTS;
        SQLLEN tableInd = SQL_NTS;
        LPCTSTR pszSchema = schema;
        LPCTSTR pszTable = table;
        AfxCheckSQL(SQLBindParameter(stmt.Get(), 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 64, 0,
                                     const_cast<char*>(pszSchema), 0, &schemaInd),
                    &db, stmt.Get());
        AfxCheckSQL(SQLBindParameter(stmt.Get(), 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 64, 0,
                                     const_cast<char*>(pszTable), 0, &tableInd),
                    &db, stmt.Get());
        AfxCheckSQL(SQLExecDirect(stmt.Get(),
                                  Sql("SELECT e.TRANSACTIONS FROM information_schema.TABLES t "
                                      "JOIN information_schema.ENGINES e ON e.ENGINE = t.ENGINE "
                                      "WHERE t.TABLE_SCHEMA = COALESCE(?, DATABASE()) AND t.TABLE_NAME = ?"),
                                  SQL_NTS),
                    &db, stmt.Get());
        if (SQLFetch(stmt.Get()) != SQL_SUCCESS)
            return false;
        char answer[8] = "";
        SQLLEN ind = 0;
        AfxCheckSQL(SQLGetData(stmt.Get(), 1, SQL_C_CHAR, answer, sizeof answer, &ind), &db, stmt.Get());
        return ind != SQL_NULL_DATA && std::strcmp(answer, "YES") == 0;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

namespace {

// The integer sql returns, whose parameters are the texts of params (NULL
// for a NULL); -1 when it fails.
long CountWith(CDatabase& db, const char* sql, std::initializer_list<LPCTSTR> params)
{
    try {
        const Statement stmt(db);
        std::vector<SQLLEN> ind(params.size());
        SQLUSMALLINT n = 0;
        for (LPCTSTR p : params) {
            ind[n] = p ? SQL_NTS : SQL_NULL_DATA;
            AfxCheckSQL(SQLBindParameter(stmt.Get(), static_cast<SQLUSMALLINT>(n + 1), SQL_PARAM_INPUT, SQL_C_CHAR,
                                         SQL_VARCHAR, 128, 0, const_cast<char*>(p), 0, &ind[n]),
                        &db, stmt.Get());
            ++n;
        }
        AfxCheckSQL(SQLExecDirect(stmt.Get(), Sql(sql), SQL_NTS), &db, stmt.Get());
        AfxCheckSQL(SQLFetch(stmt.Get()), &db, stmt.Get());
        SQLINTEGER count = 0;
        SQLLEN got = 0;
        AfxCheckSQL(SQLGetData(stmt.Get(), 1, SQL_C_SLONG, &count, 0, &got), &db, stmt.Get());
        return got == SQL_NULL_DATA ? -1 : count;
    } catch (CException* e) {
        e->Delete();
        return -1;
    }
}

}  // namespace

bool TableHasWriteHooks(CDatabase& db, const CString& schema, const CString& table)
{
    if (db.m_nEngine == CDatabase::engineMariaDB)
        return CountWith(db,
                         "SELECT COUNT(*) FROM information_schema.TRIGGERS "
                         "WHERE EVENT_OBJECT_SCHEMA = COALESCE(?, DATABASE()) AND EVENT_OBJECT_TABLE = ?",
                         {schema.IsEmpty() ? NULL : static_cast<LPCTSTR>(schema), table}) != 0;
    if (db.m_nEngine != CDatabase::engineSqlite || !schema.IsEmpty())
        return true;
    // A temporary trigger may be on a table of the main schema.
    return CountWith(db,
                     "SELECT (SELECT COUNT(*) FROM sqlite_master WHERE tbl_name = ? COLLATE NOCASE "
                     "AND (type = 'trigger' OR (type = 'table' AND sql LIKE '%ON CONFLICT%'))) + "
                     "(SELECT COUNT(*) FROM sqlite_temp_master WHERE tbl_name = ? COLLATE NOCASE "
                     "AND (type = 'trigger' OR (type = 'table' AND sql LIKE '%ON CONFLICT%')))",
                     {table, table}) != 0;
}

EditSavepoint::EditSavepoint(CDatabase& db, bool bUndoable)
    : m_db(db), m_mode(none), m_bOpen(false)
{
    if (bUndoable) {
        m_strName = db.NewSavepointName();
        m_mode = Begin();
    }
    m_bOpen = true;
}

EditSavepoint::~EditSavepoint() { Undo(); }

EditSavepoint::Mode EditSavepoint::Begin()
{
    if (!m_db.CanTransact())
        return none;
    if (m_db.m_bTransactionPending || m_db.m_bSavepointBeginsTrans ||
        (m_db.m_nEngine == CDatabase::engineMariaDB && QueryLong(m_db, "SELECT @@in_transaction") != 0)) {
        SetSavepoint(m_db, m_strName);
        return savepoint;
    }
    if (m_db.m_nEngine == CDatabase::enginePostgres)
        return BeginPostgres();
    return BeginInternal();
}

// BEGIN inside a transaction already open only warns (25001): that one is
// the caller's, begun by SQL, and the edit takes a savepoint in it. The
// driver commits the transaction it keeps for its own cursors first.
EditSavepoint::Mode EditSavepoint::BeginPostgres()
{
    if (!RunWarns(m_db, "BEGIN", "25001"))
        return ownTrans;
    SetSavepoint(m_db, m_strName);
    return savepoint;
}

EditSavepoint::Mode EditSavepoint::BeginInternal()
{
    if (!m_db.BeginInternalTrans())
        return none;
    try {
        SetSavepoint(m_db, m_strName);
    } catch (CException*) {
        EndInternal(false);
        throw;
    }
    return internalTrans;
}

void EditSavepoint::Keep()
{
    if (!m_bOpen)
        return;
    try {
        switch (m_mode) {
        case none:
            break;
        case savepoint:
            // Where the savepoint began the transaction, its release commits.
            ReleaseSavepoint(m_db, m_strName);
            break;
        case ownTrans:
            m_db.ExecuteSQL("COMMIT");
            break;
        case internalTrans:
            ReleaseSavepoint(m_db, m_strName);
            // A commit that fails is rolled back: nothing is left to undo.
            m_bOpen = false;
            m_db.EndInternalTrans(TRUE);
            break;
        }
    } catch (CException*) {
        Undo();
        throw;
    }
    m_bOpen = false;
}

bool EditSavepoint::Undo()
{
    if (!m_bOpen)
        return true;
    m_bOpen = false;
    switch (m_mode) {
    case none:
        return false;
    case ownTrans:
        // A rollback by SQL leaves the driver's cursors open.
        return Run("ROLLBACK");
    case internalTrans: {
        const UndoResult result = UndoSavepoint(m_db, m_strName);
        const bool bEnded = EndInternal(result == undone);
        return result == undone || (result == undoFailed && bEnded);
    }
    case savepoint:
        break;
    }
    const UndoResult result = UndoSavepoint(m_db, m_strName);
    // A transaction the savepoint began and could not end is rolled back whole.
    if (result == undoFailed && m_db.m_bSavepointBeginsTrans && !m_db.m_bTransactionPending)
        return Run("ROLLBACK");
    return result == undone;
}

bool EditSavepoint::Run(const char* sql)
{
    try {
        m_db.ExecuteSQL(sql);
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

// Ends the internal transaction: a commit keeps the driver's cursors open
// where a rollback would close them, and has nothing left to write once
// the savepoint was rolled back to (a commit that fails is rolled back).
bool EditSavepoint::EndInternal(bool bCommit)
{
    try {
        m_db.EndInternalTrans(bCommit ? TRUE : FALSE);
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

}  // namespace odbcsupport
