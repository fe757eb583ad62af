// Internal: the savepoints of the classes' own, around one edit statement
// and as the transaction BeginTrans begins where SAVEPOINT begins one.
#pragma once

#include "platform/String.h"

class CDatabase;

namespace odbcsupport {

// SAVEPOINT, and RELEASE SAVEPOINT (which commits where the savepoint
// began the transaction). Throw CDBException as ExecuteSQL does.
void SetSavepoint(CDatabase& db, const CString& name);
void ReleaseSavepoint(CDatabase& db, const CString& name);
// ROLLBACK TO SAVEPOINT, then RELEASE SAVEPOINT. Throws CDBException.
void RollbackToSavepoint(CDatabase& db, const CString& name);

enum UndoResult {
    undone,
    undoFailed,   // the rollback to the savepoint failed
    changesKept   // it ran, but changes to tables that cannot roll back stay
};
// RollbackToSavepoint without throwing; on MariaDB it also reads the
// server's warning that changes could not be rolled back (1196), which the
// driver does not report.
UndoResult UndoSavepoint(CDatabase& db, const CString& name);

// Whether a rollback undoes the changes to the table (schema empty for the
// connection's own): false for MariaDB tables whose engine has no
// transactions (MyISAM, Aria, MEMORY) and where the engine cannot be read
// (a view, a temporary table). One query on MariaDB, none elsewhere.
bool TableRollsBack(CDatabase& db, const CString& schema, const CString& table);

// Whether a statement on the table may do more than its own row's change,
// so that part of it can stay when it fails: triggers on it (SQLite,
// MariaDB), or on SQLite a conflict clause in its definition (FAIL keeps
// what the statement did before). True where that cannot be read: an
// attached SQLite schema, another engine, a query that fails. One query.
bool TableHasWriteHooks(CDatabase& db, const CString& schema, const CString& table);

// Marks the state before an edit statement so that a statement that hits
// the wrong rows can be undone without ending the caller's transaction or
// the cursors open on the connection (a rollback through the driver closes
// the server cursors of the PostgreSQL driver). Inside a transaction, and
// outside one where SAVEPOINT begins a transaction itself, it is a
// savepoint only; the transaction may be the caller's own begun by SQL,
// which the server is asked about (PostgreSQL: BEGIN warns, MariaDB:
// @@in_transaction). Otherwise the edit has a transaction of its own:
// begun by SQL on PostgreSQL, else through the driver (autocommit off)
// with the savepoint in it. Without transactions, and for a table that
// cannot roll back (where MariaDB's Aria refuses statements under a
// savepoint), there is nothing to undo.
class EditSavepoint {
public:
    // bUndoable: the table edited rolls back (TableRollsBack) and a refused
    // statement may leave something to undo; without, there is nothing to
    // mark. Throws CDBException when the savepoint cannot be set; nothing
    // is written then.
    EditSavepoint(CDatabase& db, bool bUndoable);
    // Undoes the statement unless it was kept or undone. Never throws.
    ~EditSavepoint();
    EditSavepoint(const EditSavepoint&) = delete;
    EditSavepoint& operator=(const EditSavepoint&) = delete;

    // Keeps the statement's effect: releases the savepoint and commits a
    // transaction of the edit's own. Throws CDBException, with nothing
    // written, when that fails.
    void Keep();
    // Undoes the statement's effect. Never throws; false when it could not
    // be undone (no transactions, the rollback failed, or the table cannot
    // roll back).
    bool Undo();

private:
    enum Mode { none, savepoint, ownTrans, internalTrans };

    Mode Begin();
    Mode BeginPostgres();
    Mode BeginInternal();
    bool Run(const char* sql);
    bool EndInternal(bool bCommit);

    CDatabase& m_db;
    CString m_strName;
    Mode m_mode;
    bool m_bOpen;
};

}  // namespace odbcsupport
