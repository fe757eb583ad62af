#include "cli/ParamText.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <platform/DateTime.h>
#include <platform/GlobalMemory.h>
#include <platform/LongBinary.h>

#include "cli/Options.h"

namespace cli {

namespace {

[[noreturn]] void Bad(int index, const std::string& text, const char* what)
{
    throw UsageError("parameter " + std::to_string(index) + ": '" + text + "' is not " + what);
}

long ParseInteger(const std::string& text, long lo, long hi, int index, const char* what)
{
    errno = 0;
    char* end = nullptr;
    long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || errno == ERANGE || n < lo || n > hi)
        Bad(index, text, what);
    return n;
}

double ParseNumber(const std::string& text, int index)
{
    errno = 0;
    char* end = nullptr;
    double d = std::strtod(text.c_str(), &end);
    if (text.empty() || *end || errno == ERANGE || !std::isfinite(d))
        Bad(index, text, "a number");
    return d;
}

long ParseBool(const std::string& text, int index)
{
    if (text == "1" || text == "true")
        return 1;
    if (text == "0" || text == "false")
        return 0;
    Bad(index, text, "a boolean (1, 0, true or false)");
}

COleDateTime ParseDate(const std::string& text, int index)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
    int fields = std::sscanf(text.c_str(), "%4d-%2d-%2d%n %2d:%2d%n:%2d%n", &y, &mo, &d, &used, &h, &mi,
                             &used, &s, &used);
    if ((fields != 3 && fields != 5 && fields != 6) || used != static_cast<int>(text.size()))
        Bad(index, text, "a date (YYYY-MM-DD[ HH:MM[:SS]])");
    COleDateTime date;
    if (date.SetDateTime(y, mo, d, h, mi, s) != 0)
        Bad(index, text, "a valid date");
    return date;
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

void SetBinary(Rowvane::CQueryVar& value, const std::string& text, int index)
{
    if (text.size() < 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X') || text.size() % 2)
        Bad(index, text, "hexadecimal data (0x...)");
    size_t n = (text.size() - 2) / 2;
    CLongBinary data;
    data.m_hData = GlobalAlloc(GMEM_MOVEABLE, n);
    if (!data.m_hData)
        Bad(index, text, "small enough to hold in memory");
    data.m_dwDataLength = static_cast<DWORD>(n);
    unsigned char* out = static_cast<unsigned char*>(GlobalLock(data.m_hData));
    for (size_t i = 0; i < n; ++i) {
        int hi = HexDigit(text[2 + 2 * i]), lo = HexDigit(text[3 + 2 * i]);
        if (hi < 0 || lo < 0) {
            GlobalUnlock(data.m_hData);
            Bad(index, text, "hexadecimal data (0x...)");
        }
        out[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    GlobalUnlock(data.m_hData);
    value = data;
}

}  // namespace

void SetParam(Rowvane::CQueryVar& value, char letter, const std::string& text, int index)
{
    if (text == "<NULL>") {
        if (letter)
            throw UsageError("parameter " + std::to_string(index) + ": <NULL> needs an untyped ? marker (a ?" +
                             std::string(1, letter) + " marker always sends a value)");
        value = SQL_NULL;
        return;
    }
    switch (letter) {
    case 'L': value = ParseInteger(text, -2147483648L, 2147483647L, index, "a 32-bit integer"); return;
    case 'I': value = static_cast<short>(ParseInteger(text, -32768, 32767, index, "a 16-bit integer")); return;
    case 'Y': value = static_cast<unsigned char>(ParseInteger(text, 0, 255, index, "a byte (0 to 255)")); return;
    case 'D': value = ParseNumber(text, index); return;
    case 'F': value = static_cast<float>(ParseNumber(text, index)); return;
    case 'B': value = ParseBool(text, index); return;
    case 'T': {
        COleDateTime date = ParseDate(text, index);
        value = date;
        return;
    }
    case 'X': SetBinary(value, text, index); return;
    default: value = text.c_str(); return;
    }
}

}  // namespace cli
