// Where rows go: standard output or a file, written through one buffer.
#pragma once

#include <stdexcept>
#include <string>

namespace cli {

// A write failed (a full disk, say); the text names the file and the cause.
struct OutputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The reader of a pipe went away: the run stops quietly.
struct OutputClosed {};

class Output {
public:
    // Standard output when `path` is empty, else the file, created or
    // truncated. Throws OutputError when the file cannot be opened.
    explicit Output(const std::string& path);
    // Closes a file of its own; a failure there is lost: call Close first.
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // The buffer to append to; written out by Flush, and by Spill once it is
    // large. Owned by the output, valid while it lives.
    std::string& Buffer() { return m_buffer; }
    // Writes the buffer out when it holds more than a block.
    void Spill()
    {
        if (m_buffer.size() >= kBlock)
            Flush();
    }
    // Writes the whole buffer. Throws OutputError, or OutputClosed for a
    // closed pipe.
    void Flush();
    // Flushes and closes a file of its own, reporting a failure of either.
    void Close();
    // TRUE when the rows go to a terminal.
    bool IsTerminal() const;

private:
    static constexpr size_t kBlock = 64 * 1024;

    std::string m_buffer;
    std::string m_name;  // for messages
    int m_fd;
    bool m_own;
};

}  // namespace cli
