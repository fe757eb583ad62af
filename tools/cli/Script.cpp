/*
 * Reads a script and cuts it into statements, each with the line its code starts on.
 * SplitStatements lets the library's lexer find every ';' outside literals and comments, keeps
 * those that end a line, and passes the text between them to AddStatement. The positions must
 * arrive in rising order, because one LineCounter serves the whole text. SkipQuotedOrComment gives
 * other code the same view of quotes and comments by starting a lexer at a single position.
 */
#include "cli/Script.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>

#include "cli/Options.h"
#include <rowvane/SqlLexer.h>

namespace cli {

namespace {

// '\r' counts as a blank, so a ';' before a Windows line ending still ends its line.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool IsSpace(char c) { return IsBlank(c) || c == '\n'; }

// True when only blanks, perhaps then a comment, follow position i up to
// the end of its line.
bool EndsLine(const std::string& s, size_t i, Rowvane::ESqlDialect dialect)
{
    // i enters on the ';' itself, hence the step before the first test. The end of the text counts
    // as the end of a line.
    for (++i; i < s.size() && s[i] != '\n'; ++i) {
        if (MayOpenComment(s[i]) && SkipQuotedOrComment(s, i, dialect) != i)
            return true;
        if (!IsBlank(s[i]))
            return false;
    }
    return true;
}

// Line numbers of positions met in increasing order.
class LineCounter {
public:
    explicit LineCounter(const std::string& text) : m_text(text) {}
    int LineOf(size_t pos)
    {
        // Counts just the line breaks since the last call, which keeps the whole split linear. A
        // pos below the previous one would make the range run backwards.
        m_line += static_cast<int>(std::count(m_text.begin() + static_cast<std::ptrdiff_t>(m_counted),
                                              m_text.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
        m_counted = pos;
        return m_line;
    }

private:
    const std::string& m_text;
    size_t m_counted = 0;
    int m_line = 1;
};

// The first position of text[start, end) that is neither blank nor comment.
size_t CodeStart(const std::string& text, size_t start, size_t end, Rowvane::ESqlDialect dialect)
{
    while (start < end) {
        if (IsSpace(text[start])) {
            ++start;
            continue;
        }
        size_t past = MayOpenComment(text[start]) ? SkipQuotedOrComment(text, start, dialect) : start;
        if (past == start)
            break;
        start = past;
    }
    // Comments are skipped in the whole text and may run past end, so the result is brought back
    // to it; callers compare it with end.
    return std::min(start, end);
}

// Adds text[start, end) trimmed, with the line its code starts on, unless it
// holds only blanks and comments.
void AddStatement(std::vector<Statement>& out, const std::string& text, size_t start, size_t end, LineCounter& lines,
                  Rowvane::ESqlDialect dialect)
{
    while (start < end && IsSpace(text[start]))
        ++start;
    while (end > start && IsSpace(text[end - 1]))
        --end;
    const size_t code = CodeStart(text, start, end, dialect);
    if (code == end)
        return;
    out.push_back({text.substr(start, end - start), lines.LineOf(code)});
}

}  // namespace

bool IsWordChar(char c)
{
    // isalnum is undefined for negative values, which a plain char from 0x80 on may have.
    const unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '$' || u >= 0x80;
}

bool MayOpenComment(char c) { return c == '-' || c == '/' || c == '#'; }

size_t SkipQuotedOrComment(const std::string& s, size_t i, Rowvane::ESqlDialect dialect)
{
    const char c = s[i];
    // strchr also finds the NUL that ends its list, so '\0' needs its own test.
    if (!std::strchr("'\"`-/#$Ee", c) || c == '\0')
        return i;
    // E'...' and $tag$ open a literal only at the start of a word.
    if ((c == '$' || c == 'E' || c == 'e') && i > 0 && IsWordChar(s[i - 1]))
        return i;
    // The lexer sees nothing before i, which is why the word test above has to look at s[i - 1]
    // itself.
    Rowvane::CSqlLexer lexer(s.data() + i, s.size() - i, dialect);
    Rowvane::SqlSpan span;
    if (!lexer.Next(span) || span.nKind == Rowvane::SqlSpan::code || span.nKind == Rowvane::SqlSpan::marker)
        return i;
    return i + span.nLength;
}

std::vector<Statement> SplitStatements(const std::string& text, Rowvane::ESqlDialect dialect)
{
    std::vector<Statement> out;
    LineCounter lines(text);
    Rowvane::CSqlLexer lexer(text.data(), text.size(), dialect);
    size_t start = 0;
    // A ';' with code after it on its line leaves start alone and stays in the text: "SELECT 1;
    // SELECT 2;" on one line becomes one statement, without the last ';'.
    for (size_t end = lexer.NextStatementEnd(); end < text.size(); end = lexer.NextStatementEnd()) {
        if (!EndsLine(text, end, dialect))
            continue;
        AddStatement(out, text, start, end, lines, dialect);
        start = end + 1;
    }
    // The last statement needs no ';'. If the rest is blank, AddStatement drops it.
    AddStatement(out, text, start, text.size(), lines, dialect);
    return out;
}

std::string ReadScript(const std::string& file)
{
    std::string text;
    if (file == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), {});
    } else {
        // Tested apart because opening a folder as a stream can succeed on Linux, and the script
        // would then look empty.
        struct stat st;
        if (::stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            throw UsageError(file + " is a folder, not a script");
        std::ifstream in(file, std::ios::binary);
        if (!in)
            throw UsageError("cannot read " + file + ": " + std::strerror(errno));
        std::ostringstream s;
        s << in.rdbuf();
        text = s.str();
    }
    size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        // A new counter starts from the top, so the line is right wherever the NUL stands.
        int line = LineCounter(text).LineOf(nul);
        throw UsageError((file == "-" ? std::string("standard input") : file) + " holds a NUL byte (line " +
                         std::to_string(line) + "): not a script");
    }
    return text;
}

}  // namespace cli
