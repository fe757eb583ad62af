// Internal helpers of the database classes: diagnostics and secrets.
#pragma once

#include "platform/String.h"

class CDatabase;

namespace odbcsupport {

// Replaces the value of every PWD=... or PASSWORD=... pair (case-insensitive,
// up to ';' or the end, braces honoured) with "***".
void MaskPasswords(CString& text);
// Replaces every occurrence of secret (when not empty) with "***".
void ScrubSecret(CString& text, LPCTSTR secret);
// Appends "\n" to a non-empty text, then line.
void AppendLine(CString& text, LPCTSTR line);

}  // namespace odbcsupport

namespace odbcsupport {

// The connection string without its PWD=... and PASSWORD=... pairs.
CString RemovePasswords(LPCTSTR connect);
// The value of the first PWD or PASSWORD pair (braces removed), or empty.
CString FindPassword(LPCTSTR connect);

}  // namespace odbcsupport

namespace odbcsupport {

// Throws CDBException 22008 unless the date part (bDate) and the time part
// (bTime) of ts are a real calendar date and time of day.
void CheckTimestamp(const TIMESTAMP_STRUCT& ts, bool bDate, bool bTime);

}  // namespace odbcsupport

namespace odbcsupport {

// Closes the cursor, then frees the statement. The PostgreSQL driver keeps
// the result of a failed execution until the cursor is closed, and loses
// it when the handle is freed without.
void FreeStatement(HSTMT hstmt);

}  // namespace odbcsupport
