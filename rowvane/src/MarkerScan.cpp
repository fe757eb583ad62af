/*
** The marker scan: the type letters of an SQL text's '?' markers, outside
** literals, quoted identifiers and comments.
*/
#include "rowvane/Recordset.h"

#include <cstring>

#include "Shared.h"

namespace Rowvane {

std::string CRowvane::ScanMarkers(const char* lpszSQL, CString& strStripped)
{
    enum { plain, literal, identifier, lineComment, blockComment } state = plain;
    std::string types;
    strStripped.Empty();
    for (const char* p = lpszSQL ? lpszSQL : ""; *p; ++p) {
        const char c = *p;
        strStripped += c;
        switch (state) {
        case plain:
            if (c == '\'') {
                state = literal;
            } else if (c == '"') {
                state = identifier;
            } else if (c == '-' && p[1] == '-') {
                state = lineComment;
                strStripped += *++p;
            } else if (c == '/' && p[1] == '*') {
                state = blockComment;
                strStripped += *++p;
            } else if (c == '?') {
                const bool bTyped = p[1] && std::strchr(kTypeLetters, p[1]);
                types += bTyped ? *++p : '\0';
            }
            break;
        case literal:
            if (c == '\'')
                state = plain;
            break;
        case identifier:
            if (c == '"')
                state = plain;
            break;
        case lineComment:
            if (c == '\n')
                state = plain;
            break;
        case blockComment:
            if (c == '*' && p[1] == '/') {
                strStripped += *++p;
                state = plain;
            }
            break;
        }
    }
    return types;
}

std::string CRowvane::MarkerTypes(const char* lpszSQL)
{
    CString strStripped;
    return ScanMarkers(lpszSQL, strStripped);
}

}  /* namespace Rowvane */
