// Internal: options a connection string needs for the library's own work
// through a particular driver, added where the caller left them out, and
// what the completed string says of the driver's behaviour.
#pragma once

#include "platform/String.h"

namespace odbcsupport {

// The connection string to connect with. Through the MariaDB driver
// (libmaodbc, named by Driver= or by the DSN's entry) without an OPTION or
// OPTIONS key, in the string or the DSN's entry, it gains OPTION=2: an
// UPDATE then counts the rows it found, not only those whose values
// changed, so the edit code's one-row check holds for an update that
// writes the values a row already has. With a login timeout and no
// CONN_TIMEOUT key there, it gains CONN_TIMEOUT=dwLoginTimeout, as that
// driver (3.1.15) ignores SQL_ATTR_LOGIN_TIMEOUT. Any other string is
// returned as is.
CString WithDriverOptions(LPCTSTR connect, DWORD dwLoginTimeout);

// Whether the PostgreSQL driver connected with the completed connection
// string rolls a statement refused inside a transaction back to a
// savepoint of its own, so that the statement leaves nothing and the
// transaction goes on: its rollback level on errors, the suffix of
// Protocol=7.4[-N], is the statement's (2), which is also its default
// when there is no suffix. False without a Protocol pair.
bool UndoesRefusedStatement(LPCTSTR completed);

}  // namespace odbcsupport
