// The SQL lexer: spans of code, literals, identifiers, comments and markers.
#include "platform/SqlLexer.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace Rowvane {

namespace {

constexpr size_t npos = static_cast<size_t>(-1);

bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// A character of a dollar quote's tag that may start it.
bool IsTagStart(unsigned char c) { return IsAsciiLetter(c) || c == '_' || c >= 0x80; }

bool IsTagChar(unsigned char c) { return IsTagStart(c) || IsDigit(c); }

bool IsWordChar(unsigned char c) { return IsTagChar(c) || c == '$'; }

bool IsTypeLetter(char c) { return c != '\0' && std::strchr(kMarkerTypeLetters, c) != NULL; }

}  // namespace

CSqlLexer::CSqlLexer(const char* pText, size_t nLength, ESqlDialect nDialect)
    : m_pText(pText ? pText : ""), m_nLength(pText ? nLength : 0), m_nDialect(nDialect)
{
}

CSqlLexer::CSqlLexer(const char* pszText, ESqlDialect nDialect)
    : CSqlLexer(pszText, pszText ? std::strlen(pszText) : 0, nDialect)
{
}

bool CSqlLexer::Next(SqlSpan& span)
{
    if (m_nPos >= m_nLength)
        return false;
    SqlSpan next;
    next.nBegin = m_nPos;
    size_t end;
    if (OpensSpan(m_nPos)) {
        end = SpanEnd(m_nPos, next);
        m_bInWord = false;
    } else {
        end = CodeEnd();
    }
    next.nLength = end - next.nBegin;
    m_nPos = end;
    span = next;
    return true;
}

size_t CSqlLexer::NextStatementEnd()
{
    for (SqlSpan span; Next(span);) {
        const size_t last = span.nBegin + span.nLength - 1;
        if (span.nKind == SqlSpan::code && m_pText[last] == ';')
            return last;
    }
    return m_nLength;
}

bool CSqlLexer::OpensSpan(size_t at)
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
        return OpensDashComment(at);
    case '/':
        return after == '*';
    case '#':
        return IsMariaDB();
    case 'E':
    case 'e':
        return !IsMariaDB() && !m_bInWord && after == '\'';
    case '$':
        return !IsMariaDB() && !m_bInWord && DollarQuoteEnd(at) != npos;
    default:
        return false;
    }
}

// MariaDB takes -- for a comment only before a blank, a control character
// or the end of the text (1--2 is 1 - -2).
bool CSqlLexer::OpensDashComment(size_t at) const
{
    if (at + 1 >= m_nLength || m_pText[at + 1] != '-')
        return false;
    if (!IsMariaDB() || at + 2 == m_nLength)
        return true;
    const unsigned char after = static_cast<unsigned char>(m_pText[at + 2]);
    return after <= ' ' || after == 0x7f;
}

// A code span ends where a span opens and after a ';'.
size_t CSqlLexer::CodeEnd()
{
    size_t at = m_nPos;
    char c;
    do {
        c = m_pText[at];
        m_bInWord = IsWordChar(static_cast<unsigned char>(c));
        ++at;
    } while (at < m_nLength && c != ';' && !OpensSpan(at));
    return at;
}

size_t CSqlLexer::SpanEnd(size_t at, SqlSpan& span)
{
    const char c = m_pText[at];
    const bool bBackslash = m_nDialect == ESqlDialect::mariadb || m_nDialect == ESqlDialect::mariadbAnsiQuotes;
    bool bTerminated = true;
    size_t end;
    switch (c) {
    case '?':
        span.nKind = SqlSpan::marker;
        end = at + 1 < m_nLength && IsTypeLetter(m_pText[at + 1]) ? at + 2 : at + 1;
        break;
    case '\'':
        span.nKind = SqlSpan::literal;
        end = QuotedEnd(at + 1, '\'', bBackslash, bTerminated);
        break;
    case '"':
        if (IsMariaDB() && m_nDialect != ESqlDialect::mariadbAnsiQuotes) {
            span.nKind = SqlSpan::literal;
            end = QuotedEnd(at + 1, '"', bBackslash, bTerminated);
            break;
        }
        span.nKind = SqlSpan::identifier;
        end = QuotedEnd(at + 1, '"', false, bTerminated);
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
    case '`':
        span.nKind = SqlSpan::identifier;
        end = QuotedEnd(at + 1, '`', false, bTerminated);
        break;
    default: // "--", '#' or slash-star
        span.nKind = SqlSpan::comment;
        end = CommentEnd(at, bTerminated);
        break;
    }
    span.bTerminated = bTerminated;
    return end;
}

// The end of the dollar quote opened at at (past its closing tag), or npos
// when at opens none: no tag, or no closing tag further on.
size_t CSqlLexer::DollarQuoteEnd(size_t at)
{
    const size_t nDelimiter = DelimiterLength(at);
    if (nDelimiter == 0)
        return npos;
    const size_t close = FindDelimiter(std::string_view(m_pText + at, nDelimiter), at + nDelimiter);
    return close == npos ? npos : close + nDelimiter;
}

// The length of the delimiter ($$ or $tag$) at at, or 0 when none starts there.
size_t CSqlLexer::DelimiterLength(size_t at) const
{
    size_t tagEnd = at + 1;
    if (tagEnd < m_nLength && IsTagStart(static_cast<unsigned char>(m_pText[tagEnd]))) {
        while (tagEnd < m_nLength && IsTagChar(static_cast<unsigned char>(m_pText[tagEnd])))
            ++tagEnd;
    }
    if (tagEnd >= m_nLength || m_pText[tagEnd] != '$')
        return 0;
    return tagEnd + 1 - at;
}

// The offset of the first occurrence of delimiter at or after from, or
// npos. Every occurrence of a delimiter in the text starts at a '$' with
// DelimiterLength, so the delimiters are indexed in one pass that goes on
// only as far as a search needs. A lexer searches for a delimiter from
// offsets that only grow, so a chain's first link moves only forward.
size_t CSqlLexer::FindDelimiter(std::string_view delimiter, size_t from)
{
    const auto known = m_chains.find(delimiter);
    if (known != m_chains.end()) {
        const size_t at = FirstInChain(known->second, from);
        if (at != npos)
            return at;
    }
    for (size_t i = IndexNextDelimiter(); i != npos; i = IndexNextDelimiter()) {
        const size_t at = m_delimiters[i].nAt;
        if (at >= from && at + delimiter.size() <= m_nLength &&
            std::string_view(m_pText + at, delimiter.size()) == delimiter)
            return at;
    }
    return npos;
}

// The offset of the chain's first delimiter at or after from, or npos.
size_t CSqlLexer::FirstInChain(SDelimiterChain& chain, size_t from) const
{
    while (chain.iFirst != npos && m_delimiters[chain.iFirst].nAt < from)
        chain.iFirst = m_delimiters[chain.iFirst].iNext;
    return chain.iFirst == npos ? npos : m_delimiters[chain.iFirst].nAt;
}

// Indexes the next delimiter past m_nIndexed: its place in m_delimiters, or
// npos when the text has no more.
size_t CSqlLexer::IndexNextDelimiter()
{
    while (m_nIndexed < m_nLength) {
        const void* pDollar = std::memchr(m_pText + m_nIndexed, '$', m_nLength - m_nIndexed);
        if (!pDollar)
            break;
        const size_t at = static_cast<size_t>(static_cast<const char*>(pDollar) - m_pText);
        m_nIndexed = at + 1;
        const size_t nLength = DelimiterLength(at);
        if (nLength == 0)
            continue;
        const size_t i = m_delimiters.size();
        m_delimiters.push_back({at, npos});
        const auto placed = m_chains.emplace(std::string_view(m_pText + at, nLength), SDelimiterChain{i, i});
        if (!placed.second) {
            SDelimiterChain& chain = placed.first->second;
            m_delimiters[chain.iLast].iNext = i;
            chain.iLast = i;
            if (chain.iFirst == npos)
                chain.iFirst = i;
        }
        return i;
    }
    m_nIndexed = m_nLength;
    return npos;
}

// The end (past the closing quote) of a quoted text whose content starts at
// at; a doubled quote stands for one, and with bBackslash a backslash takes
// the next character as it is.
size_t CSqlLexer::QuotedEnd(size_t at, char quote, bool bBackslash, bool& bTerminated) const
{
    for (size_t i = at; i < m_nLength; ++i) {
        const char c = m_pText[i];
        if (bBackslash && c == '\\') {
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
    if (m_pText[at] != '/') {
        bTerminated = true;
        const char* pLineEnd = std::find(m_pText + at + 1, pEnd, '\n');
        return static_cast<size_t>(pLineEnd - m_pText);
    }
    static const char kClose[] = "*/";
    const char* pClose = std::search(m_pText + at + 2, pEnd, kClose, kClose + 2);
    bTerminated = pClose != pEnd;
    return bTerminated ? static_cast<size_t>(pClose - m_pText) + 2 : m_nLength;
}

size_t FindStatementEnd(const char* pText, size_t nLength, size_t nFrom, ESqlDialect nDialect)
{
    if (!pText || nFrom >= nLength)
        return nLength;
    CSqlLexer lexer(pText + nFrom, nLength - nFrom, nDialect);
    return nFrom + lexer.NextStatementEnd();
}

size_t FindCodeStart(const char* pText, size_t nLength, ESqlDialect nDialect)
{
    CSqlLexer lexer(pText, nLength, nDialect);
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

}  // namespace Rowvane
