/*
** The SQL lexer: cuts an SQL text into spans of code, literals, quoted
** identifiers, comments and '?' parameter markers, without a connection,
** by rules that hold on SQLite, PostgreSQL and MariaDB at once. CRowvane's
** marker scan reads texts through it, and a script splitter finds the ends
** of statements with FindStatementEnd.
**
** Spans that are opaque (no marker, no statement end inside):
**   literal      '...' ('' stands for a quote; a backslash is an ordinary
**                character), E'...' and e'...' (backslash escapes, also
**                \'; E not inside a longer word), $$...$$ and $tag$...$tag$
**                (the $ not inside a word; only when the closing tag
**                follows, else the $ is code; $1 is code)
**   identifier   "..." ("" for a quote) and `...` (`` for a backtick)
**   comment      from -- to the end of the line (the line break is code),
**                slash-star to star-slash, not nested
** Everything else is code, except:
**   marker       '?' with the type letter of "LFDIYCBTX" right after it,
**                if any. A word ends at a marker, so the text that follows
**                is read the same once the letter is gone.
** A word is a run of letters, digits, '_', '$' and bytes from 0x80.
** A square bracket is code: [x] is not a quoted identifier (arr[?L] holds
** a marker). A literal, identifier or comment that is still open at the end
** of the text runs to the end, with bTerminated false.
**
** Not covered: a backslash escape in '...' or "..." (MariaDB's default
** mode: write '' there), # comments, nested comments.
*/
#pragma once

#include <cstddef>

namespace Rowvane {

struct SqlSpan {
    enum EKind { code, literal, identifier, comment, marker };

    EKind nKind = code;
    size_t nBegin = 0;   /* offset in the text */
    size_t nLength = 0;  /* at least 1 */
    /* Closed before the end of the text; always true for code and markers. */
    bool bTerminated = true;
};

/*
** Reads one text span by span, from its start; the spans cover the text
** without gaps. The text is not copied: it must stay valid and unchanged
** while the lexer is used. A NUL byte is an ordinary character.
*/
class CSqlLexer {
public:
    CSqlLexer(const char* pText, size_t nLength);
    /* A NUL-terminated text; NULL is the empty text. */
    explicit CSqlLexer(const char* pszText);

    /* Gives the next span; false (span untouched) at the end of the text. */
    bool Next(SqlSpan& span);

private:
    bool OpensSpan(size_t at) const;
    size_t CodeEnd();
    size_t SpanEnd(size_t at, SqlSpan& span) const;
    size_t DollarQuoteEnd(size_t at) const;
    size_t QuotedEnd(size_t at, char quote, bool bBackslash, bool& bTerminated) const;
    size_t CommentEnd(size_t at, bool& bTerminated) const;

    const char* m_pText;
    size_t m_nLength;
    size_t m_nPos = 0;
    bool m_bInWord = false;  /* the last character read is part of a word */
};

/*
** The offset of the first ';' at or after nFrom that is code (not inside a
** literal, identifier or comment), or nLength when there is none. nFrom is
** 0 or a value this function returned plus one: the text is read from there
** as from the start of a text. A script splitter calls it in turn; each
** statement is the text from nFrom up to the offset returned.
*/
size_t FindStatementEnd(const char* pText, size_t nLength, size_t nFrom = 0);

/*
** The offset of the first character of code that is not blank, past
** leading blanks and comments; nLength when there is none.
*/
size_t FindCodeStart(const char* pText, size_t nLength);

}  /* namespace Rowvane */
