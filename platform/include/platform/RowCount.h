// How many rows a statement changed.
#pragma once

#include "platform/Recordset.h"

// The rows the current result of the open recordset prs inserted, updated
// or deleted (SQLRowCount as the result came); -1 when the driver does not
// know, or the recordset is not open.
SQLLEN AfxGetRowCount(CRecordset* prs);
