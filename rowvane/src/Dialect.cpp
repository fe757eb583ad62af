/*
** The dialect a connection's engine reads a text in.
*/
#include "rowvane/Recordset.h"

#include <platform/SqlDialect.h>

namespace Rowvane {

ESqlDialect CRowvane::DialectOf(CDatabase* pDatabase, const char* lpszSQL)
{
    return AfxGetSqlDialect(pDatabase, lpszSQL);
}

}  /* namespace Rowvane */
