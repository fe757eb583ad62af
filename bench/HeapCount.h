// Counts the heap allocations of the whole benchmark process: every malloc,
// calloc and realloc, whether made by our code, the C++ runtime or an ODBC
// driver. Linked only into the benchmark binary.
#pragma once

#include <cstdint>

namespace bench {

// Allocations made since the process started.
std::uint64_t HeapAllocations();

}  // namespace bench
