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

}  // namespace odbcsupport
