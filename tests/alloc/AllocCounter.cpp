/*
 * Replaces the plain and array forms of global new and delete with malloc and free, bumping one
 * atomic counter per request, which Allocations reads.
 */
#include "AllocCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> g_allocations{0};

void* Allocate(std::size_t n)
{
    ++g_allocations;
    // malloc(0) may return null, which would pass for exhausted memory, so zero asks for one byte.
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
}  // namespace

std::size_t alloccount::Allocations() { return g_allocations.load(); }

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
