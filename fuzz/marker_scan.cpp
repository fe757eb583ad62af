// The marker scan of CRowvane::Open, in every dialect: the stripped text is
// the input less exactly one type letter after each typed marker, quoted
// text and comments hold no markers, and scanning the stripped text finds
// the same markers; a script's statement ends are its ';' in code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <rowvane/Rowvane.h>

using Rowvane::CRowvane;
using Rowvane::ESqlDialect;

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

void CheckDialect(const uint8_t* data, size_t size, ESqlDialect dialect)
{
    const std::string sql(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    CString stripped;
    const std::string types = CRowvane::ScanMarkers(sql.c_str(), stripped, dialect);
    const std::string text(static_cast<const char*>(stripped), stripped.GetLength());

    size_t letters = 0;
    for (char t : types) {
        Check(t == 0 || (strchr("LFDIYCBTX", t) != NULL));
        letters += t != 0;
    }
    Check(text.size() + letters == sql.size());
    size_t questionMarks = 0;
    for (char c : sql)
        questionMarks += c == '?';
    Check(types.size() <= questionMarks);

    // Only type letters right after a '?' were taken out, in order (within
    // a run of equal letters any one of them may be the one missing).
    size_t j = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        if (j < text.size() && text[j] == sql[i]) {
            ++j;
            continue;
        }
        size_t k = i;
        while (k > 0 && sql[k - 1] == sql[i])
            --k;
        Check(strchr("LFDIYCBTX", sql[i]) != NULL && k > 0 && sql[k - 1] == '?');
    }
    Check(j == text.size());

    // The driver reads the stripped text with what follows each '?' as a
    // character of its own (a blank after each '?' shows the scan that
    // view): it must find the same markers, all bare. A removed letter sat
    // between a marker and the next character, so no quote or comment can
    // begin or end where it was.
    std::string driverView;
    for (char c : text) {
        driverView += c;
        if (c == '?')
            driverView += ' ';
    }
    CString again;
    const std::string typesAgain = CRowvane::ScanMarkers(driverView.c_str(), again, dialect);
    Check(typesAgain == std::string(types.size(), '\0'));
    Check(CRowvane::MarkerTypes(sql.c_str(), dialect) == types);

    // The lexer's spans cover the whole input (NUL bytes included) in order;
    // each statement end is a ';' in a code span.
    const char* raw = reinterpret_cast<const char*>(data);
    Rowvane::CSqlLexer lexer(raw, size, dialect);
    size_t next = 0;
    std::string codeSemicolons;
    for (Rowvane::SqlSpan span; lexer.Next(span);) {
        Check(span.nBegin == next && span.nLength > 0 && span.nBegin + span.nLength <= size);
        Check(span.nKind != Rowvane::SqlSpan::marker || raw[span.nBegin] == '?');
        for (size_t i = span.nBegin; i < span.nBegin + span.nLength; ++i)
            if (span.nKind == Rowvane::SqlSpan::code && raw[i] == ';')
                codeSemicolons += std::to_string(i) + ",";
        next = span.nBegin + span.nLength;
    }
    Check(next == size);
    std::string ends;
    Rowvane::CSqlLexer script(raw, size, dialect);
    for (size_t from = 0; from < size;) {
        const size_t end = Rowvane::FindStatementEnd(raw, size, from, dialect);
        Check(end >= from && end <= size && script.NextStatementEnd() == end);
        if (end < size)
            ends += std::to_string(end) + ",";
        from = end + 1;
    }
    // From a statement's start the text reads as from the start of a text,
    // which after a ';' in code is how the whole text reads it too.
    Check(ends == codeSemicolons);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (ESqlDialect dialect : {ESqlDialect::common, ESqlDialect::mariadb, ESqlDialect::mariadbAnsiQuotes,
                                ESqlDialect::mariadbNoBackslashEscapes})
        CheckDialect(data, size, dialect);
    return 0;
}
