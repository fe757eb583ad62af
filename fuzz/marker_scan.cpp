// The marker scan of CRowvane::Open: the stripped text is the input less
// exactly one type letter after each typed marker, quoted text and comments
// hold no markers, and scanning the stripped text finds the same markers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <rowvane/Rowvane.h>

using Rowvane::CRowvane;

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string sql(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    CString stripped;
    const std::string types = CRowvane::ScanMarkers(sql.c_str(), stripped);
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

    // A removed letter sits between a marker and the next character, so no
    // quote or comment can begin or end where it was: the markers stay.
    CString again;
    const std::string typesAgain = CRowvane::ScanMarkers(text.c_str(), again);
    Check(typesAgain.size() == types.size());
    Check(CRowvane::MarkerTypes(sql.c_str()) == types);
    return 0;
}
