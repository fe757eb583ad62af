// How many rows a statement changed.
#pragma once

#include "platform/Recordset.h"

// The rows the last execution of the open recordset prs inserted, updated
// or deleted (SQLRowCount); -1 when the driver does not know, or the
// recordset is not open.
SQLLEN AfxGetRowCount(CRecordset* prs);
