#include "platform/DescribeSQL.h"

#include <algorithm>
#include <string>

#include "DescribeColumn.h"
#include "Statement.h"
#include "platform/DBException.h"

namespace odbcsupport {

namespace {

// The longest buffer a name can be asked for in (SQLSMALLINT).
constexpr size_t kMaxNameBuffer = 32767;

// The name may be cut short: the driver reports a longer one, or one that
// fills the buffer (SQLite's driver cuts the name to the buffer and reports
// the length it gave, with no warning).
bool NameMayBeCut(SQLSMALLINT cbName, size_t nBuffer)
{
    return cbName >= 0 && static_cast<size_t>(cbName) + 1 >= nBuffer;
}

}  // namespace

CODBCFieldInfo DescribeColumn(CDatabase* pdb, HSTMT hstmt, SQLUSMALLINT nColumn)
{
    CODBCFieldInfo info;
    SQLSMALLINT cbName = 0, nType = 0, nScale = 0, nNullable = 0;
    SQLULEN nSize = 0;
    for (size_t nBuffer = 256;;) {
        SQLCHAR* pName = reinterpret_cast<SQLCHAR*>(info.m_strName.GetBuffer(static_cast<int>(nBuffer - 1)));
        const SQLRETURN rc = SQLDescribeCol(hstmt, nColumn, pName, static_cast<SQLSMALLINT>(nBuffer), &cbName,
                                            &nType, &nSize, &nScale, &nNullable);
        info.m_strName.ReleaseBuffer();
        AfxCheckSQL(rc, pdb, hstmt);
        if (!NameMayBeCut(cbName, nBuffer))
            break;
        if (nBuffer == kMaxNameBuffer) {
            AfxThrowDBStateException("01004", CString("The driver cuts the name of result column ") +
                                                  CString(std::to_string(nColumn).c_str()) + ".");
        }
        nBuffer = std::min(kMaxNameBuffer, std::max(static_cast<size_t>(cbName) + 1, nBuffer * 2));
    }
    info.m_nSQLType = nType;
    info.m_nPrecision = static_cast<UDWORD>(nSize > 0xFFFFFFFFu ? 0xFFFFFFFFu : nSize);
    info.m_nScale = nScale;
    info.m_nNullability = nNullable;
    return info;
}

}  // namespace odbcsupport

namespace {

// The engine's name of the column's type; empty when the driver gives none.
CString TypeName(const odbcsupport::Statement& st, SQLUSMALLINT nColumn)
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
    const odbcsupport::Statement st(*pdb);
    AfxCheckSQL(SQLPrepare(st.Get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(lpszSQL)), SQL_NTS), pdb,
                st.Get());
    SQLSMALLINT nColumns = 0;
    AfxCheckSQL(SQLNumResultCols(st.Get(), &nColumns), pdb, st.Get());
    for (SQLSMALLINT i = 1; i <= nColumns; ++i) {
        columns.push_back(odbcsupport::DescribeColumn(pdb, st.Get(), static_cast<SQLUSMALLINT>(i)));
        if (pTypeNames)
            pTypeNames->push_back(TypeName(st, static_cast<SQLUSMALLINT>(i)));
    }
}
