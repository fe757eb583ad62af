// The dialect a connection's engine reads a text in.
#pragma once

#include "platform/Database.h"
#include "platform/SqlLexer.h"

// The dialect in which the engine of pdb reads lpszSQL now: common on a
// closed connection (or NULL) and on every engine but MariaDB. On MariaDB, a
// text with a backslash in a literal reads by the session's sql_mode, which
// is asked of the server then (a SET may have changed it); any other text
// reads alike in every mode, as mariadb, with no round trip. Throws
// CDBException* when the server cannot say its mode.
Rowvane::ESqlDialect AfxGetSqlDialect(CDatabase* pdb, LPCTSTR lpszSQL);
