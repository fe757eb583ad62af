#include "cli/ValueText.h"

#include <charconv>
#include <cmath>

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
    if (std::isnan(value))
        out += "NaN";
    else if (std::isinf(value))
        out += value < 0 ? "-Infinity" : "Infinity";
    else
        AppendNumber(out, value);
}

void AppendDigits(std::string& out, unsigned value, int width)
{
    char text[16];
    for (int i = width - 1; i >= 0; --i, value /= 10)
        text[i] = static_cast<char>('0' + value % 10);
    out.append(text, static_cast<size_t>(width));
}

void AppendHex(std::string& out, const CLongBinary& data)
{
    static const char kDigits[] = "0123456789abcdef";
    out += "0x";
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

bool IsDateType(short sqlType) { return sqlType == SQL_DATE || sqlType == SQL_TYPE_DATE; }
bool IsTimeType(short sqlType) { return sqlType == SQL_TIME || sqlType == SQL_TYPE_TIME; }

}  // namespace

void AppendTimestamp(std::string& out, const TIMESTAMP_STRUCT& ts, bool date, bool time)
{
    if (date) {
        int year = ts.year;
        if (year < 0) {
            out += '-';
            year = -year;
        }
        AppendDigits(out, static_cast<unsigned>(year), year > 9999 ? 5 : 4);
        out += '-';
        AppendDigits(out, ts.month, 2);
        out += '-';
        AppendDigits(out, ts.day, 2);
    }
    if (!time)
        return;
    if (date)
        out += ' ';
    AppendDigits(out, ts.hour, 2);
    out += ':';
    AppendDigits(out, ts.minute, 2);
    out += ':';
    AppendDigits(out, ts.second, 2);
    if (ts.fraction == 0)
        return;
    unsigned fraction = ts.fraction % 1000000000u;
    int digits = 9;
    while (fraction % 10 == 0) {
        fraction /= 10;
        --digits;
    }
    out += '.';
    AppendDigits(out, fraction, digits);
}

std::string_view ValueText(Rowvane::CQueryVar& value, short sqlType, const ValueStyle& style, std::string& scratch)
{
    scratch.clear();
    switch (value.m_dwType) {
    case DBVT_STRING: return {static_cast<const char*>(*value.m_pstring), static_cast<size_t>(value.m_pstring->GetLength())};
    case DBVT_BOOL: return value.m_boolVal ? "1" : "0";
    case DBVT_UCHAR: AppendNumber(scratch, static_cast<unsigned>(value.m_chVal)); break;
    case DBVT_SHORT: AppendNumber(scratch, value.m_iVal); break;
    case DBVT_LONG: AppendNumber(scratch, value.m_lVal); break;
    case DBVT_SINGLE:
        if (style.libraryReals)
            return static_cast<const char*>(value);
        AppendReal(scratch, value.m_fltVal);
        break;
    case DBVT_DOUBLE:
        if (style.libraryReals)
            return static_cast<const char*>(value);
        AppendReal(scratch, value.m_dblVal);
        break;
    case DBVT_DATE:
        if (style.libraryDates)
            return static_cast<const char*>(value);
        AppendTimestamp(scratch, *value.m_pdate, !IsTimeType(sqlType), !IsDateType(sqlType));
        break;
    case DBVT_BINARY: AppendHex(scratch, *value.m_pbinary); break;
    default: break;
    }
    return scratch;
}

}  // namespace cli
