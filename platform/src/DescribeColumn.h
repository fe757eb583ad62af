// Internal: what the driver says of one result column.
#pragma once

#include "platform/ODBCFieldInfo.h"
#include "platform/Types.h"

class CDatabase;

namespace odbcsupport {

// Describes result column nColumn (1-based) of hstmt, a statement of pdb
// (SQLDescribeCol), its name whole: a name longer than the buffer is asked
// for again with room for the length the driver reports. Throws CDBException
// when the call fails, and one of state 01004 when the driver still cuts
// the name.
CODBCFieldInfo DescribeColumn(CDatabase* pdb, HSTMT hstmt, SQLUSMALLINT nColumn);

}  // namespace odbcsupport
