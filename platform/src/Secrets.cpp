/*
 * Finds, masks and removes password values in connection strings and in other text. MaskPasswords
 * scans text of any shape for key names, while RemovePasswords and FindPassword walk it as
 * Key=Value pairs through ForEachPair; both ways measure a value with ValueLength. ScrubSecret
 * knows no syntax and replaces a literal the caller already has. The two functions that work in
 * place leave the text untouched when nothing matched.
 */
#include "Secrets.h"

#include <cstring>

#include <strings.h>

namespace odbcsupport {

namespace {

const char kMask[] = "***";

// Length of a connection-string value starting at p: up to ';' or the end,
// or a braced value with its closing brace ("}}" stands for one brace).
size_t ValueLength(const char* p)
{
    // For {a;b}}c};X the result is 8: the semicolon inside the braces is passed over, the doubled
    // brace is skipped as a pair, and the single one ends the value. A brace that is never closed
    // takes the rest of the text.
    if (*p != '{')
        return std::strcspn(p, ";");
    const char* q = p + 1;
    while (*q) {
        if (*q == '}' && q[1] == '}') {
            q += 2;
            continue;
        }
        if (*q == '}')
            return static_cast<size_t>(q - p) + 1;
        ++q;
    }
    return static_cast<size_t>(q - p);
}

bool KeyAt(const char* text, const char* p, const char* key)
{
    const size_t n = std::strlen(key);
    if (strncasecmp(p, key, n) != 0)
        return false;
    // The test for the start of the text must come before p[-1] is read. The character before must
    // be a separator or a quote, so MYPWD= does not match PWD=.
    if (p == text)
        return true;
    const char before = p[-1];
    return before == ';' || before == ' ' || before == '\t' || before == '\n' || before == '"';
}

// Calls fn(pairStart, pairLength, valueStart, valueLength, isPassword) for
// every "Key=Value" pair of a connection string.
template <class Fn>
void ForEachPair(const char* s, Fn fn)
{
    const char* p = s;
    while (*p) {
        const char* eq = std::strchr(p, '=');
        const char* semi = std::strchr(p, ';');
        // No '=' before the next ';' means a piece without a value. It is still reported, with
        // length 0 where two semicolons meet.
        if (!eq || (semi && semi < eq)) {
            const size_t n = semi ? static_cast<size_t>(semi - p) : std::strlen(p);
            fn(p, n, p + n, 0, false);
            p += semi ? n + 1 : n;
            continue;
        }
        const char* key = p;
        while (*key == ' ')
            ++key;
        const bool isPassword = (eq - key == 3 && strncasecmp(key, "PWD", 3) == 0) ||
                                (eq - key == 8 && strncasecmp(key, "PASSWORD", 8) == 0);
        const char* value = eq + 1;
        const size_t nValue = ValueLength(value);
        const char* end = value + nValue;
        fn(p, static_cast<size_t>(end - p), value, nValue, isPassword);
        p = end;
        if (*p == ';')
            ++p;
    }
}

}  // namespace

void MaskPasswords(CString& text)
{
    static const char* const kKeys[] = {"PWD=", "PASSWORD="};
    CString out;
    const char* src = text;
    const char* p = src;
    const char* copied = src;
    while (*p) {
        const char* key = nullptr;
        for (const char* k : kKeys)
            if (KeyAt(src, p, k))
                key = k;
        if (!key) {
            ++p;
            continue;
        }
        p += std::strlen(key);
        // The copied stretch includes the key and its '=', so DSN=x;PWD=abc;UID=u becomes
        // DSN=x;PWD=***;UID=u.
        out += CString(copied, static_cast<int>(p - copied));
        out += kMask;
        p += ValueLength(p);
        copied = p;
    }
    if (copied == src)
        return;
    out += CString(copied, static_cast<int>(p - copied));
    text = out;
}

void ScrubSecret(CString& text, LPCTSTR secret)
{
    if (!secret || !*secret)
        return;
    const size_t n = std::strlen(secret);
    CString out;
    const char* p = text;
    const char* hit;
    bool found = false;
    while ((hit = std::strstr(p, secret)) != nullptr) {
        out += CString(p, static_cast<int>(hit - p));
        out += kMask;
        // The search goes on in the source text, not in the output, so an inserted mask is never
        // searched again, even when the secret itself contains an asterisk.
        p = hit + n;
        found = true;
    }
    if (!found)
        return;
    out += p;
    text = out;
}

CString RemovePasswords(LPCTSTR connect)
{
    CString out;
    ForEachPair(connect ? connect : "", [&](const char* pair, size_t n, const char*, size_t, bool isPassword) {
        if (isPassword || n == 0)
            return;
        // Each kept pair gets its own ';', so DSN=x;PWD=y;UID=u becomes DSN=x;UID=u; with one at
        // the end.
        out += CString(pair, static_cast<int>(n));
        out += ';';
    });
    return out;
}

CString FindPassword(LPCTSTR connect)
{
    CString found;
    bool done = false;
    ForEachPair(connect ? connect : "", [&](const char*, size_t, const char* value, size_t n, bool isPassword) {
        // ForEachPair cannot be stopped early; the flag makes the first password win, even when
        // its value is empty.
        if (done || !isPassword)
            return;
        done = true;
        if (n >= 2 && value[0] == '{' && value[n - 1] == '}')
            found = CString(value + 1, static_cast<int>(n - 2));
        else
            found = CString(value, static_cast<int>(n));
    });
    return found;
}

}  // namespace odbcsupport
