// Internal: passwords in connection strings and in the texts that may repeat
// them, kept out of everything the classes show or store.
#pragma once

#include "platform/String.h"

namespace odbcsupport {

// Replaces the value of every PWD=... or PASSWORD=... pair (case-insensitive,
// up to ';' or the end, braces honoured) with "***".
void MaskPasswords(CString& text);
// Replaces every occurrence of secret (when not empty) with "***".
void ScrubSecret(CString& text, LPCTSTR secret);
// The connection string without its PWD=... and PASSWORD=... pairs.
CString RemovePasswords(LPCTSTR connect);
// The value of the first PWD or PASSWORD pair (braces removed), or empty.
CString FindPassword(LPCTSTR connect);
// SQL text with the string literal that follows PASSWORD (after any '='
// or '('), or BY in a statement that says IDENTIFIED, written as '***':
// ALTER ROLE r PASSWORD '...', CREATE USER u IDENTIFIED BY '...',
// SET PASSWORD = PASSWORD('...'). Such a literal is masked up to its
// closing quote with and without backslash escapes, whichever is later.
CString MaskSqlPasswords(LPCTSTR sql);

}  // namespace odbcsupport
