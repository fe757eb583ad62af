// Which driver a connection runs on.
#pragma once

#include "platform/Database.h"

// The file name of the driver of the open connection pdb, as the driver
// reports it (SQL_DRIVER_NAME, "psqlodbca.so", "libsqlite3odbc.so", ...).
// A copy; empty when the connection is closed or the driver does not say.
CString AfxGetDriverName(CDatabase* pdb);
