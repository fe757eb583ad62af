/*
 * Checks the fields of a timestamp against the calendar and the clock, with date and time tested
 * apart so that callers can ask for either alone.
 */
#include "TimestampCheck.h"

#include <cstdio>

#include "platform/DBException.h"

namespace odbcsupport {

namespace {

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

bool IsValidDate(const TIMESTAMP_STRUCT& ts)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month's range must be settled before it indexes kDays below.
    if (ts.year < 1 || ts.year > 9999 || ts.month < 1 || ts.month > 12 || ts.day < 1)
        return false;
    // February has 29 days in 2000 but 28 in 1900, which 400 does not divide.
    const int days = kDays[ts.month - 1] + (ts.month == 2 && IsLeapYear(ts.year) ? 1 : 0);
    return ts.day <= days;
}

bool IsValidTime(const TIMESTAMP_STRUCT& ts)
{
    // The fields are unsigned, so upper bounds are enough.
    return ts.hour < 24 && ts.minute < 60 && ts.second < 62 && ts.fraction < 1000000000u;
}

void CheckTimestamp(const TIMESTAMP_STRUCT& ts, bool bDate, bool bTime)
{
    if ((bDate && !IsValidDate(ts)) || (bTime && !IsValidTime(ts))) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "Datetime field overflow: %04d-%02u-%02u %02u:%02u:%02u.%09u is not a valid "
                      "date and time.",
                      ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second,
                      static_cast<unsigned>(ts.fraction));
        AfxThrowDBStateException("22008", text);
    }
}

}  // namespace odbcsupport
