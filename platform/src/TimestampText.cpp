/*
 * Converts timestamps to text and back, with the SQL type deciding whether the date, the time or
 * both take part. Formatting checks the fields first and throws on a bad one, while parsing
 * reports failure by returning FALSE. Parsing works on a copy, so the caller's timestamp changes
 * only once the whole text has been accepted.
 */
#include "platform/TimestampText.h"

#include "TimestampCheck.h"

namespace {

bool IsDateType(SQLSMALLINT t) { return t == SQL_DATE || t == SQL_TYPE_DATE; }
bool IsTimeType(SQLSMALLINT t) { return t == SQL_TIME || t == SQL_TYPE_TIME; }

// The characters of the date, the space and the time without its fraction.
const int kDateLength = 10;
const int kTimeLength = 8;
const int kFractionDigits = 9;

// Writes value as width digits at p; returns the end.
char* PutDigits(char* p, unsigned value, int width)
{
    // Fills from the right, which pads with leading zeros: 7 at width 2 gives "07". Digits beyond
    // the width are dropped.
    for (int i = width - 1; i >= 0; --i, value /= 10)
        p[i] = static_cast<char>('0' + value % 10);
    return p + width;
}

// The width (at most 9) decimal digits at p as a number; -1 unless all are digits.
int Digits(const char* p, int width)
{
    int n = 0;
    for (int i = 0; i < width; ++i) {
        // In unsigned arithmetic a character below '0' wraps to a large number, so one comparison
        // rejects both sides.
        const unsigned digit = static_cast<unsigned char>(p[i]) - unsigned{'0'};
        if (digit > 9)
            return -1;
        n = n * 10 + static_cast<int>(digit);
    }
    return n;
}

// YYYY-MM-DD, the first kDateLength characters at p.
bool ReadDate(const char* p, TIMESTAMP_STRUCT& ts)
{
    // Reads ten characters without a length check; the caller must make sure they are there.
    const int year = Digits(p, 4), month = Digits(p + 5, 2), day = Digits(p + 8, 2);
    if (year < 0 || month < 0 || day < 0 || p[4] != '-' || p[7] != '-')
        return false;
    ts.year = static_cast<SQLSMALLINT>(year);
    ts.month = static_cast<SQLUSMALLINT>(month);
    ts.day = static_cast<SQLUSMALLINT>(day);
    return true;
}

// HH:MM:SS[.fraction], all n characters at p.
bool ReadTime(const char* p, int n, TIMESTAMP_STRUCT& ts)
{
    // Nine characters would be a time with a lone dot, and more than 18 a fraction finer than
    // nanoseconds.
    if (n < kTimeLength || n == kTimeLength + 1 || n > kTimeLength + 1 + kFractionDigits)
        return false;
    const int hour = Digits(p, 2), minute = Digits(p + 3, 2), second = Digits(p + 6, 2);
    if (hour < 0 || minute < 0 || second < 0 || p[2] != ':' || p[5] != ':')
        return false;
    SQLUINTEGER fraction = 0;
    if (n > kTimeLength) {
        const int nDigits = n - kTimeLength - 1;
        const int digits = Digits(p + kTimeLength + 1, nDigits);
        if (p[kTimeLength] != '.' || digits < 0)
            return false;
        fraction = static_cast<SQLUINTEGER>(digits);
        // Scales to nanoseconds: ".25" reads as 25 and seven more zeros make 250000000.
        for (int i = nDigits; i < kFractionDigits; ++i)
            fraction *= 10;
    }
    ts.hour = static_cast<SQLUSMALLINT>(hour);
    ts.minute = static_cast<SQLUSMALLINT>(minute);
    ts.second = static_cast<SQLUSMALLINT>(second);
    ts.fraction = fraction;
    return true;
}

}  // namespace

int AfxFormatTimestamp(const TIMESTAMP_STRUCT& ts, SQLSMALLINT nSQLType, char* out)
{
    const bool bDate = !IsTimeType(nSQLType);
    const bool bTime = !IsDateType(nSQLType);
    // Runs before anything is written, and its ranges guarantee that each field fits its width.
    odbcsupport::CheckTimestamp(ts, bDate, bTime);
    char* p = out;
    if (bDate) {
        p = PutDigits(p, static_cast<unsigned>(ts.year), 4);
        *p++ = '-';
        p = PutDigits(p, ts.month, 2);
        *p++ = '-';
        p = PutDigits(p, ts.day, 2);
        if (bTime)
            *p++ = ' ';
    }
    if (bTime) {
        p = PutDigits(p, ts.hour, 2);
        *p++ = ':';
        p = PutDigits(p, ts.minute, 2);
        *p++ = ':';
        p = PutDigits(p, ts.second, 2);
        if (ts.fraction != 0) {
            unsigned fraction = ts.fraction;
            int nDigits = kFractionDigits;
            // Drops trailing zeros: 120000000 becomes 12 with two digits, written ".12". The loop
            // ends because the fraction is not zero here.
            for (; fraction % 10 == 0; fraction /= 10)
                --nDigits;
            *p++ = '.';
            p = PutDigits(p, fraction, nDigits);
        }
    }
    *p = '\0';
    // The length leaves out the null. The longest text has 29 characters, so out needs up to 30
    // bytes.
    return static_cast<int>(p - out);
}

BOOL AfxParseTimestamp(const char* text, int n, SQLSMALLINT nSQLType, TIMESTAMP_STRUCT& ts)
{
    TIMESTAMP_STRUCT read = ts;
    const bool bDate = n >= kDateLength && ReadDate(text, read);
    // A date alone means midnight. Otherwise a space and a time must follow the date, or the whole
    // text must be a time.
    if (bDate && n == kDateLength) {
        read.hour = read.minute = read.second = 0;
        read.fraction = 0;
    } else if (bDate ? text[kDateLength] != ' ' || !ReadTime(text + kDateLength + 1, n - kDateLength - 1, read)
                     : !ReadTime(text, n, read)) {
        return FALSE;
    }
    // Reading checked only digits and separators; this refuses values such as 2023-02-29.
    if ((bDate && !odbcsupport::IsValidDate(read)) || !odbcsupport::IsValidTime(read))
        return FALSE;
    const bool bMidnight = read.hour == 0 && read.minute == 0 && read.second == 0 && read.fraction == 0;
    // A time type takes no date, the others require one, and a date type accepts a time only if it
    // is midnight, so that nothing is lost silently.
    if (IsTimeType(nSQLType) ? bDate : !bDate || (IsDateType(nSQLType) && !bMidnight))
        return FALSE;
    // Only the parts the type has are stored: parsing "10:30:00" as a time keeps the date already
    // in ts.
    if (!IsTimeType(nSQLType)) {
        ts.year = read.year;
        ts.month = read.month;
        ts.day = read.day;
    }
    if (!IsDateType(nSQLType)) {
        ts.hour = read.hour;
        ts.minute = read.minute;
        ts.second = read.second;
        ts.fraction = read.fraction;
    }
    return TRUE;
}
