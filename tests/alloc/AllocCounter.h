// Counts heap allocations made through operator new in this test binary.
#pragma once

#include <cstddef>

namespace alloccount {

// Number of operator new calls since the program started.
std::size_t Allocations();

// Allocations made while the object lived.
class Scope {
public:
    Scope() : m_start(Allocations()) {}
    std::size_t Count() const { return Allocations() - m_start; }

private:
    std::size_t m_start;
};

}  // namespace alloccount
