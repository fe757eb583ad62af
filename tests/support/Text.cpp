/*
 * Quotes shell words, reads files whole and searches text, each function independent of the
 * others.
 */
#include "support/Text.h"

#include <fstream>
#include <sstream>

namespace testdb {

std::string Quote(const std::string& s)
{
    std::string q = "'";
    // Closes the quote, adds an escaped one and reopens: it's becomes 'it'\''s'.
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace testdb
