// A date and time to the second, held as an OLE date: days since
// 30 December 1899 00:00, the time of day as the fraction (for days before
// that date the fraction still counts forward into the day). Years 100 to
// 9999 can be represented.
#pragma once

#include <limits>

#include "platform/String.h"

typedef double DATE;

class COleDateTime {
public:
    enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

    // 30 December 1899 00:00, valid. Constant, so that a static or
    // thread-local date needs no initialisation at run time.
    constexpr COleDateTime()
        : m_dt(0), m_status(valid), m_fields(), m_dtOfFields(std::numeric_limits<double>::quiet_NaN())
    {
    }
    COleDateTime(DATE dtSrc);
    COleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec);
    COleDateTime(const COleDateTime& dateSrc) = default;
    COleDateTime& operator=(const COleDateTime& dateSrc) = default;
    // Valid when dtSrc lies within the representable range.
    const COleDateTime& operator=(DATE dtSrc);

    // The local time of the system clock.
    static COleDateTime GetCurrentTime();

    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }
    operator DATE() const { return m_dt; }

    // 0 on success; 1, with the status invalid, for a year outside 100..9999,
    // a month outside 1..12, a day not in the month, an hour outside 0..23,
    // a minute or second outside 0..59.
    int SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec);
    int SetDate(int nYear, int nMonth, int nDay);
    // The time on 30 December 1899.
    int SetTime(int nHour, int nMin, int nSec);

    // Each -1 unless the status is valid.
    int GetYear() const { return Field(&Fields::nYear); }
    int GetMonth() const { return Field(&Fields::nMonth); }          // 1..12
    int GetDay() const { return Field(&Fields::nDay); }              // 1..31
    int GetHour() const { return Field(&Fields::nHour); }            // 0..23
    int GetMinute() const { return Field(&Fields::nMinute); }        // 0..59
    int GetSecond() const { return Field(&Fields::nSecond); }        // 0..59
    int GetDayOfWeek() const;  // 1 = Sunday .. 7 = Saturday
    int GetDayOfYear() const;  // 1..366

    // The date in the C library's strftime notation; "Invalid DateTime" when
    // invalid, empty when null.
    CString Format(LPCTSTR lpszFormat) const;

    // Dates compare by time; a date of another status is never equal.
    bool operator==(const COleDateTime& date) const;
    bool operator!=(const COleDateTime& date) const;
    bool operator<(const COleDateTime& date) const;
    bool operator>(const COleDateTime& date) const;
    bool operator<=(const COleDateTime& date) const;
    bool operator>=(const COleDateTime& date) const;

    DATE m_dt;
    DateTimeStatus m_status;

private:
    // Broken-down fields of m_dt; false unless valid and in range.
    // SetDateTime leaves the day of week and of year 0, to be worked out
    // when asked for.
    struct Fields {
        int nYear, nMonth, nDay, nHour, nMinute, nSecond, nDayOfWeek, nDayOfYear;
    };
    const Fields* FullFields() const;  // CachedFields with every field known
    bool GetFields(Fields& fields) const;
    // The fields of m_dt, broken down once for each m_dt they are asked
    // for (SetDateTime gives them at once); NULL unless valid and in range.
    const Fields* CachedFields() const
    {
        if (m_dtOfFields == m_dt && m_status == valid)
            return &m_fields;
        return BreakDown();
    }
    const Fields* BreakDown() const;
    // Inline for the fields of a date just set; the rest out of line.
    int Field(int Fields::*pField) const
    {
        if (AFX_LIKELY(m_dtOfFields == m_dt && m_status == valid))
            return m_fields.*pField;
        return BrokenDownField(pField);
    }
    int BrokenDownField(int Fields::*pField) const;
    // m_dt on a line where later means larger, also before 1899-12-30.
    double Linear() const;

    mutable Fields m_fields;
    mutable DATE m_dtOfFields;  // the m_dt that m_fields holds; NaN when they hold none
};
