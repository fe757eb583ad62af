#include "HeapCount.h"

#include <atomic>
#include <cstddef>

// The process's malloc, calloc and realloc are these: the dynamic linker
// resolves every library's calls to the executable's definitions first. Each
// counts and hands the request to the C library's own allocator, so the heap
// stays the C library's and its free() needs no wrapper.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
}

namespace {
std::atomic<std::uint64_t> g_allocations{0};

void Count() { g_allocations.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

extern "C" {
void* malloc(std::size_t size)
{
    Count();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    Count();
    return __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size)
{
    Count();
    return __libc_realloc(block, size);
}
}

std::uint64_t bench::HeapAllocations() { return g_allocations.load(std::memory_order_relaxed); }
