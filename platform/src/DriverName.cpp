/*
 * Asks the ODBC driver of an open connection for its file name, and gives an empty string when
 * that fails.
 */
#include "platform/DriverName.h"

CString AfxGetDriverName(CDatabase* pdb)
{
    if (!pdb || !pdb->IsOpen())
        return CString();
    char name[256] = {0};
    SQLSMALLINT cb = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(pdb->m_hdbc, SQL_DRIVER_NAME, name, sizeof name, &cb)))
        return CString();
    return CString(name);
}
