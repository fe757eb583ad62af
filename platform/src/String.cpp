/*
 * Implements a growable, length-counted string that owns its buffer alone; copies duplicate the
 * text, while moves can hand the buffer over. Assignments and appends go through AssignCopy and
 * AppendCopy, which keep length and terminator in step and accept a source inside the string's own
 * buffer. Strings that have needed no memory share one static empty text, which must not be freed.
 * The capacity leaves out the terminator, so an allocated buffer holds one character more than
 * m_nAllocLength says. A lock count above zero makes move assignment copy the text instead of
 * handing a buffer over.
 */
#include "platform/String.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include <strings.h>

#include "platform/Assert.h"
#include "platform/Exception.h"

namespace {

// The text of every string without a buffer of its own. Writable so that a
// caller writing the terminator through GetBuffer(0) does no harm.
TCHAR g_chNil[1] = {'\0'};

// Null counts as empty text. With length 0 neither AssignCopy nor AppendCopy reads the pointer, so
// callers can pass null on without a test.
int SafeLength(LPCTSTR lpsz)
{
    return lpsz ? static_cast<int>(std::strlen(lpsz)) : 0;
}

TCHAR* NewBuffer(int nCapacity)
{
    try {
        // The extra character is for the terminator, which also makes a capacity of 0 a real
        // allocation.
        return new TCHAR[static_cast<size_t>(nCapacity) + 1];
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    }
}

// Room for a string growing by appends: at least half again as much.
int GrownCapacity(int nOld, int nNeeded)
{
    // Growing by half keeps a long run of appends from copying the text each time: capacity 100
    // needing 101 becomes 150. For tiny strings the need wins, as capacity 1 grows to 1 + 0.
    const int nGrown = nOld + nOld / 2;
    return nNeeded > nGrown ? nNeeded : nGrown;
}

// Appends one code point as UTF-8.
void AppendUtf8(CString& out, unsigned long cp)
{
    // The lead byte tells the length of the sequence, and each later byte carries six bits. For
    // 0x20AC the third branch gives 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C, that is E2 82 AC.
    if (cp < 0x80) {
        out += static_cast<TCHAR>(cp);
    } else if (cp < 0x800) {
        out += static_cast<TCHAR>(0xC0 | (cp >> 6));
        out += static_cast<TCHAR>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<TCHAR>(0xE0 | (cp >> 12));
        out += static_cast<TCHAR>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<TCHAR>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<TCHAR>(0xF0 | (cp >> 18));
        out += static_cast<TCHAR>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<TCHAR>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<TCHAR>(0x80 | (cp & 0x3F));
    }
}

bool IsHighSurrogate(unsigned short u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(unsigned short u) { return u >= 0xDC00 && u <= 0xDFFF; }

bool IsSpace(TCHAR ch)
{
    // The cast matters because TCHAR may be signed, and isspace is undefined for negative values
    // other than EOF.
    return std::isspace(static_cast<unsigned char>(ch)) != 0;
}

}  // namespace

void CString::Init()
{
    m_pchData = g_chNil;
    m_nDataLength = 0;
    m_nAllocLength = 0;
    m_nLocks = 0;
}

void CString::ReleaseStorage()
{
    // The shared text is recognised by its address, not by capacity 0, since LockBuffer can create
    // an allocated buffer of capacity 0.
    if (m_pchData != g_chNil)
        delete[] m_pchData;
}

void CString::AllocExact(int nCapacity)
{
    // Allocating before releasing leaves the string intact if memory runs out. The new buffer is
    // uninitialised, so the caller must set the terminator and, if needed, the length.
    TCHAR* pNew = NewBuffer(nCapacity);
    ReleaseStorage();
    m_pchData = pNew;
    m_nAllocLength = nCapacity;
}

void CString::Reserve(int nCapacity, int nKeep)
{
    if (nCapacity <= m_nAllocLength)
        return;
    TCHAR* pNew = NewBuffer(nCapacity);
    // The extra character copied is the terminator. For a string still on the shared text nKeep is
    // 0, and that one character is all there is to read.
    std::memcpy(pNew, m_pchData, static_cast<size_t>(nKeep) + 1);
    ReleaseStorage();
    m_pchData = pNew;
    m_nAllocLength = nCapacity;
}

void CString::AssignCopy(LPCTSTR lpch, int nLength)
{
    // The source may be part of this string, as in TrimLeft. Hence the old buffer is released only
    // after the copy, and the in-place branch uses memmove, which allows overlap.
    if (nLength > m_nAllocLength) {
        TCHAR* pNew = NewBuffer(nLength);
        std::memcpy(pNew, lpch, static_cast<size_t>(nLength));
        ReleaseStorage();
        m_pchData = pNew;
        m_nAllocLength = nLength;
    } else if (nLength > 0) {
        std::memmove(m_pchData, lpch, static_cast<size_t>(nLength));
    }
    m_nDataLength = nLength;
    // Capacity 0 implies length 0 here, and the pointer may be the shared text, which is already
    // terminated.
    if (m_nAllocLength > 0)
        m_pchData[nLength] = '\0';
}

void CString::AppendCopy(LPCTSTR lpch, int nLength)
{
    if (nLength <= 0)
        return;
    const int nNewLength = m_nDataLength + nLength;
    if (nNewLength > m_nAllocLength) {
        // The source may lie in this string's own buffer: copy before freeing.
        const int nCapacity = GrownCapacity(m_nAllocLength, nNewLength);
        TCHAR* pNew = NewBuffer(nCapacity);
        std::memcpy(pNew, m_pchData, static_cast<size_t>(m_nDataLength));
        std::memcpy(pNew + m_nDataLength, lpch, static_cast<size_t>(nLength));
        ReleaseStorage();
        m_pchData = pNew;
        m_nAllocLength = nCapacity;
    } else {
        std::memmove(m_pchData + m_nDataLength, lpch, static_cast<size_t>(nLength));
    }
    m_nDataLength = nNewLength;
    m_pchData[nNewLength] = '\0';
}

CString::CString()
{
    Init();
}

CString::CString(const CString& stringSrc)
{
    Init();
    AssignCopy(stringSrc.m_pchData, stringSrc.m_nDataLength);
}

CString::CString(CString&& stringSrc) noexcept
    : m_pchData(stringSrc.m_pchData),
      m_nDataLength(stringSrc.m_nDataLength),
      m_nAllocLength(stringSrc.m_nAllocLength),
      m_nLocks(stringSrc.m_nLocks)
{
    // The source goes back to the shared empty text; otherwise both destructors would free the
    // same buffer.
    stringSrc.Init();
}

CString::CString(LPCTSTR lpsz)
{
    Init();
    AssignCopy(lpsz, SafeLength(lpsz));
}

CString::CString(LPCTSTR lpch, int nLength)
{
    Init();
    ASSERT(nLength >= 0);
    if (lpch && nLength > 0)
        AssignCopy(lpch, nLength);
}

CString::CString(TCHAR ch, int nRepeat)
{
    Init();
    if (nRepeat <= 0)
        return;
    AllocExact(nRepeat);
    std::memset(m_pchData, ch, static_cast<size_t>(nRepeat));
    m_nDataLength = nRepeat;
    m_pchData[nRepeat] = '\0';
}

CString::CString(const unsigned char* psz) : CString(reinterpret_cast<LPCTSTR>(psz))
{
}

CString::CString(const unsigned short* lpsz)
{
    Init();
    if (lpsz == nullptr)
        return;
    for (const unsigned short* p = lpsz; *p; ++p) {
        unsigned long cp = *p;
        // Reading p[1] stays in bounds because *p is not the terminator. The pair D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra increment skips the low half.
        if (IsHighSurrogate(*p) && IsLowSurrogate(p[1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (IsHighSurrogate(*p) || IsLowSurrogate(*p)) {
            cp = 0xFFFD;  // unpaired surrogate
        }
        AppendUtf8(*this, cp);
    }
}

CString::~CString()
{
    ReleaseStorage();
}

const CString& CString::operator=(CString&& stringSrc)
{
    if (this == &stringSrc)
        return *this;
    // The buffer is taken over only when this string's own is too small and neither side is
    // locked. Otherwise the text is copied, which reuses the capacity here and leaves a locked
    // source's buffer with its owner.
    if (stringSrc.m_nDataLength <= m_nAllocLength || stringSrc.m_nLocks > 0 || m_nLocks > 0) {
        AssignCopy(stringSrc.m_pchData, stringSrc.m_nDataLength);
        // A locked source keeps its text too, since someone may still be using the pointer from
        // LockBuffer.
        if (stringSrc.m_nLocks == 0)
            stringSrc.Empty();
        return *this;
    }
    ReleaseStorage();
    m_pchData = stringSrc.m_pchData;
    m_nDataLength = stringSrc.m_nDataLength;
    m_nAllocLength = stringSrc.m_nAllocLength;
    stringSrc.Init();
    return *this;
}

const CString& CString::operator=(LPCTSTR lpsz)
{
    AssignCopy(lpsz, SafeLength(lpsz));
    return *this;
}

const CString& CString::operator=(TCHAR ch)
{
    AssignCopy(&ch, 1);
    return *this;
}

const CString& CString::operator=(const unsigned char* psz)
{
    return *this = reinterpret_cast<LPCTSTR>(psz);
}

const CString& CString::operator+=(const CString& string)
{
    AppendCopy(string.m_pchData, string.m_nDataLength);
    return *this;
}

const CString& CString::operator+=(TCHAR ch)
{
    AppendCopy(&ch, 1);
    return *this;
}

const CString& CString::operator+=(LPCTSTR lpsz)
{
    AppendCopy(lpsz, SafeLength(lpsz));
    return *this;
}

CString operator+(const CString& string1, const CString& string2)
{
    CString result;
    // Room for both parts is requested once, before the copy and the append; the other overloads
    // follow the same pattern.
    result.GetBuffer(string1.m_nDataLength + string2.m_nDataLength);
    result.AssignCopy(string1.m_pchData, string1.m_nDataLength);
    result.AppendCopy(string2.m_pchData, string2.m_nDataLength);
    return result;
}

CString operator+(const CString& string, TCHAR ch)
{
    CString result;
    result.GetBuffer(string.m_nDataLength + 1);
    result.AssignCopy(string.m_pchData, string.m_nDataLength);
    result.AppendCopy(&ch, 1);
    return result;
}

CString operator+(TCHAR ch, const CString& string)
{
    CString result;
    result.GetBuffer(string.m_nDataLength + 1);
    result.AssignCopy(&ch, 1);
    result.AppendCopy(string.m_pchData, string.m_nDataLength);
    return result;
}

CString operator+(const CString& string, LPCTSTR lpsz)
{
    const int nLength = SafeLength(lpsz);
    CString result;
    result.GetBuffer(string.m_nDataLength + nLength);
    result.AssignCopy(string.m_pchData, string.m_nDataLength);
    result.AppendCopy(lpsz, nLength);
    return result;
}

CString operator+(LPCTSTR lpsz, const CString& string)
{
    const int nLength = SafeLength(lpsz);
    CString result;
    result.GetBuffer(string.m_nDataLength + nLength);
    result.AssignCopy(lpsz, nLength);
    result.AppendCopy(string.m_pchData, string.m_nDataLength);
    return result;
}

void CString::Empty()
{
    // The buffer is kept for reuse; only the length and the first character change.
    m_nDataLength = 0;
    if (m_nAllocLength > 0)
        m_pchData[0] = '\0';
}

TCHAR CString::GetAt(int nIndex) const
{
    ASSERT(nIndex >= 0 && nIndex < m_nDataLength);
    return m_pchData[nIndex];
}

TCHAR CString::operator[](int nIndex) const
{
    return GetAt(nIndex);
}

void CString::SetAt(int nIndex, TCHAR ch)
{
    ASSERT(nIndex >= 0 && nIndex < m_nDataLength);
    // The range is tested again because ASSERT may compile to nothing; an index outside the text
    // then changes nothing. This also keeps writes away from the shared empty text.
    if (nIndex >= 0 && nIndex < m_nDataLength)
        m_pchData[nIndex] = ch;
}

int CString::Compare(LPCTSTR lpsz) const
{
    // The comparison ends at the first NUL, unlike CompareStrings, and null compares as empty
    // text.
    return std::strcmp(m_pchData, lpsz ? lpsz : "");
}

int CString::CompareNoCase(LPCTSTR lpsz) const
{
    return strcasecmp(m_pchData, lpsz ? lpsz : "");
}

int CString::Find(TCHAR ch) const
{
    // The search covers the counted length, so it looks past embedded NULs and does not find the
    // terminator.
    const void* p = std::memchr(m_pchData, ch, static_cast<size_t>(m_nDataLength));
    return p ? static_cast<int>(static_cast<const TCHAR*>(p) - m_pchData) : -1;
}

int CString::Find(LPCTSTR lpszSub) const
{
    // This search ends at the first NUL, and a null or empty lpszSub is found at 0.
    const TCHAR* p = std::strstr(m_pchData, lpszSub ? lpszSub : "");
    return p ? static_cast<int>(p - m_pchData) : -1;
}

int CString::ReverseFind(TCHAR ch) const
{
    for (int i = m_nDataLength - 1; i >= 0; --i) {
        if (m_pchData[i] == ch)
            return i;
    }
    return -1;
}

CString CString::Mid(int nFirst) const
{
    return Mid(nFirst, m_nDataLength - nFirst);
}

CString CString::Mid(int nFirst, int nCount) const
{
    // The start is clamped first, so the room left after it cannot be negative. The count is
    // compared with that difference, not added to the start, so a huge count cannot overflow. With
    // length 5, Mid(3, 10) gives the last two characters and Mid(9, 1) an empty string.
    if (nFirst < 0)
        nFirst = 0;
    if (nFirst > m_nDataLength)
        nFirst = m_nDataLength;
    if (nCount < 0)
        nCount = 0;
    if (nCount > m_nDataLength - nFirst)
        nCount = m_nDataLength - nFirst;
    return CString(m_pchData + nFirst, nCount);
}

CString CString::Left(int nCount) const
{
    return Mid(0, nCount);
}

CString CString::Right(int nCount) const
{
    if (nCount < 0)
        nCount = 0;
    if (nCount > m_nDataLength)
        nCount = m_nDataLength;
    return Mid(m_nDataLength - nCount, nCount);
}

void CString::MakeUpper()
{
    // Conversion goes byte by byte under the C locale, with the same cast to unsigned char that
    // IsSpace needs.
    for (int i = 0; i < m_nDataLength; ++i)
        m_pchData[i] = static_cast<TCHAR>(std::toupper(static_cast<unsigned char>(m_pchData[i])));
}

void CString::MakeLower()
{
    for (int i = 0; i < m_nDataLength; ++i)
        m_pchData[i] = static_cast<TCHAR>(std::tolower(static_cast<unsigned char>(m_pchData[i])));
}

void CString::TrimRight()
{
    int nLength = m_nDataLength;
    while (nLength > 0 && IsSpace(m_pchData[nLength - 1]))
        --nLength;
    // Returning early also avoids writing a terminator into the shared text when the string is
    // empty.
    if (nLength == m_nDataLength)
        return;
    m_nDataLength = nLength;
    m_pchData[nLength] = '\0';
}

void CString::TrimLeft()
{
    int nSkip = 0;
    while (nSkip < m_nDataLength && IsSpace(m_pchData[nSkip]))
        ++nSkip;
    if (nSkip == 0)
        return;
    AssignCopy(m_pchData + nSkip, m_nDataLength - nSkip);
}

void CString::Format(LPCTSTR lpszFormat, ...)
{
    va_list args;
    va_start(args, lpszFormat);
    FormatV(lpszFormat, args);
    va_end(args);
}

void CString::FormatV(LPCTSTR lpszFormat, va_list argList)
{
    // Formatting goes to a scratch buffer first, so the format and the
    // arguments may point into this string's own text.
    TCHAR scratch[1024];
    va_list retry;
    // The first vsnprintf uses argList up, so a second pass needs its own copy, and each way out
    // must end that copy.
    va_copy(retry, argList);
    const int nLength = std::vsnprintf(scratch, sizeof scratch, lpszFormat, argList);
    if (nLength < 0) {
        va_end(retry);
        Empty();
        return;
    }
    // vsnprintf returns the full length even when it cuts the text off: 1023 characters fit with
    // their terminator, 1024 need the second pass.
    if (static_cast<size_t>(nLength) < sizeof scratch) {
        va_end(retry);
        AssignCopy(scratch, nLength);
        return;
    }
    TCHAR* pNew;
    try {
        pNew = NewBuffer(nLength);
    } catch (...) {
        va_end(retry);
        throw;
    }
    std::vsnprintf(pNew, static_cast<size_t>(nLength) + 1, lpszFormat, retry);
    va_end(retry);
    // A large enough buffer is kept and filled; otherwise the string adopts pNew, which vsnprintf
    // has already terminated. The old buffer goes only now, as the arguments may have pointed into
    // it.
    if (nLength <= m_nAllocLength) {
        AssignCopy(pNew, nLength);
        delete[] pNew;
        return;
    }
    ReleaseStorage();
    m_pchData = pNew;
    m_nAllocLength = nLength;
    m_nDataLength = nLength;
}

LPTSTR CString::GetBufferSetLength(int nNewLength)
{
    ASSERT(nNewLength >= 0);
    if (nNewLength < 0)
        nNewLength = 0;
    // The old text is kept, but when the string gets longer, the characters after it are not set
    // here; the caller must fill them.
    Reserve(nNewLength, m_nDataLength);
    // Capacity is still 0 only when length 0 was asked for, so nothing needs to be written.
    if (m_nAllocLength == 0)
        return m_pchData;
    m_nDataLength = nNewLength;
    m_pchData[nNewLength] = '\0';
    return m_pchData;
}

int CString::BufferTextLength() const
{
    // The capacity bounds the search, so a buffer filled to the end without a terminator is not
    // read beyond its text.
    return static_cast<int>(strnlen(m_pchData, static_cast<size_t>(m_nAllocLength)));
}

LPTSTR CString::LockBuffer()
{
    if (m_pchData == g_chNil) {
        AllocExact(0);  // a buffer of its own, not the shared empty text
        m_pchData[0] = '\0';
    }
    // Locks are counted, so each LockBuffer needs its own UnlockBuffer.
    ++m_nLocks;
    return m_pchData;
}

void CString::UnlockBuffer()
{
    ASSERT(m_nLocks > 0);
    if (m_nLocks > 0)
        --m_nLocks;
}

namespace {

// Length-aware order, so embedded NUL characters count.
int CompareStrings(const CString& s1, const CString& s2)
{
    const int n1 = s1.GetLength();
    const int n2 = s2.GetLength();
    const int nCommon = n1 < n2 ? n1 : n2;
    const int nResult = std::memcmp(static_cast<LPCTSTR>(s1), static_cast<LPCTSTR>(s2),
                                    static_cast<size_t>(nCommon));
    // When the common part is equal, the shorter string comes first: "ab" against "abc" compares
    // two characters and returns -1.
    if (nResult != 0)
        return nResult;
    return n1 < n2 ? -1 : (n1 > n2 ? 1 : 0);
}

}  // namespace

bool operator==(const CString& s1, const CString& s2) { return CompareStrings(s1, s2) == 0; }
bool operator==(const CString& s1, LPCTSTR s2) { return s1.Compare(s2) == 0; }
bool operator==(LPCTSTR s1, const CString& s2) { return s2.Compare(s1) == 0; }
bool operator!=(const CString& s1, const CString& s2) { return CompareStrings(s1, s2) != 0; }
bool operator!=(const CString& s1, LPCTSTR s2) { return s1.Compare(s2) != 0; }
bool operator!=(LPCTSTR s1, const CString& s2) { return s2.Compare(s1) != 0; }
bool operator<(const CString& s1, const CString& s2) { return CompareStrings(s1, s2) < 0; }
bool operator<(const CString& s1, LPCTSTR s2) { return s1.Compare(s2) < 0; }
// With the plain pointer on the left the operands are swapped and the relation is mirrored: s1 <
// s2 holds when s2.Compare(s1) is above 0. Overloads taking a pointer stop at the first NUL, while
// those between two CStrings count it.
bool operator<(LPCTSTR s1, const CString& s2) { return s2.Compare(s1) > 0; }
bool operator>(const CString& s1, const CString& s2) { return CompareStrings(s1, s2) > 0; }
bool operator>(const CString& s1, LPCTSTR s2) { return s1.Compare(s2) > 0; }
bool operator>(LPCTSTR s1, const CString& s2) { return s2.Compare(s1) < 0; }
bool operator<=(const CString& s1, const CString& s2) { return CompareStrings(s1, s2) <= 0; }
bool operator<=(const CString& s1, LPCTSTR s2) { return s1.Compare(s2) <= 0; }
bool operator<=(LPCTSTR s1, const CString& s2) { return s2.Compare(s1) >= 0; }
bool operator>=(const CString& s1, const CString& s2) { return CompareStrings(s1, s2) >= 0; }
bool operator>=(const CString& s1, LPCTSTR s2) { return s1.Compare(s2) >= 0; }
bool operator>=(LPCTSTR s1, const CString& s2) { return s2.Compare(s1) <= 0; }
