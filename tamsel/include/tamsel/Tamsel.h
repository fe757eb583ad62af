// Version information of the Tamsel library. The strings are static.
#pragma once

namespace CTamsel {

const char* FileVersion();     // "1.0.0.1"
const char* ProductVersion();  // "1.0.0.1"
const char* Description();     // "Tamsel DLL"
const char* ProductName();     // "Tamsel Dynamic Link Library"

}  // namespace CTamsel
