/*
 * Counts rows and redraws one status line on standard error. The clock is read only every 1024
 * rows, and Draw then skips redraws less than 200 ms apart.
 */
#include "cli/Progress.h"

#include <cstdio>
#include <unistd.h>

namespace cli {

Progress::Progress(bool rowsToTerminal)
    : m_enabled(isatty(STDERR_FILENO) && !rowsToTerminal), m_start(std::chrono::steady_clock::now()), m_last(m_start)
{
}

Progress::~Progress() { Finish(); }

void Progress::Draw(bool force)
{
    auto now = std::chrono::steady_clock::now();
    if (!force && now - m_last < std::chrono::milliseconds(200))
        return;
    m_last = now;
    double seconds = std::chrono::duration<double>(now - m_start).count();
    double rate = seconds > 0 ? static_cast<double>(m_rows) / seconds : 0;
    std::fprintf(stderr, "\r%llu rows (%.0f rows/s)", static_cast<unsigned long long>(m_rows), rate);
    std::fflush(stderr);
    m_drawn = true;
}

void Progress::Finish()
{
    // Keeps escape codes out of a redirected standard error, and makes the destructor's second
    // call harmless.
    if (!m_drawn)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    m_drawn = false;
}

}  // namespace cli
