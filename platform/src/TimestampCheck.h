// Internal: the calendar check of a date and time before it is sent.
#pragma once

#include "platform/Types.h"

namespace odbcsupport {

// A real calendar date, years 1 to 9999.
bool IsValidDate(const TIMESTAMP_STRUCT& ts);
// A time of day: hour below 24, minute below 60, second below 62 (leap
// seconds), fraction below one second.
bool IsValidTime(const TIMESTAMP_STRUCT& ts);

// Throws CDBException 22008 unless the date part (bDate) and the time part
// (bTime) of ts are a real calendar date and time of day.
void CheckTimestamp(const TIMESTAMP_STRUCT& ts, bool bDate, bool bTime);

}  // namespace odbcsupport
