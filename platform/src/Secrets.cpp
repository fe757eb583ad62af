/*
 * Masks, removes or extracts passwords in SQL statements and connection strings. SQL is scanned
 * token by token, and a literal is masked when the words before it announce a password. Connection
 * strings are either searched for password keys anywhere in a longer text, or split into pairs to
 * drop the password or return it; both ways measure a value with the same function, so a semicolon
 * inside braces does not end it. A secret already known can also be replaced wherever it occurs.
 */
#include "Secrets.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include <strings.h>

namespace odbcsupport {

namespace {

const char kMask[] = "***";
const char kMaskedLiteral[] = "'***'";

// Length of a connection-string value starting at p: up to ';' or the end,
// or a braced value with its closing brace ("}}" stands for one brace).
size_t ValueLength(const char* p)
{
    // For "{a;b}}c};" the result is 8: neither the semicolon nor the doubled brace ends the value.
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
    // An unclosed brace takes the rest of the text, so masking covers all of it.
    return static_cast<size_t>(q - p);
}

// The key must open the text or follow a separator, so "MYPWD=" does not match "PWD=". The start
// is tested first because p[-1] does not exist there.
bool KeyAt(const char* text, const char* p, const char* key)
{
    const size_t n = std::strlen(key);
    if (strncasecmp(p, key, n) != 0)
        return false;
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
        // A piece without its own '=' is passed on with an empty value. Otherwise "abc;PWD=x"
        // would give the key "abc;PWD" and the password would be missed.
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

bool IsWordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

// Past the quoted text that opens at p ('...', "...", `...`, with the quote
// doubled inside); with bEscapes a backslash escapes the next character.
const char* PastQuoted(const char* p, bool bEscapes)
{
    const char q = *p++;
    while (*p) {
        // The test of p[1] keeps a backslash at the very end from stepping over the terminator.
        if (bEscapes && *p == '\\' && p[1]) {
            p += 2;
        } else if (*p == q && p[1] == q) {
            p += 2;
        } else if (*p == q) {
            return p + 1;
        } else {
            ++p;
        }
    }
    return p;
}

// Past a $tag$...$tag$ literal opening at p; p itself when none opens there.
const char* PastDollarQuoted(const char* p)
{
    const char* tagEnd = p + 1;
    while (IsWordChar(*tagEnd) && *tagEnd != '$')
        ++tagEnd;
    // A parameter such as $1 has no second '$' and so opens no literal; $$ is an empty tag and
    // does.
    if (*tagEnd != '$')
        return p;
    const std::string tag(p, static_cast<size_t>(tagEnd - p) + 1);
    const char* close = std::strstr(tagEnd + 1, tag.c_str());
    return close ? close + tag.size() : tagEnd + std::strlen(tagEnd);
}

// Past a comment opening at p; p itself when none opens there.
const char* PastComment(const char* p)
{
    if (p[0] == '-' && p[1] == '-')
        return p + std::strcspn(p, "\n");
    if (p[0] == '/' && p[1] == '*') {
        const char* close = std::strstr(p + 2, "*/");
        return close ? close + 2 : p + std::strlen(p);
    }
    return p;
}

// Past a literal that may hold a password: the later of its ends read
// with and without backslash escapes.
const char* PastSecret(const char* p)
{
    if (*p == '$')
        return PastDollarQuoted(p);
    // The dialect is not known here. 'a\'b' ends after 4 characters without escapes and after 6
    // with them; taking the later end masks too much rather than too little.
    return std::max(PastQuoted(p, false), PastQuoted(p, true));
}

}  // namespace

CString MaskSqlPasswords(LPCTSTR sql)
{
    std::string out;
    bool bIdentified = false;  // the statement said IDENTIFIED
    bool bSecretNext = false;  // a literal here is a password
    const char* p = sql;
    while (*p) {
        const char* past = PastComment(p);
        if (past != p) {
            out.append(p, past);
            p = past;
            continue;
        }
        const bool bEscaped = (*p == 'E' || *p == 'e') && p[1] == '\'' && (p == sql || !IsWordChar(p[-1]));
        const char* quote = bEscaped ? p + 1 : p;
        if (*quote == '\'' || (*quote == '$' && PastDollarQuoted(quote) != quote)) {
            // An ordinary literal is passed by its own quoting rules, so words and quotes inside
            // it are not read as SQL. A masked one loses its E prefix too: PASSWORD E'abc' becomes
            // PASSWORD '***'.
            past = bSecretNext ? PastSecret(quote) : *quote == '$' ? PastDollarQuoted(quote) : PastQuoted(quote, bEscaped);
            if (bSecretNext)
                out += kMaskedLiteral;
            else
                out.append(p, past);
            bSecretNext = false;
            p = past;
            continue;
        }
        if (IsWordStart(*p)) {
            const char* end = p;
            while (IsWordChar(*end))
                ++end;
            const std::string word(p, end);
            // BY alone announces nothing, so ORDER BY 'x' stays as it is. After IDENTIFIED it
            // does, even with words between, as in IDENTIFIED WITH p BY 'x'. Any other word clears
            // bSecretNext again.
            bIdentified = bIdentified || strcasecmp(word.c_str(), "IDENTIFIED") == 0;
            bSecretNext = strcasecmp(word.c_str(), "PASSWORD") == 0 ||
                          (bIdentified && strcasecmp(word.c_str(), "BY") == 0);
            out.append(p, end);
            p = end;
            continue;
        }
        if (*p == '"' || *p == '`') {
            past = PastQuoted(p, false);
            out.append(p, past);
            bSecretNext = false;
            p = past;
            continue;
        }
        // IDENTIFIED holds only for its own statement.
        if (*p == ';')
            bIdentified = false;
        // Spaces, '=' and '(' may stand between the word and its literal, as in PASSWORD = 'x' or
        // PASSWORD('x'); any other character ends the wait.
        if (!std::isspace(static_cast<unsigned char>(*p)) && *p != '=' && *p != '(')
            bSecretNext = false;
        out += *p++;
    }
    return CString(out.c_str());
}

// Turns "DSN=a;PWD=x;UID=b" into "DSN=a;PWD=***;UID=b". The pointers below run inside text itself,
// so it is assigned only after the last read.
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
        out += CString(copied, static_cast<int>(p - copied));
        out += kMask;
        p += ValueLength(p);
        copied = p;
    }
    // Without a password key, text is left untouched.
    if (copied == src)
        return;
    out += CString(copied, static_cast<int>(p - copied));
    text = out;
}

void ScrubSecret(CString& text, LPCTSTR secret)
{
    // An empty secret would match at every position without moving forward, and the loop below
    // would not end.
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
        // The search goes on behind the hit, so the inserted mask is not searched again.
        p = hit + n;
        found = true;
    }
    if (!found)
        return;
    out += p;
    text = out;
}

// Each kept pair gets its own semicolon and empty ones are dropped: "DSN=a;PWD=x;;UID=b" gives
// "DSN=a;UID=b;". Null counts as an empty string.
CString RemovePasswords(LPCTSTR connect)
{
    CString out;
    ForEachPair(connect ? connect : "", [&](const char* pair, size_t n, const char*, size_t, bool isPassword) {
        if (isPassword || n == 0)
            return;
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
        // The first password key wins, even when its value is empty; a caller cannot tell an empty
        // password from none.
        if (done || !isPassword)
            return;
        done = true;
        // The outer braces are not part of the password: PWD={a;b} gives a;b.
        if (n >= 2 && value[0] == '{' && value[n - 1] == '}')
            found = CString(value + 1, static_cast<int>(n - 2));
        else
            found = CString(value, static_cast<int>(n));
    });
    return found;
}

}  // namespace odbcsupport
