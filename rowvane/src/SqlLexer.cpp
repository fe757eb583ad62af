/*
** The SQL lexer: spans of code, literals, identifiers, comments and markers.
*/
#include "rowvane/SqlLexer.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "Shared.h"

namespace Rowvane {

namespace {

// Cuts SQL text into consecutive spans, so that callers can tell code from literals, quoted
// identifiers, comments and markers without parsing the statement. Next asks OpensSpan whether a
// special span begins at the current position; SpanEnd then finds its end, and otherwise CodeEnd
// runs up to the next opener. The position and the in-word flag carry over between calls, so the
// spans come in order and without gaps. FindStatementEnd and FindCodeStart each run a lexer of
// their own over the text.
constexpr size_t npos = static_cast<size_t>(-1);

bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

/* A character of a dollar quote's tag that may start it. */
bool IsTagStart(unsigned char c) { return IsAsciiLetter(c) || c == '_' || c >= 0x80; }

bool IsTagChar(unsigned char c) { return IsTagStart(c) || IsDigit(c); }

bool IsWordChar(unsigned char c) { return IsTagChar(c) || c == '$'; }

// strchr also matches the terminating NUL of the list, so a NUL in the text is ruled out first.
bool IsTypeLetter(char c) { return c != '\0' && std::strchr(kTypeLetters, c) != NULL; }

}  // namespace

CSqlLexer::CSqlLexer(const char* pText, size_t nLength) : m_pText(pText ? pText : ""), m_nLength(pText ? nLength : 0)
{
}

CSqlLexer::CSqlLexer(const char* pszText) : CSqlLexer(pszText, pszText ? std::strlen(pszText) : 0) {}

bool CSqlLexer::Next(SqlSpan& span)
{
    if (m_nPos >= m_nLength)
        return false;
    SqlSpan next;
    next.nBegin = m_nPos;
    size_t end;
    if (OpensSpan(m_nPos)) {
        end = SpanEnd(m_nPos, next);
        // A closed span ends the word before it, so an E or $ directly after it may open a
        // literal.
        m_bInWord = false;
    } else {
        end = CodeEnd();
    }
    next.nLength = end - next.nBegin;
    m_nPos = end;
    span = next;
    return true;
}

bool CSqlLexer::OpensSpan(size_t at) const
{
    const char c = m_pText[at];
    const char after = at + 1 < m_nLength ? m_pText[at + 1] : '\0';
    switch (c) {
    case '\'':
    case '"':
    case '`':
    case '?':
        return true;
    case '-':
        return after == '-';
    case '/':
        return after == '*';
    case 'E':
    case 'e':
        // Inside a word the E is that word's last letter: in nameE'x' the code runs through E and
        // a plain literal starts at the quote.
        return !m_bInWord && after == '\'';
    case '$':
        // A $ without a closing tag stays code, so SpanEnd never receives npos for a dollar quote.
        return !m_bInWord && DollarQuoteEnd(at) != npos;
    default:
        return false;
    }
}

size_t CSqlLexer::CodeEnd()
{
    size_t at = m_nPos;
    // The first character is taken untested because Next has already found that it opens nothing;
    // each code span thus has at least one character and Next advances.
    do {
        m_bInWord = IsWordChar(static_cast<unsigned char>(m_pText[at]));
        ++at;
    } while (at < m_nLength && !OpensSpan(at));
    return at;
}

size_t CSqlLexer::SpanEnd(size_t at, SqlSpan& span) const
{
    const char c = m_pText[at];
    bool bTerminated = true;
    size_t end;
    switch (c) {
    case '?':
        span.nKind = SqlSpan::marker;
        end = at + 1 < m_nLength && IsTypeLetter(m_pText[at + 1]) ? at + 2 : at + 1;
        break;
    case '\'':
        span.nKind = SqlSpan::literal;
        end = QuotedEnd(at + 1, '\'', false, bTerminated);
        break;
    case 'E':
    case 'e':
        span.nKind = SqlSpan::literal;
        end = QuotedEnd(at + 2, '\'', true, bTerminated);
        break;
    case '$':
        span.nKind = SqlSpan::literal;
        end = DollarQuoteEnd(at);
        break;
    case '"':
    case '`':
        span.nKind = SqlSpan::identifier;
        end = QuotedEnd(at + 1, c, false, bTerminated);
        break;
    default: /* "--" or slash-star */
        span.nKind = SqlSpan::comment;
        end = CommentEnd(at, bTerminated);
        break;
    }
    span.bTerminated = bTerminated;
    return end;
}

/* The end of the dollar quote opened at at (past its closing tag), or npos
** when at opens none: no tag, or no closing tag further on. */
size_t CSqlLexer::DollarQuoteEnd(size_t at) const
{
    size_t tagEnd = at + 1;
    // A digit cannot start a tag, so $1 is left as code, while $$ passes with an empty tag.
    if (tagEnd < m_nLength && IsTagStart(static_cast<unsigned char>(m_pText[tagEnd]))) {
        while (tagEnd < m_nLength && IsTagChar(static_cast<unsigned char>(m_pText[tagEnd])))
            ++tagEnd;
    }
    if (tagEnd >= m_nLength || m_pText[tagEnd] != '$')
        return npos;
    const char* pTag = m_pText + at;
    const char* pTagEnd = m_pText + tagEnd + 1;
    const char* pEnd = m_pText + m_nLength;
    // The search starts past the opening tag, so that it cannot match itself. For $a$x$a$ the
    // closing tag is found at 4 and its length 3 gives the end 7.
    const char* pClose = std::search(pTagEnd, pEnd, pTag, pTagEnd);
    if (pClose == pEnd)
        return npos;
    return static_cast<size_t>(pClose - m_pText) + static_cast<size_t>(pTagEnd - pTag);
}

/* The end (past the closing quote) of a quoted text whose content starts at
** at; a doubled quote stands for one, and with bBackslash a backslash takes
** the next character as it is. */
size_t CSqlLexer::QuotedEnd(size_t at, char quote, bool bBackslash, bool& bTerminated) const
{
    for (size_t i = at; i < m_nLength; ++i) {
        const char c = m_pText[i];
        if (bBackslash && c == '\\') {
            // After a final backslash i passes the length, which is why the unterminated case
            // returns m_nLength and not i.
            ++i;
            continue;
        }
        if (c != quote)
            continue;
        if (i + 1 < m_nLength && m_pText[i + 1] == quote) {
            ++i;
            continue;
        }
        bTerminated = true;
        return i + 1;
    }
    bTerminated = false;
    return m_nLength;
}

size_t CSqlLexer::CommentEnd(size_t at, bool& bTerminated) const
{
    const char* pEnd = m_pText + m_nLength;
    if (m_pText[at] == '-') {
        bTerminated = true;
        // The newline is left to the next code span; the end of the text also ends such a comment.
        const char* pLineEnd = std::find(m_pText + at + 2, pEnd, '\n');
        return static_cast<size_t>(pLineEnd - m_pText);
    }
    static const char kClose[] = "*/";
    const char* pClose = std::search(m_pText + at + 2, pEnd, kClose, kClose + 2);
    bTerminated = pClose != pEnd;
    return bTerminated ? static_cast<size_t>(pClose - m_pText) + 2 : m_nLength;
}

// Returns the index of the first semicolon in code, or nLength. The lexer starts afresh at nFrom,
// which must therefore not lie inside a literal or comment. In ';';x the quoted semicolon is
// passed over and the result is 3.
size_t FindStatementEnd(const char* pText, size_t nLength, size_t nFrom)
{
    if (!pText || nFrom >= nLength)
        return nLength;
    const char* pStart = pText + nFrom;
    CSqlLexer lexer(pStart, nLength - nFrom);
    for (SqlSpan span; lexer.Next(span);) {
        if (span.nKind != SqlSpan::code)
            continue;
        const void* pSemicolon = std::memchr(pStart + span.nBegin, ';', span.nLength);
        if (pSemicolon)
            return static_cast<size_t>(static_cast<const char*>(pSemicolon) - pText);
    }
    return nLength;
}

// Returns the index of the first character that is neither blank nor in a comment, or nLength. A
// null text yields no spans, so pText is not read then.
size_t FindCodeStart(const char* pText, size_t nLength)
{
    CSqlLexer lexer(pText, nLength);
    for (SqlSpan span; lexer.Next(span);) {
        if (span.nKind == SqlSpan::comment)
            continue;
        for (size_t i = span.nBegin; i < span.nBegin + span.nLength; ++i) {
            if (!std::isspace(static_cast<unsigned char>(pText[i])))
                return i;
        }
    }
    return nLength;
}

}  /* namespace Rowvane */
