// Internal: the calendar check of a date and time before it is sent.
#pragma once

#include "platform/Types.h"

namespace odbcsupport {

// Throws CDBException 22008 unless the date part (bDate) and the time part
// (bTime) of ts are a real calendar date and time of day.
void CheckTimestamp(const TIMESTAMP_STRUCT& ts, bool bDate, bool bTime);

}  // namespace odbcsupport
