/*
** Values: the null sentinel and CQueryVar's storage, assignment, text and
** conversions.
*/
#include "rowvane/Value.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include <platform/Exception.h>
#include <platform/GlobalMemory.h>

#include "Shared.h"
#include "rowvane/Row.h"
#include "rowvane/TabbedString.h"

Rowvane::CSQLNull SQL_NULL;

namespace {

const DWORD kMaxHexBytes = 32767;

/*
** The date object that every date conversion of this thread fills and
** returns, kept until the thread ends. Its constructor is constant, so an
** access needs no guard; initial-exec makes it one load, not a call to
** the TLS resolver, on every date a row gives.
*/
thread_local COleDateTime s_sharedDate __attribute__((tls_model("initial-exec")));

COleDateTime& SharedDate()
{
    return s_sharedDate;
}

}  /* namespace */

namespace Rowvane {

/* ---- CSQLNull ---- */

int CSQLNull::operator==(CQueryVar& value)
{
    return value == *this;
}

int CSQLNull::operator!=(CQueryVar& value)
{
    return value != *this;
}

int CSQLNull::operator==(CTabbedString& text)
{
    return text == *this;
}

int CSQLNull::operator!=(CTabbedString& text)
{
    return text != *this;
}

/* ---- CQueryVar ---- */

CQueryVar::CQueryVar()
{
    ConstructObject();
}

/*
** The typed constructors delegate to the default one, so that a throw from
** the assignment still runs the destructor and releases what was made.
*/
CQueryVar::CQueryVar(const char* text) : CQueryVar()
{
    *this = text;
}

CQueryVar::CQueryVar(int value) : CQueryVar()
{
    *this = value;
}

CQueryVar::CQueryVar(long value) : CQueryVar()
{
    *this = value;
}

CQueryVar::CQueryVar(short value) : CQueryVar()
{
    *this = value;
}

CQueryVar::CQueryVar(float value) : CQueryVar()
{
    *this = value;
}

CQueryVar::CQueryVar(double value) : CQueryVar()
{
    *this = value;
}

CQueryVar::CQueryVar(COleDateTime& date) : CQueryVar()
{
    *this = date;
}

CQueryVar::CQueryVar(CLongBinary& data) : CQueryVar()
{
    *this = data;
}

CQueryVar::CQueryVar(const CQueryVar& other) : CQueryVar()
{
    m_nDecimalDigits = other.m_nDecimalDigits;
    m_strDateFormat = other.m_strDateFormat;
    m_strText = other.m_strText;
    *this = other;
}

CQueryVar::CQueryVar(CQueryVar&& other) noexcept
    : m_nDecimalDigits(other.m_nDecimalDigits),
      m_strDateFormat(std::move(other.m_strDateFormat)),
      m_strText(std::move(other.m_strText)),
      m_nStorage(other.m_nStorage),
      m_strPrevDateFormat(std::move(other.m_strPrevDateFormat))
{
    m_dwType = other.m_dwType;
    std::memcpy(&m_dblVal, &other.m_dblVal, sizeof m_dblVal);
    other.m_dwType = DBVT_NULL;
    other.m_nStorage = STORAGE_NONE;
}

/*
** Releases the owned object by its kind, whatever the tag says, then
** leaves the tag null so that the base releases nothing a second time.
*/
CQueryVar::~CQueryVar()
{
    ReleaseStorage();
    m_dwType = DBVT_NULL;
}

void CQueryVar::ConstructObject()
{
    m_nDecimalDigits = 2;
    m_strDateFormat = kDefaultDateFormat;
    m_nStorage = STORAGE_NONE;
}

/* Frees the object that m_nStorage names; afterwards the value owns nothing. */
void CQueryVar::ReleaseStorage()
{
    switch (m_nStorage) {
    case STORAGE_STRING:
        delete m_pstring;
        break;
    case STORAGE_DATE:
        delete m_pdate;
        break;
    case STORAGE_BINARY:
        delete m_pbinary;
        break;
    default:
        break;
    }
    m_nStorage = STORAGE_NONE;
}

/*
** The new object is made before the old one goes, so that a failed
** allocation leaves the value as it was. A tag that does not go with the
** new kind becomes null: the tag never names storage the value lacks.
*/
void CQueryVar::ChangeDataType(int kind)
{
    if (kind == m_nStorage)
        return;
    switch (kind) {
    case STORAGE_STRING: {
        CString* pString = new CString;
        ReleaseStorage();
        m_pstring = pString;
        break;
    }
    case STORAGE_DATE: {
        TIMESTAMP_STRUCT* pDate = new TIMESTAMP_STRUCT;
        ReleaseStorage();
        m_pdate = pDate;
        break;
    }
    case STORAGE_BINARY: {
        CLongBinary* pBinary = new CLongBinary;
        pBinary->m_dwDataLength = 0;
        ReleaseStorage();
        m_pbinary = pBinary;
        break;
    }
    default:
        ReleaseStorage();
        break;
    }
    m_nStorage = static_cast<unsigned char>(kind);
    if (m_dwType != DBVT_NULL && StorageOfTag(m_dwType) != kind)
        m_dwType = DBVT_NULL;
}

/* ---- assignment ---- */

CQueryVar& CQueryVar::operator=(CSQLNull&)
{
    SetNull();
    return *this;
}

CQueryVar& CQueryVar::operator=(const char* text)
{
    ChangeDataType(STORAGE_STRING);
    *m_pstring = text;
    m_dwType = DBVT_STRING;
    return *this;
}

CQueryVar& CQueryVar::operator=(unsigned char value)
{
    ChangeDataType(STORAGE_NONE);
    m_chVal = value;
    m_dwType = DBVT_UCHAR;
    return *this;
}

CQueryVar& CQueryVar::operator=(int value)
{
    ChangeDataType(STORAGE_NONE);
    m_lVal = value;
    m_dwType = DBVT_LONG;
    return *this;
}

/* DBVT_LONG holds 32 bits: a long outside them is refused, not wrapped. */
CQueryVar& CQueryVar::operator=(long value)
{
    if (value < INT32_MIN || value > INT32_MAX)
        throw eTypeMismatch;
    ChangeDataType(STORAGE_NONE);
    m_lVal = static_cast<LONG>(value);
    m_dwType = DBVT_LONG;
    return *this;
}

CQueryVar& CQueryVar::operator=(short value)
{
    ChangeDataType(STORAGE_NONE);
    m_iVal = value;
    m_dwType = DBVT_SHORT;
    return *this;
}

CQueryVar& CQueryVar::operator=(float value)
{
    ChangeDataType(STORAGE_NONE);
    m_fltVal = value;
    m_dwType = DBVT_SINGLE;
    return *this;
}

CQueryVar& CQueryVar::operator=(double value)
{
    ChangeDataType(STORAGE_NONE);
    m_dblVal = value;
    m_dwType = DBVT_DOUBLE;
    return *this;
}

CQueryVar& CQueryVar::operator=(COleDateTime& date)
{
    ChangeDataType(STORAGE_DATE);
    m_pdate->year = static_cast<SQLSMALLINT>(date.GetYear());
    m_pdate->month = static_cast<SQLUSMALLINT>(date.GetMonth());
    m_pdate->day = static_cast<SQLUSMALLINT>(date.GetDay());
    m_pdate->hour = static_cast<SQLUSMALLINT>(date.GetHour());
    m_pdate->minute = static_cast<SQLUSMALLINT>(date.GetMinute());
    m_pdate->second = static_cast<SQLUSMALLINT>(date.GetSecond());
    m_pdate->fraction = 0;
    m_dwType = DBVT_DATE;
    return *this;
}

CQueryVar& CQueryVar::operator=(CLongBinary& data)
{
    CopyBinary(data);
    m_dwType = DBVT_BINARY;
    return *this;
}

CQueryVar& CQueryVar::operator=(const CQueryVar& other)
{
    if (this != &other) {
        m_nDecimalDigits = other.m_nDecimalDigits;
        m_strDateFormat = other.m_strDateFormat;
    }
    switch (other.m_dwType) {
    case DBVT_NULL:
        ChangeDataType(STORAGE_NONE);
        break;
    case DBVT_DATE:
        ChangeDataType(STORAGE_DATE);
        *m_pdate = *other.m_pdate;
        break;
    case DBVT_STRING:
        ChangeDataType(STORAGE_STRING);
        if (this != &other)
            *m_pstring = *other.m_pstring;
        break;
    case DBVT_BINARY:
        CopyBinary(*other.m_pbinary);
        break;
    default:
        ChangeDataType(STORAGE_NONE);
        std::memcpy(&m_dblVal, &other.m_dblVal, sizeof m_dblVal);
        break;
    }
    m_dwType = other.m_dwType;
    return *this;
}

/*
** Copies source's bytes into the owned CLongBinary. A block is made when
** the object has none, resized when the length differs (or the block is
** too small); nothing is copied into a block that was not obtained.
*/
void CQueryVar::CopyBinary(const CLongBinary& source)
{
    const DWORD length = source.m_dwDataLength;
    ChangeDataType(STORAGE_BINARY);
    CLongBinary& owned = *m_pbinary;
    if (owned.m_hData == NULL) {
        HGLOBAL hBlock = GlobalAlloc(GMEM_MOVEABLE, length);
        if (hBlock == NULL)
            FailBinary();
        owned.m_hData = hBlock;
    } else if (owned.m_dwDataLength != length || GlobalSize(owned.m_hData) < length) {
        HGLOBAL hBlock = GlobalReAlloc(owned.m_hData, length, GMEM_MOVEABLE);
        if (hBlock == NULL)
            FailBinary();
        owned.m_hData = hBlock;
    }
    if (length > 0 && source.m_hData != owned.m_hData) {
        void* pFrom = GlobalLock(source.m_hData);
        void* pTo = GlobalLock(owned.m_hData);
        if (pFrom && pTo)
            std::memcpy(pTo, pFrom, length);
        if (pFrom)
            GlobalUnlock(source.m_hData);
        if (pTo)
            GlobalUnlock(owned.m_hData);
    }
    owned.m_dwDataLength = length;
}

/* A block could not be had: the value is left null with its binary object. */
void CQueryVar::FailBinary()
{
    m_dwType = DBVT_NULL;
    AfxThrowMemoryException();
}

/* ---- null ---- */

void CQueryVar::SetNull()
{
    m_dwType = DBVT_NULL;
}

int CQueryVar::operator==(CSQLNull&)
{
    return IsNull();
}

int CQueryVar::operator!=(CSQLNull&)
{
    return IsNull() ? 0 : 1;
}

/* ---- text ---- */

const char* CQueryVar::ToString()
{
    TextInto(m_strText);
    return m_strText;
}

void CQueryVar::TextInto(CString& out)
{
    switch (m_dwType) {
    case DBVT_NULL:
        break;
    case DBVT_BOOL:
        out = m_boolVal ? "1" : "0";
        break;
    case DBVT_UCHAR:
        out.Format("%c", m_chVal);
        break;
    case DBVT_SHORT:
        out.Format("%d", static_cast<int>(m_iVal));
        break;
    case DBVT_LONG:
        out.Format("%ld", static_cast<long>(m_lVal));
        break;
    case DBVT_SINGLE:
        FormatReal(out, m_fltVal, "f");
        break;
    case DBVT_DOUBLE:
        FormatReal(out, m_dblVal, "lf");
        break;
    case DBVT_DATE:
        FormatDate(out);
        break;
    case DBVT_STRING:
        out = *m_pstring;
        break;
    case DBVT_BINARY: {
        const CLongBinary& data = *m_pbinary;
        if (data.m_dwDataLength > kMaxHexBytes)
            throw CQueryVariant::eTooLong;
        if (data.m_dwDataLength == 0) {
            BinaryToHex(out, nullptr, 0);
            break;
        }
        const void* p = GlobalLock(data.m_hData);
        if (p == nullptr)
            break;
        BinaryToHex(out, static_cast<const unsigned char*>(p), static_cast<int>(data.m_dwDataLength));
        GlobalUnlock(data.m_hData);
        break;
    }
    default:
        throw eTypeMismatch;
    }
}

/*
** Formats a real number with m_nDecimalDigits decimals. The pattern is made
** first ("%.2f" or "%.2lf" for 2 digits), then applied.
*/
void CQueryVar::FormatReal(CString& out, double value, const char* conversion)
{
    char pattern[32];
    std::snprintf(pattern, sizeof pattern, "%%.%d%s", static_cast<int>(m_nDecimalDigits),
                  conversion);
    out.Format(pattern, value);
}

/*
** The text of a date value with m_strDateFormat. The shared date is set as
** the date conversion sets it; a valid date is formatted by strftime into
** the text buffer itself, the way the date class formats it, so that the
** buffer is reused. Other dates take the date class's own text.
*/
void CQueryVar::FormatDate(CString& out)
{
    const COleDateTime date = operator COleDateTime&();
    if (date.GetStatus() != COleDateTime::valid || m_strDateFormat.IsEmpty()) {
        out = date.Format(m_strDateFormat);
        return;
    }
    struct tm tmDate;
    std::memset(&tmDate, 0, sizeof tmDate);
    tmDate.tm_year = date.GetYear() - 1900;
    tmDate.tm_mon = date.GetMonth() - 1;
    tmDate.tm_mday = date.GetDay();
    tmDate.tm_hour = date.GetHour();
    tmDate.tm_min = date.GetMinute();
    tmDate.tm_sec = date.GetSecond();
    tmDate.tm_wday = date.GetDayOfWeek() - 1;
    tmDate.tm_yday = date.GetDayOfYear() - 1;
    tmDate.tm_isdst = -1;
    /* strftime gives 0 for a buffer too small and for an empty result alike. */
    const int nPattern = m_strDateFormat.GetLength();
    const int nLimit = 64 * 1024 + 64 * nPattern;
    for (int nSize = 64 + 4 * nPattern; nSize <= nLimit; nSize *= 2) {
        const size_t n = std::strftime(out.GetBuffer(nSize), static_cast<size_t>(nSize) + 1,
                                       m_strDateFormat, &tmDate);
        if (n > 0) {
            out.ReleaseBuffer(static_cast<int>(n));
            return;
        }
    }
    out.ReleaseBuffer(0);
}

/* "0x" then two lower-case hex digits per byte, high half first. */
void CQueryVar::BinaryToHex(CString& out, const unsigned char* data, int length)
{
    static const char kDigits[] = "0123456789abcdef";
    char* p = out.GetBufferSetLength(2 + 2 * length);
    *p++ = '0';
    *p++ = 'x';
    for (int i = 0; i < length; ++i) {
        *p++ = kDigits[data[i] >> 4];
        *p++ = kDigits[data[i] & 0x0F];
    }
    out.ReleaseBuffer(2 + 2 * length);
}

/* ---- numbers ---- */

CQueryVar::operator unsigned char()
{
    switch (m_dwType) {
    case DBVT_BOOL:
        return static_cast<unsigned char>(m_boolVal);
    case DBVT_UCHAR:
        return m_chVal;
    case DBVT_SHORT:
        return static_cast<unsigned char>(m_iVal);
    case DBVT_LONG:
        return static_cast<unsigned char>(m_lVal);
    default:
        throw eTypeMismatch;
    }
}

int CQueryVar::ConvertedInt()
{
    switch (m_dwType) {
    case DBVT_BOOL:
        return m_boolVal;
    case DBVT_UCHAR:
        return m_chVal;
    case DBVT_SHORT:
        return m_iVal;
    case DBVT_LONG:
        return m_lVal;
    default:
        throw eTypeMismatch;
    }
}

short CQueryVar::ConvertedShort()
{
    switch (m_dwType) {
    case DBVT_BOOL:
        return static_cast<short>(m_boolVal);
    case DBVT_UCHAR:
        return m_chVal;
    case DBVT_SHORT:
        return m_iVal;
    default:
        throw eTypeMismatch;
    }
}

CQueryVar::operator float()
{
    switch (m_dwType) {
    case DBVT_BOOL:
        return static_cast<float>(m_boolVal);
    case DBVT_UCHAR:
        return m_chVal;
    case DBVT_SHORT:
        return m_iVal;
    case DBVT_SINGLE:
        return m_fltVal;
    default:
        throw eTypeMismatch;
    }
}

double CQueryVar::ConvertedDouble()
{
    switch (m_dwType) {
    case DBVT_BOOL:
        return m_boolVal;
    case DBVT_UCHAR:
        return m_chVal;
    case DBVT_SHORT:
        return m_iVal;
    case DBVT_LONG:
        return m_lVal;
    case DBVT_SINGLE:
        return m_fltVal;
    case DBVT_DOUBLE:
        return m_dblVal;
    default:
        throw eTypeMismatch;
    }
}

/* ---- date, binary, address ---- */

CQueryVar::operator COleDateTime&()
{
    COleDateTime& date = SharedDate();
    if (m_dwType != DBVT_DATE)
        throw eTypeMismatch;
    const TIMESTAMP_STRUCT& t = *m_pdate;
    date.SetDateTime(t.year, t.month, t.day, t.hour, t.minute, t.second);
    return date;
}

CQueryVar::operator CLongBinary&()
{
    if (m_dwType != DBVT_BINARY)
        throw eTypeMismatch;
    return *m_pbinary;
}

CQueryVar::operator void*()
{
    switch (m_dwType) {
    case DBVT_NULL:
        break;
    case DBVT_DATE:
        return m_pdate;
    case DBVT_STRING:
        return m_pstring;
    case DBVT_BINARY:
        return m_pbinary;
    default:
        return &m_dblVal;
    }
    switch (m_nStorage) {
    case STORAGE_STRING:
        return m_pstring;
    case STORAGE_DATE:
        return m_pdate;
    case STORAGE_BINARY:
        return m_pbinary;
    default:
        return &m_dblVal;
    }
}

/* ---- settings ---- */

short CQueryVar::GetDecimalDigits() const
{
    return m_nDecimalDigits;
}

short CQueryVar::SetDecimalDigits(short digits)
{
    const short previous = m_nDecimalDigits;
    m_nDecimalDigits = digits;
    return previous;
}

const char* CQueryVar::GetDateFormat() const
{
    return m_strDateFormat;
}

/* The pattern is copied first: it may point into one of this value's strings. */
const char* CQueryVar::SetDateFormat(const char* pattern)
{
    const CString next(pattern);
    m_strPrevDateFormat = m_strDateFormat;
    m_strDateFormat = next;
    return m_strPrevDateFormat;
}

}  /* namespace Rowvane */
