// A TCP listener on loopback that accepts connections and never answers,
// for connection attempts that must time out on their own.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace testdb {

class SilentListener {
public:
    // Listens on a free port of 127.0.0.1. The connections it accepts are
    // held open, silent, for holdSeconds after the first, then closed.
    explicit SilentListener(int holdSeconds);
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int Port() const { return m_port; }
    // TRUE once a connection was accepted.
    bool Accepted() const { return m_bAccepted; }
    // TRUE once the held connections were closed (holdSeconds passed).
    bool Released() const { return m_bReleased; }

private:
    void Serve(int holdSeconds);

    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_bAccepted{false};
    std::atomic<bool> m_bReleased{false};
    std::atomic<bool> m_bStop{false};
    std::vector<int> m_held;
    std::thread m_thread;
};

// The connection string with its Port= value replaced by port.
std::string WithPort(const std::string& connect, int port);

}  // namespace testdb
