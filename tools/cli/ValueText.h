// The text of a fetched value that reads back as the same value.
#pragma once

#include <string>

#include <rowvane/Rowvane.h>

namespace cli {

// Appends the text of `value`, which is not null; `sqlType` is its
// column's ODBC SQL type (a DATE column prints as a date, a TIME column as
// a time). Integers in decimal; floats and doubles in the shortest text
// that reads back as the same value (Infinity, -Infinity, NaN); dates in
// ISO 8601 from the fetched fields, any year, fractions when there are;
// binary data as 0x and lower-case hex, of any length; texts as they are.
// Only a text can hold a tab, a newline, a backslash, a quote or a comma.
void AppendValue(std::string& out, Rowvane::CQueryVar& value, short sqlType);

// Appends `prefix` and the bytes of `data` in lower-case hex.
void AppendHex(std::string& out, const CLongBinary& data, const char* prefix);

// Appends the ISO 8601 text of ts: the date, the time or both (with the
// fraction's digits when it is not 0).
void AppendTimestamp(std::string& out, const TIMESTAMP_STRUCT& ts, bool date, bool time);

}  // namespace cli
