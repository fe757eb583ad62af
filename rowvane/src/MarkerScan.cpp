/*
** The marker scan: the type letters of an SQL text's '?' markers, outside
** literals, quoted identifiers and comments.
*/
#include "rowvane/Recordset.h"

#include <cctype>
#include <cstring>

#include "rowvane/SqlLexer.h"

namespace Rowvane {

// Keeps one character per marker, '\0' for a bare '?', so the result's length is the marker count:
// "a = ?L and b = ?" gives 'L' and '\0', with the stripped text "a = ? and b = ?". Other spans are
// copied unchanged; a NULL text counts as empty.
std::string CRowvane::ScanMarkers(const char* lpszSQL, CString& strStripped, ESqlDialect nDialect)
{
    const char* pText = lpszSQL ? lpszSQL : "";
    std::string types;
    std::string stripped;
    CSqlLexer lexer(pText, nDialect);
    for (SqlSpan span; lexer.Next(span);) {
        if (span.nKind == SqlSpan::marker) {
            stripped += '?';
            types += span.nLength > 1 ? pText[span.nBegin + 1] : '\0';
        } else {
            stripped.append(pText + span.nBegin, span.nLength);
        }
    }
    strStripped = CString(stripped.data(), static_cast<int>(stripped.size()));
    return types;
}

std::string CRowvane::MarkerTypes(const char* lpszSQL, ESqlDialect nDialect)
{
    CString strStripped;
    return ScanMarkers(lpszSQL, strStripped, nDialect);
}

/*
** The first kHeadLength characters of a text's code, lower case, each run
** of blanks and comments between them one space, none before them; a
** marker is its '?' alone.
*/
static std::string CodeHead(const char* pText, ESqlDialect nDialect)
{
    // Enough for the longest opening CallFormOf tests, "{ ? = call ", which is 11 characters.
    constexpr size_t kHeadLength = 24;
    std::string head;
    bool bBlank = false;
    CSqlLexer lexer(pText, nDialect);
    for (SqlSpan span; head.size() < kHeadLength && lexer.Next(span);) {
        if (span.nKind == SqlSpan::comment) {
            bBlank = true;
            continue;
        }
        const size_t nLength = span.nKind == SqlSpan::marker ? 1 : span.nLength;
        for (size_t i = 0; i < nLength && head.size() < kHeadLength; ++i) {
            const unsigned char c = static_cast<unsigned char>(pText[span.nBegin + i]);
            if (std::isspace(c)) {
                bBlank = true;
                continue;
            }
            // A blank is written only once a further character follows, so leading and trailing
            // ones vanish.
            if (bBlank && !head.empty())
                head += ' ';
            bBlank = false;
            head += static_cast<char>(std::tolower(c));
        }
    }
    return head;
}

// One step suffices because CodeHead leaves no two spaces in a row.
static const char* SkipSpace(const char* p) { return *p == ' ' ? p + 1 : p; }

// Works on the normalised head: "{?L = CALL p(?)}" becomes "{? = call p(?)}" and is
// callReturningValue, "call p" is procedureCall, and "{? call p}" is notACall for want of the '='.
CRowvane::ECallForm CRowvane::CallFormOf(const char* lpszSQL, ESqlDialect nDialect)
{
    const std::string head = CodeHead(lpszSQL ? lpszSQL : "", nDialect);
    const char* p = head.c_str();
    bool bReturns = false;
    if (*p == '{') {
        p = SkipSpace(p + 1);
        if (*p == '?') {
            p = SkipSpace(p + 1);
            if (*p != '=')
                return notACall;
            p = SkipSpace(p + 1);
            bReturns = true;
        }
    }
    // The space after the word keeps out names that merely begin with it, such as "callers".
    if (std::strncmp(p, "call ", 5) != 0)
        return notACall;
    return bReturns ? callReturningValue : procedureCall;
}

}  /* namespace Rowvane */
