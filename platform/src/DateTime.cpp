/*
 * Converts between calendar fields and an OLE DATE, a double whose whole part counts days from
 * 1899-12-30 and whose fraction is the time of day. SetDateTime checks and encodes the fields, and
 * GetFields decodes them again. The last fields are kept in m_fields, with m_dtOfFields holding
 * the m_dt they belong to, so const getters can reuse or refill them. BreakDown refills that
 * cache, and FullFields adds the two day numbers that SetDateTime leaves at 0. Comparisons go
 * through Linear, because raw negative values do not run in time order.
 */
#include "platform/DateTime.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>

namespace {

const long kSecondsPerDay = 86400;
// Days from 1970-01-01 to 1899-12-30, the OLE day 0.
const long kOleEpochFrom1970 = -25569;
// OLE day numbers of 0100-01-01 and 9999-12-31.
const double kMinDate = -657434.0;
const double kMaxDate = 2958465.0;
// m_dtOfFields when m_fields hold no date: equal to no m_dt.
const double kNoFields = std::numeric_limits<double>::quiet_NaN();

bool IsLeapYear(int nYear)
{
    return (nYear % 4 == 0 && nYear % 100 != 0) || nYear % 400 == 0;
}

int DaysInMonth(int nYear, int nMonth)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return nMonth == 2 && IsLeapYear(nYear) ? 29 : kDays[nMonth - 1];
}

// Day of the year, 1 for January 1st, of a valid date.
int DayOfYear(int nMonth, int nDay, bool bLeap)
{
    static const int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    return kBefore[nMonth - 1] + nDay + (nMonth > 2 && bLeap ? 1 : 0);
}

// Days since 1970-01-01 of a valid date of the proleptic Gregorian calendar
// (year 100 or later, so the arithmetic stays unsigned).
inline long DaysFromCivil(int nYear, int nMonth, int nDay)
{
    // January and February count as months 10 and 11 of the year before, which puts the leap day
    // at the very end of a year.
    const unsigned y = static_cast<unsigned>(nYear) - (nMonth <= 2 ? 1 : 0);
    const unsigned era = y / 400;
    const unsigned yoe = y - era * 400;
    const unsigned mp = static_cast<unsigned>(nMonth > 2 ? nMonth - 3 : nMonth + 9);  // March = 0
    // (153 * mp + 2) / 5 gives the days before a month counted from March: 0 for March, 31 for
    // April, 61 for May.
    const unsigned doy = (153 * mp + 2) / 5 + static_cast<unsigned>(nDay) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<long>(era) * 146097 + static_cast<long>(doe) - 719468;
}

// TRUE when n lies in [lo, hi].
bool Within(int n, int lo, int hi)
{
    // One unsigned comparison covers both ends: an n below lo wraps to a huge number. With n = 0
    // in [1, 12], -1 becomes 4294967295, which is above 11.
    return static_cast<unsigned>(n - lo) <= static_cast<unsigned>(hi - lo);
}

// The inverse of DaysFromCivil: it finds the 400-year era, the year in it, then the month counted
// from March.
void CivilFromDays(long nDays, int& nYear, int& nMonth, int& nDay)
{
    const long z = nDays + 719468;
    // Division truncates toward zero, so negative values are shifted first to round down: z = -1
    // gives -146097 / 146097 = -1, not 0.
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. On an era's last day, 146096 - 100 + 4 - 1 =
    // 145999, which still gives year 399 and not 400.
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    nDay = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    nMonth = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    nYear = static_cast<int>(yoe + era * 400 + (nMonth <= 2 ? 1 : 0));
}

// 1 = Sunday .. 7 = Saturday; 1970-01-01 was a Thursday. The days of the
// valid range, moved on by whole weeks, are all positive.
int DayOfWeek(long nFrom1970)
{
    // Day 0 gives 700004 % 7 + 1 = 5, Thursday.
    return static_cast<int>(static_cast<unsigned long>(nFrom1970 + 7 * 100000L + 4) % 7) + 1;
}

// The limits are a day wider than the two constants because times reach beyond them: -657434.75 is
// 18:00 on 0100-01-01. NaN fails both comparisons.
bool InRange(DATE dt)
{
    return dt > kMinDate - 1.0 && dt < kMaxDate + 1.0;
}

}  // namespace

COleDateTime::COleDateTime(DATE dtSrc) : m_dt(0), m_status(valid), m_fields(), m_dtOfFields(kNoFields)
{
    *this = dtSrc;
}

COleDateTime::COleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec)
    : m_dt(0), m_status(valid), m_fields(), m_dtOfFields(kNoFields)
{
    SetDateTime(nYear, nMonth, nDay, nHour, nMin, nSec);
}

// Leaves m_fields alone: m_dtOfFields still names the value they were taken from, so a different
// m_dt shows that they are out of date.
const COleDateTime& COleDateTime::operator=(DATE dtSrc)
{
    m_dt = dtSrc;
    m_status = InRange(dtSrc) ? valid : invalid;
    return *this;
}

COleDateTime COleDateTime::GetCurrentTime()
{
    const time_t now = std::time(nullptr);
    struct tm local;
    // A failed conversion gives an object with status invalid.
    if (localtime_r(&now, &local) == nullptr) {
        COleDateTime result;
        result.m_status = invalid;
        return result;
    }
    return COleDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec);
}

int COleDateTime::SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec)
{
    // The order matters: DaysInMonth indexes a table by month, so && must have stopped on a bad
    // month before the day is checked.
    const bool bValid = Within(nYear, 100, 9999) && Within(nMonth, 1, 12) &&
                        Within(nDay, 1, DaysInMonth(nYear, nMonth)) && Within(nHour, 0, 23) &&
                        Within(nMin, 0, 59) && Within(nSec, 0, 59);
    if (AFX_UNLIKELY(!bValid)) {
        m_dt = 0;
        m_status = invalid;
        return 1;
    }
    const long nFrom1970 = DaysFromCivil(nYear, nMonth, nDay);
    const long nDays = nFrom1970 - kOleEpochFrom1970;
    const double dTime =
        static_cast<double>(nHour * 3600L + nMin * 60L + nSec) / kSecondsPerDay;
    // The fraction always adds to the magnitude, so on negative days the time is subtracted: 06:00
    // on 1899-12-29 is -1 - 0.25 = -1.25.
    m_dt = nDays >= 0 ? nDays + dTime : nDays - dTime;
    m_status = valid;
    // The fields are known: the getters need not break m_dt down again.
    m_fields = Fields{nYear, nMonth, nDay, nHour, nMin, nSec, 0, 0};
    // Ties the fields to this value. The two zeros at their end mean that day of week and day of
    // year are not worked out yet.
    m_dtOfFields = m_dt;
    return 0;
}

int COleDateTime::SetDate(int nYear, int nMonth, int nDay)
{
    return SetDateTime(nYear, nMonth, nDay, 0, 0, 0);
}

int COleDateTime::SetTime(int nHour, int nMin, int nSec)
{
    // 1899-12-30 is day 0, so m_dt holds the time alone: 06:00 gives 0.25.
    return SetDateTime(1899, 12, 30, nHour, nMin, nSec);
}

bool COleDateTime::GetFields(Fields& fields) const
{
    if (m_status != valid || !InRange(m_dt))
        return false;
    long nDays = static_cast<long>(m_dt);  // toward zero: the day of a negative date
    // The distance from the whole day is the time for either sign, rounded to the nearest second:
    // -1.25 gives day -1 and 21600 seconds, 06:00.
    long nSeconds = std::lround(std::fabs(m_dt - static_cast<double>(nDays)) * kSecondsPerDay);
    // Rounding can reach a full day: 1.999999 gives 86400 seconds, which becomes 00:00 of day 2.
    // The carry goes forward for negative days too.
    if (nSeconds >= kSecondsPerDay) {
        nSeconds -= kSecondsPerDay;
        ++nDays;
    }
    const long nFrom1970 = nDays + kOleEpochFrom1970;
    CivilFromDays(nFrom1970, fields.nYear, fields.nMonth, fields.nDay);
    // The carry above can lead from the last valid day into year 10000.
    if (fields.nYear < 100 || fields.nYear > 9999)
        return false;
    fields.nHour = static_cast<int>(nSeconds / 3600);
    fields.nMinute = static_cast<int>(nSeconds / 60 % 60);
    fields.nSecond = static_cast<int>(nSeconds % 60);
    fields.nDayOfWeek = DayOfWeek(nFrom1970);
    fields.nDayOfYear = DayOfYear(fields.nMonth, fields.nDay, IsLeapYear(fields.nYear));
    return true;
}

const COleDateTime::Fields* COleDateTime::FullFields() const
{
    const Fields* pFields = CachedFields();
    // Real weekdays run from 1 to 7, so 0 marks the fields as incomplete, and the work is done
    // once per cached date.
    if (pFields && pFields->nDayOfWeek == 0) {
        m_fields.nDayOfWeek = DayOfWeek(DaysFromCivil(m_fields.nYear, m_fields.nMonth, m_fields.nDay));
        m_fields.nDayOfYear = DayOfYear(m_fields.nMonth, m_fields.nDay, IsLeapYear(m_fields.nYear));
    }
    return pFields;
}

int COleDateTime::BrokenDownField(int Fields::*pField) const
{
    const Fields* pFields = BreakDown();
    return pFields ? pFields->*pField : -1;
}

int COleDateTime::GetDayOfWeek() const
{
    const Fields* pFields = FullFields();
    return pFields ? pFields->nDayOfWeek : -1;
}

int COleDateTime::GetDayOfYear() const
{
    const Fields* pFields = FullFields();
    return pFields ? pFields->nDayOfYear : -1;
}

const COleDateTime::Fields* COleDateTime::BreakDown() const
{
    if (!GetFields(m_fields)) {
        // GetFields may have overwritten part of m_fields before it failed, so they must no longer
        // match any date.
        m_dtOfFields = kNoFields;
        return nullptr;
    }
    m_dtOfFields = m_dt;
    return &m_fields;
}

CString COleDateTime::Format(LPCTSTR lpszFormat) const
{
    CString result;
    if (m_status == null)
        return result;
    Fields fields;
    if (!GetFields(fields)) {
        result = "Invalid DateTime";
        return result;
    }
    // Tested after the status, so an invalid date gives its message even with an empty format.
    if (lpszFormat == nullptr || *lpszFormat == '\0')
        return result;
    struct tm tmDate;
    std::memset(&tmDate, 0, sizeof tmDate);
    tmDate.tm_year = fields.nYear - 1900;
    tmDate.tm_mon = fields.nMonth - 1;
    tmDate.tm_mday = fields.nDay;
    tmDate.tm_hour = fields.nHour;
    tmDate.tm_min = fields.nMinute;
    tmDate.tm_sec = fields.nSecond;
    tmDate.tm_wday = fields.nDayOfWeek - 1;
    tmDate.tm_yday = fields.nDayOfYear - 1;
    tmDate.tm_isdst = -1;
    // strftime gives 0 both for a buffer too small and for an empty result:
    // grow a few times, then take the result as empty.
    const int nLimit = 64 * 1024 + 64 * static_cast<int>(std::strlen(lpszFormat));
    // For "%Y" the sizes run 72, 144 and so on up to 36864; the next, 73728, is over the limit of
    // 65664.
    for (int nSize = 64 + 4 * static_cast<int>(std::strlen(lpszFormat)); nSize <= nLimit;
         nSize *= 2) {
        const size_t nLength =
            std::strftime(result.GetBuffer(nSize), static_cast<size_t>(nSize) + 1, lpszFormat,
                          &tmDate);
        if (nLength > 0) {
            result.ReleaseBuffer(static_cast<int>(nLength));
            return result;
        }
    }
    result.ReleaseBuffer(0);
    return result;
}

// Maps m_dt to a value that grows steadily with time. On 1899-12-29, 06:00 is -1.25 and 18:00 is
// -1.75; they become -0.75 and -0.25, in the right order.
double COleDateTime::Linear() const
{
    if (m_dt >= 0)
        return m_dt;
    const double dDay = std::trunc(m_dt);
    return dDay + (dDay - m_dt);
}

bool COleDateTime::operator==(const COleDateTime& date) const
{
    // Values count only when both are valid; two null or two invalid objects are equal whatever
    // m_dt holds.
    return m_status == date.m_status && (m_status != valid || Linear() == date.Linear());
}

bool COleDateTime::operator!=(const COleDateTime& date) const
{
    return !(*this == date);
}

bool COleDateTime::operator<(const COleDateTime& date) const
{
    return Linear() < date.Linear();
}

bool COleDateTime::operator>(const COleDateTime& date) const
{
    return date < *this;
}

bool COleDateTime::operator<=(const COleDateTime& date) const
{
    return !(date < *this);
}

bool COleDateTime::operator>=(const COleDateTime& date) const
{
    return !(*this < date);
}
