/*
 * Turns the texts of a database exception into the one message the tool prints. Lines cuts a text
 * into trimmed, non-empty lines; ErrorState picks the SQLSTATE from them, and DatabaseMessage puts
 * it before the error lines.
 */
#include "cli/Errors.h"

#include <cstdio>
#include <sstream>
#include <vector>

namespace cli {

namespace {

std::vector<std::string> Lines(const char* text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == ';' || line.back() == ' ' || line.back() == '\r'))
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

}  // namespace

std::string ErrorState(const std::string& stateNativeOrigin)
{
    std::string first;
    for (const std::string& r : Lines(stateNativeOrigin.c_str())) {
        // The prefix takes 6 characters and the state 5, so a record shorter than 11 cannot hold
        // both.
        if (r.rfind("State:", 0) != 0 || r.size() < 11)
            continue;
        std::string state = r.substr(6, 5);
        if (state.rfind("01", 0) != 0)
            return state;
        // Remembers the first warning, but the loop goes on, since a later record may hold the
        // error.
        if (first.empty())
            first = state;
    }
    return first.empty() ? "HY000" : first;
}

std::string DatabaseMessage(const CDBException& e)
{
    std::string text = ErrorState(static_cast<const char*>(e.m_strStateNativeOrigin)) + ":";
    std::vector<std::string> lines = Lines(e.m_strError);
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\n  " : " ") + lines[i];
    return text;
}

void Report(const std::string& text) { std::fprintf(stderr, "rowvane: %s\n", text.c_str()); }

}  // namespace cli
