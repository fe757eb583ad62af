// A live row count on standard error, for long outputs sent to a file or pipe.
#pragma once

#include <chrono>
#include <cstdint>

namespace cli {

class Progress {
public:
    // Shows progress only when standard error is a terminal and the rows
    // do not go to one.
    explicit Progress(bool rowsToTerminal);
    ~Progress();

    // Counts one row; redraws at most a few times a second.
    void Row()
    {
        if (++m_rows % 1024 == 0 && m_enabled)
            Draw(false);
    }
    std::uint64_t Rows() const { return m_rows; }
    // Clears the line; called on destruction too.
    void Finish();

private:
    void Draw(bool force);

    bool m_enabled;
    bool m_drawn = false;
    std::uint64_t m_rows = 0;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_last;
};

}  // namespace cli
