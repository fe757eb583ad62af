// A finite float as PostgreSQL writes it: the shortest digits that read
// back as the same value, in fixed notation for a decimal exponent from -4
// up to below the type's digits (15 for a double, 6 for a single), else as
// 1e+15. Header only: the plain ODBC bench program writes the same text.
#pragma once

#include <algorithm>
#include <charconv>
#include <type_traits>

namespace cli {

// Writes value into [first, last), which must hold 32 characters; returns the end.
template <class T>
char* FormatReal(char* first, char* last, T value)
{
    constexpr int kDigits = std::is_same<T, float>::value ? 6 : 15;
    char* end = std::to_chars(first, last, value, std::chars_format::scientific).ptr;
    const char* e = std::find(static_cast<const char*>(first), static_cast<const char*>(end), 'e');
    int exponent = 0;
    if (e != end)
        std::from_chars(e[1] == '+' ? e + 2 : e + 1, end, exponent);
    if (exponent < -4 || exponent >= kDigits)
        return end;
    return std::to_chars(first, last, value, std::chars_format::fixed).ptr;
}

}  // namespace cli
