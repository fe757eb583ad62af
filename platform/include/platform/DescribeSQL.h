// The result columns of a statement, learnt without running it.
#pragma once

#include <vector>

#include "platform/Database.h"
#include "platform/ODBCFieldInfo.h"

// Prepares lpszSQL on the open connection pdb and describes its result
// columns (SQLNumResultCols, SQLDescribeCol) without executing it: a
// statement that changes data changes nothing. The markers must be plain
// '?'; no values are bound. Fills columns (empty for a statement without a
// result set); throws CDBException when the driver refuses the statement.
// pTypeNames, when given, gets each column's type as the engine spells it
// (SQL_DESC_TYPE_NAME: "int4", "varchar"), empty where the driver gives none.
void AfxDescribeSQL(CDatabase* pdb, LPCTSTR lpszSQL, std::vector<CODBCFieldInfo>& columns,
                    std::vector<CString>* pTypeNames = NULL);
