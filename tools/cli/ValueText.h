// The text of a fetched value that reads back as the same value.
#pragma once

#include <string>
#include <string_view>

#include <rowvane/Rowvane.h>

namespace cli {

// Which values take the library's own text (CQueryVar's decimals and date
// pattern) instead of the lossless form.
struct ValueStyle {
    bool libraryReals = false;  // --digits
    bool libraryDates = false;  // --date-format
};

// The text of `value`, which is not null; `sqlType` is its column's ODBC
// SQL type (a DATE column prints as a date, a TIME column as a time).
// Integers in decimal; floats and doubles in the shortest text that reads
// back as the same value (Infinity, -Infinity, NaN); dates in ISO 8601 from
// the fetched fields, any year, fractions when there are; texts as they are;
// binary data as 0x and lower-case hex, of any length. The view points into
// the value's own text or into `scratch`, valid until either changes.
std::string_view ValueText(Rowvane::CQueryVar& value, short sqlType, const ValueStyle& style, std::string& scratch);

// Appends the ISO 8601 text of ts: the date, the time or both (with the
// fraction's digits when it is not 0).
void AppendTimestamp(std::string& out, const TIMESTAMP_STRUCT& ts, bool date, bool time);

}  // namespace cli
