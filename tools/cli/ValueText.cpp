/*
 * Turns one fetched value into text appended to the caller's string. AppendValue switches on the
 * value's type tag and passes numbers, reals, dates and bytes to a helper, while a string is
 * copied through by its stored length. A tag with no case appends nothing, which the caller can't
 * tell from an empty text. The helpers keep no state between calls.
 */
#include "cli/ValueText.h"

#include <charconv>
#include <cmath>

#include "cli/RealText.h"

namespace cli {

namespace {

template <class T>
void AppendNumber(std::string& out, T value)
{
    char text[64];
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, static_cast<size_t>(end - text));
}

template <class T>
void AppendReal(std::string& out, T value)
{
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-Infinity" : "Infinity";
        return;
    }
    char text[64];
    const char* end = FormatReal(text, text + sizeof text, value);
    out.append(text, static_cast<size_t>(end - text));
}

// Writes `value` as `width` digits at p; returns the end.
char* PutDigits(char* p, unsigned value, int width)
{
    // Fills from the last digit back, so short values get leading zeros and digits beyond `width`
    // are dropped: at width 2, 7 gives 07 and 123 gives 23.
    for (int i = width - 1; i >= 0; --i, value /= 10)
        p[i] = static_cast<char>('0' + value % 10);
    return p + width;
}

bool IsDateType(short sqlType) { return sqlType == SQL_DATE || sqlType == SQL_TYPE_DATE; }
bool IsTimeType(short sqlType) { return sqlType == SQL_TIME || sqlType == SQL_TYPE_TIME; }

}  // namespace

void AppendHex(std::string& out, const CLongBinary& data, const char* prefix)
{
    static const char kDigits[] = "0123456789abcdef";
    out += prefix;
    // The prefix is already out, so data with no bytes still reads as 0x when it comes from
    // AppendValue.
    if (!data.m_hData || data.m_dwDataLength == 0)
        return;
    const unsigned char* p = static_cast<const unsigned char*>(GlobalLock(data.m_hData));
    if (!p)
        return;
    size_t at = out.size();
    out.resize(at + 2 * static_cast<size_t>(data.m_dwDataLength));
    for (DWORD i = 0; i < data.m_dwDataLength; ++i) {
        out[at++] = kDigits[p[i] >> 4];
        out[at++] = kDigits[p[i] & 15];
    }
    GlobalUnlock(data.m_hData);
}

void AppendTimestamp(std::string& out, const TIMESTAMP_STRUCT& ts, bool date, bool time)
{
    char text[48];
    char* p = text;
    if (date) {
        int year = ts.year;
        if (year < 0) {
            *p++ = '-';
            year = -year;
        }
        // Years up to 9999 are padded to four digits, so 33 gives 0033. Five digits cover the
        // rest, as the field is 16 bits wide.
        p = PutDigits(p, static_cast<unsigned>(year), year > 9999 ? 5 : 4);
        *p++ = '-';
        p = PutDigits(p, ts.month % 100, 2);
        *p++ = '-';
        p = PutDigits(p, ts.day % 100, 2);
        if (time)
            *p++ = ' ';
    }
    if (time) {
        p = PutDigits(p, ts.hour % 100, 2);
        *p++ = ':';
        p = PutDigits(p, ts.minute % 100, 2);
        *p++ = ':';
        p = PutDigits(p, ts.second % 100, 2);
        unsigned fraction = ts.fraction % 1000000000u;
        if (fraction) {
            // Each trailing zero dropped takes one from the width, which keeps the leading zeros:
            // 50000000 shrinks to 5 at width 2 and prints as .05. The loop would not end on 0,
            // hence the test above.
            int digits = 9;
            for (; fraction % 10 == 0; fraction /= 10)
                --digits;
            *p++ = '.';
            p = PutDigits(p, fraction, digits);
        }
    }
    out.append(text, static_cast<size_t>(p - text));
}

void AppendValue(std::string& out, Rowvane::CQueryVar& value, short sqlType)
{
    switch (value.m_dwType) {
    case DBVT_STRING: out.append(*value.m_pstring, static_cast<size_t>(value.m_pstring->GetLength())); return;
    case DBVT_BOOL: out += value.m_boolVal ? '1' : '0'; return;
    case DBVT_UCHAR: AppendNumber(out, static_cast<unsigned>(value.m_chVal)); return;
    case DBVT_SHORT: AppendNumber(out, value.m_iVal); return;
    case DBVT_LONG: AppendNumber(out, value.m_lVal); return;
    case DBVT_SINGLE: AppendReal(out, value.m_fltVal); return;
    case DBVT_DOUBLE: AppendReal(out, value.m_dblVal); return;
    // A column type that is neither a plain date nor a plain time prints both halves.
    case DBVT_DATE: AppendTimestamp(out, *value.m_pdate, !IsTimeType(sqlType), !IsDateType(sqlType)); return;
    case DBVT_BINARY: AppendHex(out, *value.m_pbinary, "0x"); return;
    default: return;
    }
}

}  // namespace cli
