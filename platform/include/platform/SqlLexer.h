// The SQL lexer: cuts an SQL text into spans of code, literals, quoted
// identifiers, comments and '?' parameter markers, without a connection,
// by the rules of a dialect: the common one reads a text as SQLite and
// PostgreSQL do, the MariaDB ones as MariaDB does in its default mode and
// in the sql_mode settings that change how a text reads. CRowvane's marker
// scan and the recordset's search for the table it may edit read texts
// through it (in the dialect AfxGetSqlDialect gives for a connection), and a
// script splitter finds the ends of statements with NextStatementEnd.
//
// Spans that are opaque (no marker, no statement end inside), common:
//   literal      '...' ('' stands for a quote; a backslash is an ordinary
//                character), E'...' and e'...' (backslash escapes, also
//                \'; E not inside a longer word), $$...$$ and $tag$...$tag$
//                (the $ not inside a word; only when the closing tag
//                follows, else the $ is code; $1 is code)
//   identifier   "..." ("" for a quote) and `...` (`` for a backtick)
//   comment      from -- to the end of the line (the line break is code),
//                slash-star to star-slash, not nested
// MariaDB, where they differ:
//   literal      '...' and "..." with backslash escapes ('' and "" stand
//                for a quote too); with NO_BACKSLASH_ESCAPES a backslash is
//                an ordinary character; with ANSI_QUOTES "..." is an
//                identifier, without escapes. E'...' is E then '...', and
//                a $ is code: there are no dollar quotes.
//   comment      from # to the end of the line; -- only when a blank, a
//                control character or the end of the text follows it
// Everything else is code, except:
//   marker       '?' with a type letter (kMarkerTypeLetters) right after it,
//                if any. A word ends at a marker, so the text that follows
//                is read the same once the letter is gone.
// A word is a run of letters, digits, '_', '$' and bytes from 0x80.
// A square bracket is code: [x] is not a quoted identifier (arr[?L] holds
// a marker). A literal, identifier or comment that is still open at the end
// of the text runs to the end, with bTerminated false.
//
// Not covered: nested comments (PostgreSQL), MariaDB's executable comments
// (slash-star-bang and slash-star-M-bang, read as comments), a mode set
// for one statement by SET STATEMENT ... FOR.
//
// The time taken is linear in the length of the text, also when dollar
// quotes stay unclosed.
#pragma once

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Rowvane {

// The type letters a '?' marker may carry.
constexpr char kMarkerTypeLetters[] = "LFDIYCBTX";

// The rules a text is read by: see above. MariaDB's sql_mode may hold both
// NO_BACKSLASH_ESCAPES and ANSI_QUOTES; they read alike as
// mariadbNoBackslashEscapes.
enum class ESqlDialect { common, mariadb, mariadbAnsiQuotes, mariadbNoBackslashEscapes };

struct SqlSpan {
    enum EKind { code, literal, identifier, comment, marker };

    EKind nKind = code;
    size_t nBegin = 0;   // offset in the text
    size_t nLength = 0;  // at least 1
    // Closed before the end of the text; always true for code and markers.
    bool bTerminated = true;
};

// Reads one text span by span, from its start; the spans cover the text
// without gaps, and a ';' in code ends its code span. The text is not
// copied: it must stay valid and unchanged while the lexer is used. A NUL
// byte is an ordinary character.
class CSqlLexer {
public:
    CSqlLexer(const char* pText, size_t nLength, ESqlDialect nDialect = ESqlDialect::common);
    // A NUL-terminated text; NULL is the empty text.
    explicit CSqlLexer(const char* pszText, ESqlDialect nDialect = ESqlDialect::common);

    // Gives the next span; false (span untouched) at the end of the text.
    bool Next(SqlSpan& span);
    // The offset of the next ';' that is code (not inside a literal,
    // identifier or comment), or the text's length when there is none; the
    // lexer goes on past it, and the text after it reads as from the start
    // of a text. Called in turn, it gives each statement end of a script
    // (Next and NextStatementEnd read on from the same place).
    size_t NextStatementEnd();

private:
    bool OpensSpan(size_t at);
    bool OpensDashComment(size_t at) const;
    size_t CodeEnd();
    size_t SpanEnd(size_t at, SqlSpan& span);
    size_t DollarQuoteEnd(size_t at);
    size_t DelimiterLength(size_t at) const;
    size_t FindDelimiter(std::string_view delimiter, size_t from);
    size_t QuotedEnd(size_t at, char quote, bool bBackslash, bool& bTerminated) const;
    size_t CommentEnd(size_t at, bool& bTerminated) const;
    bool IsMariaDB() const { return m_nDialect != ESqlDialect::common; }

    const char* m_pText;
    size_t m_nLength;
    ESqlDialect m_nDialect;
    size_t m_nPos = 0;
    bool m_bInWord = false;  // the last character read is part of a word
    // The dollar-quote delimiters ($$, $tag$) that start at a '$' before
    // m_nIndexed, in text order, each linked to the next of its kind: a
    // search for a closing tag reads each part of the text once, however
    // many tags stay unclosed.
    struct SDelimiter {
        size_t nAt;    // offset in the text
        size_t iNext;  // the next equal delimiter in m_delimiters, or npos
    };
    struct SDelimiterChain {
        size_t iFirst;  // the first one a search may still find
        size_t iLast;
    };
    size_t FirstInChain(SDelimiterChain& chain, size_t from) const;
    size_t IndexNextDelimiter();
    std::vector<SDelimiter> m_delimiters;
    std::unordered_map<std::string_view, SDelimiterChain> m_chains;
    size_t m_nIndexed = 0;
};

// The offset of the first ';' at or after nFrom that is code (not inside a
// literal, identifier or comment), or nLength when there is none. nFrom is
// 0 or a value this function returned plus one: the text is read from there
// as from the start of a text. Each call reads the text anew: to split a
// whole script, call one lexer's NextStatementEnd in turn.
size_t FindStatementEnd(const char* pText, size_t nLength, size_t nFrom = 0,
                        ESqlDialect nDialect = ESqlDialect::common);

// The offset of the first character of code that is not blank, past
// leading blanks and comments; nLength when there is none.
size_t FindCodeStart(const char* pText, size_t nLength, ESqlDialect nDialect = ESqlDialect::common);

}  // namespace Rowvane
