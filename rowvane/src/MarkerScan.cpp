/*
** The marker scan: the type letters of an SQL text's '?' markers, outside
** literals, quoted identifiers and comments.
*/
#include "rowvane/Recordset.h"

#include "rowvane/SqlLexer.h"

namespace Rowvane {

std::string CRowvane::ScanMarkers(const char* lpszSQL, CString& strStripped)
{
    const char* pText = lpszSQL ? lpszSQL : "";
    std::string types;
    std::string stripped;
    CSqlLexer lexer(pText);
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

std::string CRowvane::MarkerTypes(const char* lpszSQL)
{
    CString strStripped;
    return ScanMarkers(lpszSQL, strStripped);
}

}  /* namespace Rowvane */
