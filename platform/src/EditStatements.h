// Internal: the edit statements of one recordset, each made once for its
// shape (CFieldSQLBuilder::GetShape) and executed again with new
// parameters: prepared, but on PostgreSQL kept as text run directly. That
// driver names a prepared statement on one server session, which a pooler
// in transaction mode may not give the next transaction; run directly, it
// sends the statement's parse, bind and execute together.
#pragma once

#include <vector>

#include "EditSQL.h"
#include "platform/String.h"
#include "platform/Types.h"

class CDatabase;

namespace odbcsupport {

class EditStatements {
public:
    // The statement, the text kept for it (prepared on it when bPrepared)
    // and the parameters it holds bound (CFieldSQLBuilder::Execute), valid
    // while the statement is held.
    struct Prepared {
        HSTMT hstmt;
        LPCTSTR lpszSQL;
        std::vector<CFieldSQLBuilder::Param>* pBound;
        bool bPrepared;
    };

    explicit EditStatements(CDatabase& db) : m_db(db) { m_entries.reserve(kHeld); }
    // Frees the statements. Never throws.
    ~EditStatements();
    EditStatements(const EditStatements&) = delete;
    EditStatements& operator=(const EditStatements&) = delete;

    // The statement prepared for shape; hstmt SQL_NULL_HSTMT when there is none.
    Prepared Find(const std::vector<UINT>& shape);
    // Makes the statement of sql for shape, in place of the oldest once kHeld
    // are held. Throws CDBException when the driver refuses it; nothing is
    // held for shape then.
    Prepared Add(const std::vector<UINT>& shape, const CString& sql);
    // The room the builder of each edit borrows, held with the statements.
    CFieldSQLBuilder::Storage& BuilderStorage() { return m_builderStorage; }

private:
    struct Entry {
        std::vector<UINT> shape;
        CString sql;
        HSTMT hstmt;
        std::vector<CFieldSQLBuilder::Param> bound;
        bool bPrepared;
    };
    static const size_t kHeld = 8;

    CDatabase& m_db;
    std::vector<Entry> m_entries;  // never moves: the driver holds their parameters' addresses
    size_t m_nNext = 0;  // the entry Add replaces once kHeld are held
    CFieldSQLBuilder::Storage m_builderStorage;
};

}  // namespace odbcsupport
