// Text with value semantics. Each CString owns its own NUL-terminated buffer
// (never shared, never reference-counted) with a capacity; an assignment,
// append or Format whose result fits the capacity writes in place, so the
// buffer keeps its address and no allocation happens. The length is kept
// explicitly, so the text may hold embedded NUL characters.
// Allocation failure throws CMemoryException (AfxThrowMemoryException).
#pragma once

#include <cstdarg>
#include <cstring>

#include "platform/Assert.h"
#include "platform/Types.h"

class CString {
public:
    CString();
    CString(const CString& stringSrc);
    // Takes over the source's buffer, locked or not; the source is left empty.
    CString(CString&& stringSrc) noexcept;
    CString(LPCTSTR lpsz);  // NULL gives an empty string
    CString(LPCTSTR lpch, int nLength);  // nLength characters, NULs included
    CString(TCHAR ch, int nRepeat = 1);
    CString(const unsigned char* psz);
    CString(const unsigned short* lpsz);  // UTF-16, stored as UTF-8
    ~CString();

    const CString& operator=(const CString& stringSrc);
    // Copies in place when the text fits the capacity or the source is
    // locked; otherwise takes the source's buffer. The source is left empty.
    const CString& operator=(CString&& stringSrc);
    const CString& operator=(LPCTSTR lpsz);
    const CString& operator=(TCHAR ch);
    const CString& operator=(const unsigned char* psz);

    const CString& operator+=(const CString& string);
    const CString& operator+=(TCHAR ch);
    const CString& operator+=(LPCTSTR lpsz);

    friend CString operator+(const CString& string1, const CString& string2);
    friend CString operator+(const CString& string, TCHAR ch);
    friend CString operator+(TCHAR ch, const CString& string);
    friend CString operator+(const CString& string, LPCTSTR lpsz);
    friend CString operator+(LPCTSTR lpsz, const CString& string);

    int GetLength() const { return m_nDataLength; }
    BOOL IsEmpty() const { return m_nDataLength == 0; }
    // Length 0; the buffer and its capacity are kept.
    void Empty();

    // Callers keep nIndex within 0..GetLength()-1 (ASSERT).
    TCHAR GetAt(int nIndex) const;
    TCHAR operator[](int nIndex) const;
    void SetAt(int nIndex, TCHAR ch);

    // The text, NUL-terminated; owned by this string and valid until it
    // next changes or dies.
    operator LPCTSTR() const { return m_pchData; }

    // strcmp order against a C string: <0, 0, >0.
    int Compare(LPCTSTR lpsz) const;
    int CompareNoCase(LPCTSTR lpsz) const;

    // Index of the first match, -1 when absent.
    int Find(TCHAR ch) const;
    int Find(LPCTSTR lpszSub) const;
    int ReverseFind(TCHAR ch) const;

    CString Mid(int nFirst) const;
    CString Mid(int nFirst, int nCount) const;
    CString Left(int nCount) const;
    CString Right(int nCount) const;

    void MakeUpper();
    void MakeLower();
    void TrimRight();  // removes trailing white space
    void TrimLeft();   // removes leading white space

    // printf-style, replacing the contents; reuses the buffer when the
    // result fits. Arguments may point into this string's own text.
    void Format(LPCTSTR lpszFormat, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(LPCTSTR lpszFormat, va_list argList);

    // Writable buffer of at least nMinBufLength characters plus the
    // terminator; the text and its terminator are kept. Valid until the
    // string next changes or dies. Call ReleaseBuffer after writing.
    LPTSTR GetBuffer(int nMinBufLength);
    // As GetBuffer(nNewLength), then length nNewLength with a terminator at
    // nNewLength; a shorter old text keeps its own terminator too.
    LPTSTR GetBufferSetLength(int nNewLength);
    // Characters the buffer holds, its terminator not counted; the buffer
    // is GetAllocLength() + 1 characters long.
    int GetAllocLength() const { return m_nAllocLength; }
    // Ends direct writing: the length becomes nNewLength, or with -1 the
    // position of the first NUL within the capacity.
    void ReleaseBuffer(int nNewLength = -1);
    // The string's own buffer (an empty string gets one), kept in place by
    // every later change that fits its capacity and never handed to another
    // string while locked. Locks count; UnlockBuffer drops one.
    LPTSTR LockBuffer();
    void UnlockBuffer();

private:
    void Init();
    void AllocExact(int nCapacity);   // new empty buffer, old one freed
    void Reserve(int nCapacity, int nKeep);  // grow, keeping nKeep chars
    void AssignCopy(LPCTSTR lpch, int nLength);
    void AppendCopy(LPCTSTR lpch, int nLength);
    void ReleaseStorage();
    int BufferTextLength() const;  // position of the first NUL within the capacity

    TCHAR* m_pchData;     // never NULL; a shared empty text when m_nAllocLength is 0
    int m_nDataLength;
    int m_nAllocLength;   // characters that fit, terminator not counted
    int m_nLocks;
};

// Inline: a fetched text is fixed up and copied through these on every row.
// Two strings never share a buffer, so a copy that fits is one memcpy.
inline const CString& CString::operator=(const CString& stringSrc)
{
    const int nLength = stringSrc.m_nDataLength;
    if (this == &stringSrc)
        return *this;
    if (AFX_UNLIKELY(nLength > m_nAllocLength || m_nAllocLength == 0)) {
        AssignCopy(stringSrc.m_pchData, nLength);
        return *this;
    }
    std::memcpy(m_pchData, stringSrc.m_pchData, static_cast<size_t>(nLength));
    m_nDataLength = nLength;
    m_pchData[nLength] = '\0';
    return *this;
}

inline LPTSTR CString::GetBuffer(int nMinBufLength)
{
    ASSERT(nMinBufLength >= 0);
    if (nMinBufLength > m_nAllocLength)
        Reserve(nMinBufLength, m_nDataLength);
    return m_pchData;
}

inline void CString::ReleaseBuffer(int nNewLength)
{
    if (nNewLength == -1)
        nNewLength = BufferTextLength();
    ASSERT(nNewLength >= 0 && nNewLength <= m_nAllocLength);
    if (nNewLength < 0)
        nNewLength = 0;
    if (nNewLength > m_nAllocLength)
        nNewLength = m_nAllocLength;
    m_nDataLength = nNewLength;
    if (m_nAllocLength > 0)
        m_pchData[nNewLength] = '\0';
}

bool operator==(const CString& s1, const CString& s2);
bool operator==(const CString& s1, LPCTSTR s2);
bool operator==(LPCTSTR s1, const CString& s2);
bool operator!=(const CString& s1, const CString& s2);
bool operator!=(const CString& s1, LPCTSTR s2);
bool operator!=(LPCTSTR s1, const CString& s2);
bool operator<(const CString& s1, const CString& s2);
bool operator<(const CString& s1, LPCTSTR s2);
bool operator<(LPCTSTR s1, const CString& s2);
bool operator>(const CString& s1, const CString& s2);
bool operator>(const CString& s1, LPCTSTR s2);
bool operator>(LPCTSTR s1, const CString& s2);
bool operator<=(const CString& s1, const CString& s2);
bool operator<=(const CString& s1, LPCTSTR s2);
bool operator<=(LPCTSTR s1, const CString& s2);
bool operator>=(const CString& s1, const CString& s2);
bool operator>=(const CString& s1, LPCTSTR s2);
bool operator>=(LPCTSTR s1, const CString& s2);
