// Reading typed values from text: parameter values (-p) and the fields of
// an imported record. Each returns false when the whole text is not one
// value of its kind.
#pragma once

#include <string>

#include <platform/Types.h>

namespace cli {

// The value of a hexadecimal digit, or -1.
int HexDigit(char c);
// A decimal integer from lo to hi (leading blanks and a sign allowed).
bool ParseInteger(const std::string& text, long lo, long hi, long& value);
// A number; Infinity, -Infinity and NaN too, but no number too large for the type.
bool ParseDouble(const std::string& text, double& value);
bool ParseFloat(const std::string& text, float& value);
// 1, 0, true, false, t or f.
bool ParseBool(const std::string& text, bool& value);
// YYYY-MM-DD, then optionally ' ' or 'T' and HH:MM, :SS and, when
// `fraction`, '.' and 1 to 9 digits: a real calendar date and time of day.
bool ParseTimestamp(const std::string& text, bool fraction, TIMESTAMP_STRUCT& value);
// 0x (or \x) and two hex digits per byte.
bool ParseHex(const std::string& text, std::string& bytes);

}  // namespace cli
