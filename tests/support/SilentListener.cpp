/*
 * Accepts loopback connections on a background thread and neither reads nor writes them. The
 * constructor opens the socket and starts Serve, which alone touches the held list until the
 * destructor has stopped and joined it; atomic flags show its progress to other threads. WithPort
 * points a connection string at such a port.
 */
#include "support/SilentListener.h"

#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testdb {

SilentListener::SilentListener(int holdSeconds)
{
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The zero port lets the kernel choose one, which getsockname reads back. On failure Port()
    // stays 0 and no thread starts.
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(m_fd, 8) != 0 ||
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread(&SilentListener::Serve, this, holdSeconds);
}

SilentListener::~SilentListener()
{
    // Stop and join come before the closes, since Serve uses both the list and the socket.
    m_bStop = true;
    if (m_thread.joinable())
        m_thread.join();
    for (int fd : m_held)
        close(fd);
    if (m_fd >= 0)
        close(m_fd);
}

void SilentListener::Serve(int holdSeconds)
{
    using Clock = std::chrono::steady_clock;
    // No deadline until the first accept sets one.
    Clock::time_point release = Clock::time_point::max();
    while (!m_bStop) {
        if (Clock::now() >= release && !m_bReleased) {
            m_bReleased = true;
            for (int fd : m_held)
                close(fd);
            m_held.clear();
        }
        pollfd waiting = {m_fd, POLLIN, 0};
        // Wakes every 100 ms without a client, to notice a stop or the deadline.
        if (poll(&waiting, 1, 100) <= 0)
            continue;
        const int fd = accept(m_fd, nullptr, nullptr);
        if (fd < 0)
            continue;
        m_held.push_back(fd);
        if (!m_bAccepted)
            release = Clock::now() + std::chrono::seconds(holdSeconds);
        m_bAccepted = true;
    }
}

std::string WithPort(const std::string& connect, int port)
{
    const size_t at = connect.find("Port=");
    if (at == std::string::npos)
        return connect + ";Port=" + std::to_string(port);
    const size_t end = connect.find(';', at);
    return connect.substr(0, at) + "Port=" + std::to_string(port) +
           (end == std::string::npos ? "" : connect.substr(end));
}

}  // namespace testdb
