// Turning command-line texts into typed parameter values.
#pragma once

#include <string>

#include <rowvane/Rowvane.h>

namespace cli {

// Sets `value` from `text` by the marker's type letter ('\0' for a bare ?).
// Throws UsageError naming parameter `index` (counted from 1) when the text
// does not convert.
void SetParam(Rowvane::CQueryVar& value, char letter, const std::string& text, int index);

}  // namespace cli
