// An identifier quoted for SQL text.
#pragma once

#include "platform/Database.h"

// lpszName exactly as stored, quoted with the identifier quote character
// of the open connection db (a quote character inside doubled), so that a
// name holding blanks, quotes or a keyword reads as that one name; as it is
// when the driver has no quote character. A copy.
CString AfxQuoteName(const CDatabase& db, LPCTSTR lpszName);
