/*
 * Replaces the binary's global operator new and delete with forms that all end in one pair of
 * helpers, which count the call and hand it to malloc or free. The counters and the fail-next flag
 * are atomics shared by the whole process, so a difference taken around a piece of code also
 * includes what other threads allocate meanwhile.
 */
#include "support/HeapCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/String.h"

namespace {
std::atomic<std::size_t> g_allocations{0};
std::atomic<std::size_t> g_frees{0};
std::atomic<bool> g_bFailNext{false};

void* Allocate(std::size_t n)
{
    // The exchange clears the flag as it reads it, so one request makes one call fail, and that
    // call is not counted.
    if (g_bFailNext.exchange(false))
        throw std::bad_alloc();
    ++g_allocations;
    // malloc(0) may return null, which would pass for a failure here, so an empty request asks for
    // one byte.
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

void Free(void* p) noexcept
{
    if (p == nullptr)
        return;
    ++g_frees;
    std::free(p);
}
}  // namespace

std::size_t heapcount::Allocations() { return g_allocations.load(); }
std::size_t heapcount::Frees() { return g_frees.load(); }
void heapcount::FailNextAllocation() { g_bFailNext = true; }

bool heapcount::Active()
{
    // Probe through the platform library, whose allocations the tests watch.
    const std::size_t nBefore = Allocations();
    const CString probe('x', 64);
    return Allocations() != nBefore;
}

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }

// The nothrow forms (std::stable_sort's buffer) count and free alike.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept { return operator new(n, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }
