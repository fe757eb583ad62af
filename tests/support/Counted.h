// Element types of the container tests.
#pragma once

namespace containertest {

// Counts live objects and how relocations were made.
template <bool kNoexceptMove>
struct Counted {
    // The counters are separate for Counted<true> and Counted<false>, so the two aliases do not
    // disturb each other.
    static int live;
    static int copies;
    static int moves;
    int value = 0;

    Counted() { ++live; }
    Counted(const Counted& other) : value(other.value) { ++live; ++copies; }
    // A container that uses std::move_if_noexcept copies when this may throw, so copies and moves
    // tell which path growth took.
    Counted(Counted&& other) noexcept(kNoexceptMove) : value(other.value) { ++live; ++moves; }
    ~Counted() { --live; }
    Counted& operator=(const Counted& other) { value = other.value; return *this; }
    Counted& operator=(Counted&& other) noexcept { value = other.value; return *this; }
    bool operator==(const Counted& other) const { return value == other.value; }

    // Resetting while objects are alive makes live negative once they are destroyed.
    static void Reset() { live = copies = moves = 0; }
};
template <bool k> int Counted<k>::live = 0;
template <bool k> int Counted<k>::copies = 0;
template <bool k> int Counted<k>::moves = 0;

using Movable = Counted<true>;
using CopiedOnGrowth = Counted<false>;

}  // namespace containertest
