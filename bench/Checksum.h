// An order-independent checksum of the rows of the bench table: each row's
// values, read as their natural types, are mixed into one word, and the words
// of all rows are summed, so every way of reading the table agrees whatever
// order the engine returns the rows in.
#pragma once

#include <cstdint>
#include <cstring>

namespace bench {

class RowHash {
public:
    void Long(std::int64_t v) { Mix(static_cast<std::uint64_t>(v)); }
    void Double(double v)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        Mix(bits);
    }
    void Text(const char* s, std::size_t length)
    {
        Mix(length);
        for (; length >= 8; s += 8, length -= 8) {
            std::uint64_t word;
            std::memcpy(&word, s, 8);
            Mix(word);
        }
        std::uint64_t tail = 0;
        std::memcpy(&tail, s, length);
        Mix(tail);
    }
    void Text(const char* s) { Text(s, std::strlen(s)); }
    void Timestamp(int year, int month, int day, int hour, int minute, int second)
    {
        Mix((static_cast<std::uint64_t>(year) << 40) | (static_cast<std::uint64_t>(month) << 32) |
            (static_cast<std::uint64_t>(day) << 24) | (static_cast<std::uint64_t>(hour) << 16) |
            (static_cast<std::uint64_t>(minute) << 8) | static_cast<std::uint64_t>(second));
    }
    void Null() { Mix(0x6e756c6c6e756c6cULL); }
    std::uint64_t Value() const { return m_h ^ (m_h >> 29); }

private:
    void Mix(std::uint64_t v)
    {
        m_h = (m_h ^ v) * 0x9e3779b97f4a7c15ULL;
        m_h ^= m_h >> 32;
    }

    std::uint64_t m_h = 0xcbf29ce484222325ULL;
};

// Sum of the row hashes and the number of rows seen.
struct Checksum {
    std::uint64_t sum = 0;
    std::uint64_t rows = 0;

    void Add(const RowHash& row)
    {
        sum += row.Value();
        ++rows;
    }
};

}  // namespace bench
