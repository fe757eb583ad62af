// Internal: statement handles of the classes' own.
#pragma once

#include "platform/Types.h"

class CDatabase;

namespace odbcsupport {

// Closes the cursor, then frees the statement. The PostgreSQL driver keeps
// the result of a failed execution until the cursor is closed, and loses
// it when the handle is freed without.
void FreeStatement(HSTMT hstmt);

// A statement of the connection db, freed when the scope ends (after an
// exception built from its diagnostics). Throws CDBException when the
// driver cannot allocate it.
class Statement {
public:
    explicit Statement(CDatabase& db);
    ~Statement() { FreeStatement(m_hstmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    HSTMT Get() const { return m_hstmt; }

private:
    HSTMT m_hstmt;
};

}  // namespace odbcsupport
