/*
 * Gathers text in one growing buffer and passes it to a file descriptor in large writes. Callers
 * append to Buffer and call Spill now and then; Flush loops until the buffer is empty, since write
 * may take only part of it. Close must come last, because only there can a failed close still be
 * reported.
 */
#include "cli/Output.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace cli {

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& name, int error)
{
    throw OutputError("cannot " + what + " " + name + ": " + std::strerror(error));
}

}  // namespace

Output::Output(const std::string& path)
    : m_name(path.empty() ? "standard output" : path), m_fd(STDOUT_FILENO), m_own(!path.empty())
{
    m_buffer.reserve(kBlock * 2);
    if (!m_own)
        return;
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_fd < 0)
        Fail("open", m_name, errno);
}

Output::~Output()
{
    if (m_own && m_fd >= 0)
        ::close(m_fd);
}

void Output::Flush()
{
    size_t done = 0;
    while (done < m_buffer.size()) {
        ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (n >= 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (errno == EINTR)
            continue;
        // Dropped before either throw, so a later Flush does not try the failed bytes again.
        m_buffer.clear();
        if (errno == EPIPE)
            throw OutputClosed();
        Fail("write", m_name, errno);
    }
    m_buffer.clear();
}

void Output::Close()
{
    Flush();
    if (!m_own || m_fd < 0)
        return;
    int fd = m_fd;
    // Cleared before the close, so the destructor cannot close the same descriptor again after
    // Fail throws.
    m_fd = -1;
    if (::close(fd) != 0)
        Fail("write", m_name, errno);
}

bool Output::IsTerminal() const { return m_fd >= 0 && isatty(m_fd); }

}  // namespace cli
