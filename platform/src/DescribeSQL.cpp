#include "platform/DescribeSQL.h"

#include "Statement.h"
#include "platform/DBException.h"

namespace {

// A statement handle of the connection, freed when the scope ends.
class Statement {
public:
    explicit Statement(CDatabase* pdb) : m_pdb(pdb)
    {
        AfxCheckSQL(SQLAllocHandle(SQL_HANDLE_STMT, pdb->m_hdbc, &m_hstmt), pdb, SQL_NULL_HSTMT);
    }
    ~Statement() { odbcsupport::FreeStatement(m_hstmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    HSTMT Get() const { return m_hstmt; }
    void Check(SQLRETURN rc) const { AfxCheckSQL(rc, m_pdb, m_hstmt); }

private:
    CDatabase* m_pdb;
    HSTMT m_hstmt = SQL_NULL_HSTMT;
};

CODBCFieldInfo DescribeColumn(const Statement& st, SQLUSMALLINT nColumn)
{
    SQLCHAR name[256] = {0};
    SQLSMALLINT cbName = 0, nType = 0, nScale = 0, nNullable = 0;
    SQLULEN nSize = 0;
    st.Check(SQLDescribeCol(st.Get(), nColumn, name, sizeof name, &cbName, &nType, &nSize, &nScale, &nNullable));
    CODBCFieldInfo info;
    info.m_strName = reinterpret_cast<const char*>(name);
    info.m_nSQLType = nType;
    info.m_nPrecision = static_cast<UDWORD>(nSize > 0xFFFFFFFFu ? 0xFFFFFFFFu : nSize);
    info.m_nScale = nScale;
    info.m_nNullability = nNullable;
    return info;
}

// The engine's name of the column's type; empty when the driver gives none.
CString TypeName(const Statement& st, SQLUSMALLINT nColumn)
{
    SQLCHAR name[256] = {0};
    SQLSMALLINT cbName = 0;
    SQLRETURN rc = SQLColAttribute(st.Get(), nColumn, SQL_DESC_TYPE_NAME, name, sizeof name, &cbName, NULL);
    return SQL_SUCCEEDED(rc) ? CString(reinterpret_cast<const char*>(name)) : CString();
}

}  // namespace

void AfxDescribeSQL(CDatabase* pdb, LPCTSTR lpszSQL, std::vector<CODBCFieldInfo>& columns,
                    std::vector<CString>* pTypeNames)
{
    columns.clear();
    if (pTypeNames)
        pTypeNames->clear();
    if (!pdb || !pdb->IsOpen())
        AfxThrowDBStateException("08003", "The connection is not open.");
    Statement st(pdb);
    st.Check(SQLPrepare(st.Get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(lpszSQL)), SQL_NTS));
    SQLSMALLINT nColumns = 0;
    st.Check(SQLNumResultCols(st.Get(), &nColumns));
    for (SQLSMALLINT i = 1; i <= nColumns; ++i) {
        columns.push_back(DescribeColumn(st, static_cast<SQLUSMALLINT>(i)));
        if (pTypeNames)
            pTypeNames->push_back(TypeName(st, static_cast<SQLUSMALLINT>(i)));
    }
}
