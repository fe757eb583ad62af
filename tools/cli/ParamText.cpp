/*
 * Converts one command-line text into the typed value that a query parameter holds. SetParam picks
 * the target type by the marker's letter and leaves the work to a parser; a text the parser
 * refuses ends in Bad, which throws with the parameter's number and the expected form.
 */
#include "cli/ParamText.h"

#include <platform/DateTime.h>
#include <platform/GlobalMemory.h>
#include <platform/LongBinary.h>

#include "cli/Options.h"
#include "cli/TextParse.h"

namespace cli {

namespace {

[[noreturn]] void Bad(int index, const std::string& text, const char* what)
{
    throw UsageError("parameter " + std::to_string(index) + ": '" + text + "' is not " + what);
}

// The bounds go to ParseInteger with the text, which is what lets SetParam narrow the result: for
// 'Y', 255 fits an unsigned char, while 256 is refused here and not wrapped to 0.
long Integer(const std::string& text, long lo, long hi, int index, const char* what)
{
    long n = 0;
    if (!ParseInteger(text, lo, hi, n))
        Bad(index, text, what);
    return n;
}

COleDateTime Date(const std::string& text, int index)
{
    TIMESTAMP_STRUCT ts;
    if (!ParseTimestamp(text, false, ts))
        Bad(index, text, "a date (YYYY-MM-DD[ HH:MM[:SS]])");
    COleDateTime date;
    // A parsed timestamp can still lie outside what COleDateTime represents; a nonzero status
    // reports that.
    if (date.SetDateTime(ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second) != 0)
        Bad(index, text, "a date from the year 100 to 9999");
    return date;
}

void SetBinary(Rowvane::CQueryVar& value, const std::string& text, int index)
{
    std::string bytes;
    if (!ParseHex(text, bytes))
        Bad(index, text, "hexadecimal data (0x...)");
    CLongBinary data;
    data.m_hData = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!data.m_hData)
        Bad(index, text, "small enough to hold in memory");
    // The length is kept apart from the handle because GlobalAlloc may round the block up, so its
    // size does not tell where the data ends.
    data.m_dwDataLength = static_cast<DWORD>(bytes.size());
    bytes.copy(static_cast<char*>(GlobalLock(data.m_hData)), bytes.size());
    GlobalUnlock(data.m_hData);
    value = data;
}

}  // namespace

void SetParam(Rowvane::CQueryVar& value, char letter, const std::string& text, int index)
{
    // Tested before the letter, so this text means NULL for each type, strings included.
    if (text == "<NULL>") {
        value = SQL_NULL;
        return;
    }
    switch (letter) {
    case 'L': value = Integer(text, -2147483648L, 2147483647L, index, "a 32-bit integer"); return;
    case 'I': value = static_cast<short>(Integer(text, -32768, 32767, index, "a 16-bit integer")); return;
    case 'Y': value = static_cast<unsigned char>(Integer(text, 0, 255, index, "a byte (0 to 255)")); return;
    case 'D': {
        double d = 0;
        if (!ParseDouble(text, d))
            Bad(index, text, "a number within the range of a double");
        value = d;
        return;
    }
    case 'F': {
        float f = 0;
        if (!ParseFloat(text, f))
            Bad(index, text, "a number within the range of a float");
        value = f;
        return;
    }
    case 'B': {
        bool b = false;
        if (!ParseBool(text, b))
            Bad(index, text, "a boolean (1, 0, true or false)");
        value = static_cast<long>(b);
        return;
    }
    case 'T': {
        COleDateTime date = Date(text, index);
        value = date;
        return;
    }
    case 'X': SetBinary(value, text, index); return;
    default: value = text.c_str(); return;
    }
}

}  // namespace cli
