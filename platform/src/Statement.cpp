#include "Statement.h"

#include "platform/Database.h"
#include "platform/DBException.h"

namespace odbcsupport {

void FreeStatement(HSTMT hstmt)
{
    if (hstmt == SQL_NULL_HSTMT)
        return;
    // Results ignored: a valid handle is always freed, and callers may be
    // unwinding from the error that ended the statement.
    SQLFreeStmt(hstmt, SQL_CLOSE);
    SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
}

Statement::Statement(CDatabase& db) : m_hstmt(SQL_NULL_HSTMT)
{
    AfxCheckSQL(SQLAllocHandle(SQL_HANDLE_STMT, db.m_hdbc, &m_hstmt), &db, SQL_NULL_HSTMT);
}

}  // namespace odbcsupport
