#include "cli/Script.h"

namespace cli {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && (IsBlank(s[b]) || s[b] == '\n'))
        ++b;
    while (e > b && (IsBlank(s[e - 1]) || s[e - 1] == '\n'))
        --e;
    return s.substr(b, e - b);
}

// True when only blanks follow position i up to the end of its line.
bool EndsLine(const std::string& s, size_t i)
{
    for (++i; i < s.size() && s[i] != '\n'; ++i)
        if (!IsBlank(s[i]))
            return false;
    return true;
}

// Index just past the quoted run or comment that starts at i, or i itself.
size_t SkipQuotedOrComment(const std::string& s, size_t i)
{
    char c = s[i];
    if (c == '\'' || c == '"') {
        size_t j = s.find(c, i + 1);
        return j == std::string::npos ? s.size() : j + 1;
    }
    if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
        size_t j = s.find('\n', i);
        return j == std::string::npos ? s.size() : j;
    }
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
        size_t j = s.find("*/", i + 2);
        return j == std::string::npos ? s.size() : j + 2;
    }
    return i;
}

}  // namespace

std::vector<std::string> SplitStatements(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
        size_t past = SkipQuotedOrComment(text, i);
        if (past != i) {
            i = past;
            continue;
        }
        if (text[i] == ';' && EndsLine(text, i)) {
            std::string stmt = Trim(text.substr(start, i - start));
            if (!stmt.empty())
                out.push_back(stmt);
            start = i + 1;
        }
        ++i;
    }
    std::string last = Trim(text.substr(start));
    if (!last.empty())
        out.push_back(last);
    return out;
}

}  // namespace cli
