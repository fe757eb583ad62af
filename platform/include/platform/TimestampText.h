// Dates and times as the text of a column of their SQL type: YYYY-MM-DD for
// a date (SQL_DATE, SQL_TYPE_DATE), HH:MM:SS[.fraction] for a time
// (SQL_TIME, SQL_TYPE_TIME), the two joined by one space for every other
// type; the fraction of 1 to 9 digits, in billionths of a second.
#pragma once

#include "platform/Types.h"

// Room for the longest text AfxFormatTimestamp writes, its NUL included.
constexpr int AFX_TIMESTAMP_TEXT_ROOM = 32;

// Writes the text of ts for a column of nSQLType at out (at least
// AFX_TIMESTAMP_TEXT_ROOM bytes), the fraction without trailing zeros, and
// returns its length. Throws CDBException 22008 unless the parts the type
// holds are a real calendar date (years 1 to 9999) and time of day.
int AfxFormatTimestamp(const TIMESTAMP_STRUCT& ts, SQLSMALLINT nSQLType, char* out);

// TRUE when the n characters at text are exactly the text of a real date
// and time, as AfxFormatTimestamp checks them (a fraction may end in
// zeros), that a column of nSQLType holds whole: a time for a TIME; for a
// DATE a date, also with a time of 00:00:00 (data sources that keep dates
// as text store a date parameter so); for any other type a date and time,
// or a date alone (midnight). The parts the type holds are then read into
// ts, the others left as they were. FALSE, ts unchanged, for any other text.
BOOL AfxParseTimestamp(const char* text, int n, SQLSMALLINT nSQLType, TIMESTAMP_STRUCT& ts);
