/*
 * Forwards to editsql::QuoteName with the last argument fixed to TRUE.
 */
#include "platform/QuoteName.h"

#include "EditSQL.h"

CString AfxQuoteName(const CDatabase& db, LPCTSTR lpszName) { return editsql::QuoteName(db, lpszName, TRUE); }
