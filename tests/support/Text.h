// Text helpers of the tests that run the tool or an engine's client:
// shell quoting, files read whole.
#pragma once

#include <string>

namespace testdb {

// s as one single-quoted shell word.
std::string Quote(const std::string& s);

// The whole file at path; "" when it cannot be read.
std::string Slurp(const std::string& path);

bool Contains(const std::string& text, const std::string& part);

// A finished run of the tool: its exit status (-1 when it did not exit)
// and what it wrote on its standard output and error.
struct ToolResult {
    int status;
    std::string out;
    std::string err;
};

}  // namespace testdb
