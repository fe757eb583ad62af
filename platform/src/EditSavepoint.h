// Internal: the savepoint around one edit statement of the classes' own.
#pragma once

class CDatabase;

namespace odbcsupport {

// Marks the state before an edit statement so that a statement that hits
// the wrong rows can be undone without ending the caller's transaction or
// the cursors open on the connection (a rollback closes the server cursors
// of the PostgreSQL driver). In the caller's transaction, and outside one
// where SAVEPOINT begins a transaction itself, it is a savepoint only;
// otherwise the savepoint sits in an internal transaction (autocommit off)
// that ends with the edit. Without transactions there is nothing to undo.
class EditSavepoint {
public:
    // Throws CDBException when the savepoint cannot be set; nothing is
    // written then.
    explicit EditSavepoint(CDatabase& db);
    // Undoes the statement unless it was kept or undone. Never throws.
    ~EditSavepoint();
    EditSavepoint(const EditSavepoint&) = delete;
    EditSavepoint& operator=(const EditSavepoint&) = delete;

    // Keeps the statement's effect: releases the savepoint and commits an
    // internal transaction. Throws CDBException, with nothing written,
    // when that fails.
    void Keep();
    // Undoes the statement's effect. Never throws; false when it could not
    // be undone (no transactions, or the rollback failed).
    bool Undo();

private:
    enum Mode { none, savepoint, internalTrans };

    bool Run(const char* sql);
    bool EndInternal(bool bCommit);

    CDatabase& m_db;
    Mode m_mode;
    bool m_bOpen;
};

}  // namespace odbcsupport
