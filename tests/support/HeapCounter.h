// Counts operator new and delete calls made in a test binary that links the
// heapcounter library (it replaces the binary's operator new and delete), the
// platform library's included.
#pragma once

#include <cstddef>

namespace heapcount {

std::size_t Allocations();  // operator new calls so far
std::size_t Frees();        // operator delete calls on non-null pointers so far
// Makes the next operator new call throw std::bad_alloc.
void FailNextAllocation();
// False when a tool such as valgrind routes the platform library's
// allocations past this counter.
bool Active();

// What happened on the heap while the object lived.
class Scope {
public:
    Scope() : m_allocs(Allocations()), m_frees(Frees()) {}
    std::size_t Allocated() const { return Allocations() - m_allocs; }
    // Blocks allocated and not yet freed since the scope began.
    long Live() const { return static_cast<long>(Allocated()) - static_cast<long>(Frees() - m_frees); }

private:
    std::size_t m_allocs;
    std::size_t m_frees;
};

}  // namespace heapcount

// Skips the current test when the counter does not see the heap.
#define REQUIRE_HEAP_COUNTER()                                         \
    do {                                                               \
        if (!heapcount::Active())                                      \
            GTEST_SKIP() << "operator new is not this binary's counter"; \
    } while (0)
