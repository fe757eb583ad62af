/*
 * Converts text to typed values, reporting failure by returning false. The number parsers try
 * from_chars first and fall back to the strto functions for forms it refuses, such as a leading
 * blank or '+'. Dates and times are read left to right by small helpers that share the position
 * `at`, so their calls must follow the order of the fields. A failed parse may leave a partial
 * result behind, so callers should use the value after true alone.
 */
#include "cli/TextParse.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace cli {

namespace {

// Reads exactly `digits` decimal digits at text[at]; advances at.
bool Digits(const std::string& text, size_t& at, int digits, unsigned& value)
{
    // On failure `at` stays on the offending character and `value` holds the digits read so far.
    // Nine digits, the longest run asked for here, fit a 32-bit unsigned.
    value = 0;
    for (int i = 0; i < digits; ++i, ++at) {
        if (at >= text.size() || text[at] < '0' || text[at] > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(text[at] - '0');
    }
    return true;
}

bool Expect(const std::string& text, size_t& at, char c)
{
    if (at >= text.size() || text[at] != c)
        return false;
    ++at;
    return true;
}

// 2000 is a leap year and 1900 is not.
bool IsLeap(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned DaysIn(unsigned year, unsigned month)
{
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // `month` indexes the table and must be 1 to 12.
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

bool ParseTime(const std::string& text, size_t& at, bool fraction, TIMESTAMP_STRUCT& ts)
{
    unsigned hour = 0, minute = 0, second = 0;
    if (!Digits(text, at, 2, hour) || !Expect(text, at, ':') || !Digits(text, at, 2, minute))
        return false;
    // Seconds may be missing, as in "12:30", but whatever follows the minutes must then be ':' and
    // two digits.
    if (at < text.size() && (!Expect(text, at, ':') || !Digits(text, at, 2, second)))
        return false;
    if (hour > 23 || minute > 59 || second > 59)
        return false;
    ts.hour = static_cast<SQLUSMALLINT>(hour);
    ts.minute = static_cast<SQLUSMALLINT>(minute);
    ts.second = static_cast<SQLUSMALLINT>(second);
    if (at == text.size())
        return true;
    // Once the '.' is consumed, the rest of the text must be the fraction. Ten digits would go
    // below a nanosecond and are refused.
    if (!fraction || !Expect(text, at, '.') || at == text.size() || text.size() - at > 9)
        return false;
    unsigned nanos = 0;
    int digits = static_cast<int>(text.size() - at);
    if (!Digits(text, at, digits, nanos))
        return false;
    // Scales to nanoseconds: ".25" reads as 25 with two digits, and seven more tens make
    // 250000000.
    for (; digits < 9; ++digits)
        nanos *= 10;
    ts.fraction = nanos;
    return true;
}

}  // namespace

// The plain form, from_chars' (no blank, no '+'), read fast: true when it
// takes the whole text and the value is in range.
template <class T>
bool FastParse(const std::string& text, T& value)
{
    const char* end = text.data() + text.size();
    std::from_chars_result r = std::from_chars(text.data(), end, value);
    // "12x" stops early with r.ptr short of the end, so a valid prefix does not pass.
    return r.ec == std::errc() && r.ptr == end;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool ParseInteger(const std::string& text, long lo, long hi, long& value)
{
    // A plain number outside lo to hi fails here at once; the slower path could not change its
    // value.
    if (FastParse(text, value))
        return value >= lo && value <= hi;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && end != text.c_str() && !*end && errno != ERANGE && value >= lo && value <= hi;
}

bool ParseDouble(const std::string& text, double& value)
{
    if (FastParse(text, value))
        return true;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // ERANGE also reports underflow, which is accepted with its tiny or zero result. "1e400" gives
    // ERANGE with infinity and is refused, while a written "Infinity" sets no error and passes.
    return !text.empty() && end != text.c_str() && !*end && !(errno == ERANGE && std::isinf(value));
}

bool ParseFloat(const std::string& text, float& value)
{
    if (FastParse(text, value))
        return true;
    errno = 0;
    char* end = nullptr;
    // Parsed as float directly so that the range is the float's: "1e39" is refused here though
    // ParseDouble takes it.
    value = std::strtof(text.c_str(), &end);
    return !text.empty() && end != text.c_str() && !*end && !(errno == ERANGE && std::isinf(value));
}

bool ParseBool(const std::string& text, bool& value)
{
    // Case matters: "TRUE" is refused, and `value` is then left as it was.
    if (text == "1" || text == "true" || text == "t") {
        value = true;
        return true;
    }
    if (text == "0" || text == "false" || text == "f") {
        value = false;
        return true;
    }
    return false;
}

bool ParseTimestamp(const std::string& text, bool fraction, TIMESTAMP_STRUCT& ts)
{
    // Cleared first, so a date alone means midnight with no fraction.
    ts = TIMESTAMP_STRUCT();
    size_t at = 0;
    unsigned year = 0, month = 0, day = 0;
    if (!Digits(text, at, 4, year) || !Expect(text, at, '-') || !Digits(text, at, 2, month) || !Expect(text, at, '-') ||
        !Digits(text, at, 2, day))
        return false;
    // The month is checked before DaysIn uses it as an index. "2023-02-29" fails because that
    // month has 28 days.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysIn(year, month))
        return false;
    ts.year = static_cast<SQLSMALLINT>(year);
    ts.month = static_cast<SQLUSMALLINT>(month);
    ts.day = static_cast<SQLUSMALLINT>(day);
    if (at == text.size())
        return true;
    if (text[at] != ' ' && text[at] != 'T')
        return false;
    ++at;
    return ParseTime(text, at, fraction, ts);
}

bool ParseHex(const std::string& text, std::string& bytes)
{
    bytes.clear();
    // The even length guarantees that text[i + 1] exists in the loop. "0x" alone is valid and
    // gives no bytes.
    if (text.size() < 2 || (text[0] != '0' && text[0] != '\\') || (text[1] != 'x' && text[1] != 'X') || text.size() % 2)
        return false;
    bytes.reserve((text.size() - 2) / 2);
    for (size_t i = 2; i < text.size(); i += 2) {
        int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        // "4a" becomes 4 * 16 + 10 = 74.
        bytes += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

}  // namespace cli
