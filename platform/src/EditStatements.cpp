/*
 * Holds statement handles by shape, so that another edit of the same shape skips allocation and
 * preparation. Find compares the shapes one by one, Add makes a statement that is missing, and the
 * destructor frees those still held. The bound list returned with a handle points into its entry.
 */
#include "EditStatements.h"

#include "Statement.h"
#include "platform/Database.h"
#include "platform/DBException.h"

namespace odbcsupport {

EditStatements::~EditStatements()
{
    for (const Entry& e : m_entries)
        FreeStatement(e.hstmt);
}

EditStatements::Prepared EditStatements::Find(const std::vector<UINT>& shape)
{
    for (Entry& e : m_entries)
        if (e.shape == shape)
            return {e.hstmt, e.sql, &e.bound, e.bPrepared};
    return {SQL_NULL_HSTMT, NULL, NULL, false};
}

EditStatements::Prepared EditStatements::Add(const std::vector<UINT>& shape, const CString& sql)
{
    HSTMT hstmt = SQL_NULL_HSTMT;
    AfxCheckSQL(SQLAllocHandle(SQL_HANDLE_STMT, m_db.m_hdbc, &hstmt), &m_db, SQL_NULL_HSTMT);
    const bool bPrepared = m_db.m_nEngine != CDatabase::enginePostgres;
    try {
        if (bPrepared)
            AfxCheckSQL(
                SQLPrepare(hstmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(static_cast<LPCTSTR>(sql))), SQL_NTS),
                &m_db, hstmt);
    } catch (CException*) {
        // No entry holds the handle yet, so it must be freed here.
        FreeStatement(hstmt);
        throw;
    }
    if (m_entries.size() < kHeld) {
        m_entries.push_back({shape, sql, hstmt, {}, bPrepared});
        return {hstmt, m_entries.back().sql, &m_entries.back().bound, bPrepared};
    }
    Entry& old = m_entries[m_nNext];
    // Slots are reused in turn: with 8 held, the ninth statement takes slot 0 and the tenth slot
    // 1.
    m_nNext = (m_nNext + 1) % kHeld;
    FreeStatement(old.hstmt);
    // Nothing is bound on the new handle, so its list starts empty.
    old = {shape, sql, hstmt, {}, bPrepared};
    return {hstmt, old.sql, &old.bound, bPrepared};
}

}  // namespace odbcsupport
