// Internal: the edit statements of one recordset, each prepared once for
// its shape (CFieldSQLBuilder::GetShape) and executed again with new
// parameters.
#pragma once

#include <vector>

#include "platform/String.h"
#include "platform/Types.h"

class CDatabase;

namespace odbcsupport {

class EditStatements {
public:
    // The statement and the text prepared on it.
    struct Prepared {
        HSTMT hstmt;
        LPCTSTR lpszSQL;  // valid while the statement is held
    };

    explicit EditStatements(CDatabase& db) : m_db(db) {}
    // Frees the statements. Never throws.
    ~EditStatements();
    EditStatements(const EditStatements&) = delete;
    EditStatements& operator=(const EditStatements&) = delete;

    // The statement prepared for shape; hstmt SQL_NULL_HSTMT when there is none.
    Prepared Find(const std::vector<UINT>& shape) const;
    // Prepares sql for shape, in place of the oldest statement once kHeld
    // are held. Throws CDBException when the driver refuses it; nothing is
    // held for shape then.
    Prepared Add(const std::vector<UINT>& shape, const CString& sql);

private:
    struct Entry {
        std::vector<UINT> shape;
        CString sql;
        HSTMT hstmt;
    };
    static const size_t kHeld = 8;

    CDatabase& m_db;
    std::vector<Entry> m_entries;
    size_t m_nNext = 0;  // the entry Add replaces once kHeld are held
};

}  // namespace odbcsupport
