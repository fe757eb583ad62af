#include "EditSavepoint.h"

#include "platform/Database.h"
#include "platform/DBException.h"

namespace odbcsupport {

namespace {

const char kSet[] = "SAVEPOINT platform_edit";
const char kRelease[] = "RELEASE SAVEPOINT platform_edit";
const char kRollbackTo[] = "ROLLBACK TO SAVEPOINT platform_edit";

}  // namespace

EditSavepoint::EditSavepoint(CDatabase& db) : m_db(db), m_mode(none), m_bOpen(false)
{
    if (db.m_bTransactionPending || (db.m_bSavepointBeginsTrans && db.CanTransact())) {
        db.ExecuteSQL(kSet);
        m_mode = savepoint;
    } else if (db.BeginInternalTrans()) {
        m_mode = internalTrans;
        try {
            db.ExecuteSQL(kSet);
        } catch (CException*) {
            EndInternal(false);
            throw;
        }
    }
    m_bOpen = true;
}

EditSavepoint::~EditSavepoint() { Undo(); }

void EditSavepoint::Keep()
{
    if (!m_bOpen || m_mode == none) {
        m_bOpen = false;
        return;
    }
    try {
        // Where the savepoint began the transaction, its release commits.
        m_db.ExecuteSQL(kRelease);
        m_bOpen = false;
        if (m_mode == internalTrans)
            m_db.EndInternalTrans(TRUE);
    } catch (CException*) {
        Undo();
        throw;
    }
}

bool EditSavepoint::Undo()
{
    if (!m_bOpen)
        return true;
    m_bOpen = false;
    if (m_mode == none)
        return false;
    const bool bUndone = Run(kRollbackTo) && Run(kRelease);
    if (m_mode == internalTrans)
        return EndInternal(bUndone) || bUndone;
    // A transaction the savepoint began and could not end is rolled back whole.
    if (!bUndone && !m_db.m_bTransactionPending)
        return Run("ROLLBACK");
    return bUndone;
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
