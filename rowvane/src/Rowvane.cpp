/*
** The Rowvane library: values, rows, column descriptors, tabbed text and
** the module's start-up and shut-down.
*/
#include "rowvane/Rowvane.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include <platform/Exception.h>
#include <platform/GlobalMemory.h>
#include <platform/Trace.h>

#include "Versions.h"

namespace Rowvane {

const char* const RowvaneVersion = ROWVANE_FILE_VERSION;
const char* const RowvaneProductVersion = ROWVANE_PRODUCT_VERSION;

}  // namespace Rowvane

Rowvane::CSQLNull SQL_NULL;

namespace {

/*
** Module start-up and shut-down: the library's load and unload. Nothing
** else runs at load time.
*/
__attribute__((constructor)) void RowvaneAttach()
{
    TRACE0("ROWVANE.DLL Initializing!\n");
}

__attribute__((destructor)) void RowvaneDetach()
{
    TRACE0("ROWVANE.DLL Terminating!\n");
}

const char kDefaultDateFormat[] = "%d/%m/%Y %H:%M";
const char kNullMarker[] = "<NULL>";
const int kNullMarkerLength = 6;
const int kMaxRowValues = 65535;
const DWORD kMaxHexBytes = 32767;

/*
** The date object that every date conversion fills and returns. Made on
** first use and kept until the library is unloaded.
*/
COleDateTime& SharedDate()
{
    static COleDateTime date;
    return date;
}

bool IsNullMarker(const CString& text)
{
    return text.GetLength() == kNullMarkerLength &&
           std::memcmp(static_cast<const char*>(text), kNullMarker, kNullMarkerLength) == 0;
}

}  // namespace

namespace Rowvane {

/* ---------------------------------------------------------------- CSQLNull */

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

/* --------------------------------------------------------------- CQueryVar */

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

void CQueryVar::ChangeDataType(int kind)
{
    if (kind == m_nStorage)
        return;
    ReleaseStorage();
    switch (kind) {
    case STORAGE_STRING:
        m_pstring = new CString;
        break;
    case STORAGE_DATE:
        m_pdate = new TIMESTAMP_STRUCT;
        break;
    case STORAGE_BINARY:
        m_pbinary = new CLongBinary;
        m_pbinary->m_dwDataLength = 0;
        break;
    default:
        break;
    }
    m_nStorage = static_cast<unsigned char>(kind);
}

/* ------------------------------------------------------------- assignment */

CQueryVar& CQueryVar::operator=(CSQLNull&)
{
    SetNull();
    return *this;
}

CQueryVar& CQueryVar::operator=(const char* text)
{
    m_dwType = DBVT_STRING;
    ChangeDataType(STORAGE_STRING);
    *m_pstring = text;
    return *this;
}

CQueryVar& CQueryVar::operator=(unsigned char value)
{
    m_dwType = DBVT_UCHAR;
    ChangeDataType(STORAGE_NONE);
    m_chVal = value;
    return *this;
}

CQueryVar& CQueryVar::operator=(int value)
{
    m_dwType = DBVT_LONG;
    ChangeDataType(STORAGE_NONE);
    m_lVal = value;
    return *this;
}

CQueryVar& CQueryVar::operator=(long value)
{
    m_dwType = DBVT_LONG;
    ChangeDataType(STORAGE_NONE);
    m_lVal = static_cast<LONG>(value);
    return *this;
}

CQueryVar& CQueryVar::operator=(short value)
{
    m_dwType = DBVT_SHORT;
    ChangeDataType(STORAGE_NONE);
    m_iVal = value;
    return *this;
}

CQueryVar& CQueryVar::operator=(float value)
{
    m_dwType = DBVT_SINGLE;
    ChangeDataType(STORAGE_NONE);
    m_fltVal = value;
    return *this;
}

CQueryVar& CQueryVar::operator=(double value)
{
    m_dwType = DBVT_DOUBLE;
    ChangeDataType(STORAGE_NONE);
    m_dblVal = value;
    return *this;
}

CQueryVar& CQueryVar::operator=(COleDateTime& date)
{
    m_dwType = DBVT_DATE;
    ChangeDataType(STORAGE_DATE);
    m_pdate->year = static_cast<SQLSMALLINT>(date.GetYear());
    m_pdate->month = static_cast<SQLUSMALLINT>(date.GetMonth());
    m_pdate->day = static_cast<SQLUSMALLINT>(date.GetDay());
    m_pdate->hour = static_cast<SQLUSMALLINT>(date.GetHour());
    m_pdate->minute = static_cast<SQLUSMALLINT>(date.GetMinute());
    m_pdate->second = static_cast<SQLUSMALLINT>(date.GetSecond());
    m_pdate->fraction = 0;
    return *this;
}

CQueryVar& CQueryVar::operator=(CLongBinary& data)
{
    m_dwType = DBVT_BINARY;
    CopyBinary(data);
    return *this;
}

CQueryVar& CQueryVar::operator=(const CQueryVar& other)
{
    if (this != &other) {
        m_nDecimalDigits = other.m_nDecimalDigits;
        m_strDateFormat = other.m_strDateFormat;
    }
    m_dwType = other.m_dwType;
    switch (m_dwType) {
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

/* ------------------------------------------------------------------ null */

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

/* ------------------------------------------------------------------ text */

CQueryVar::operator const char*()
{
    return ToString();
}

const char* CQueryVar::ToString()
{
    if (m_dwType == DBVT_STRING)
        m_strText = *m_pstring;  // the common case, without the dispatch
    else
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

/* ------------------------------------------------------------- numbers */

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

/* ------------------------------------------------- date, binary, address */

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

/* ------------------------------------------------------------- settings */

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

/* ----------------------------------------------------------- CQueryVariant */

/*
** Each constructor makes the row's one value with the matching value
** constructor and hands it to the private one.
*/
CQueryVariant::CQueryVariant() : CQueryVariant(CQueryVar())
{
}

CQueryVariant::CQueryVariant(const char* text) : CQueryVariant(CQueryVar(text))
{
}

CQueryVariant::CQueryVariant(int number) : CQueryVariant(CQueryVar(number))
{
}

CQueryVariant::CQueryVariant(long number) : CQueryVariant(CQueryVar(number))
{
}

CQueryVariant::CQueryVariant(short number) : CQueryVariant(CQueryVar(number))
{
}

CQueryVariant::CQueryVariant(float number) : CQueryVariant(CQueryVar(number))
{
}

CQueryVariant::CQueryVariant(double number) : CQueryVariant(CQueryVar(number))
{
}

CQueryVariant::CQueryVariant(COleDateTime& date) : CQueryVariant(CQueryVar(date))
{
}

CQueryVariant::CQueryVariant(CLongBinary& data) : CQueryVariant(CQueryVar(data))
{
}

/* Sets the row's defaults; Add makes a fresh element and assigns first to it. */
CQueryVariant::CQueryVariant(CQueryVar&& first)
{
    ConstructObject();
    m_values.Add(first);
}

CQueryVariant::~CQueryVariant()
{
}

void CQueryVariant::ConstructObject()
{
    m_nDecimalDigits = 2;
    m_strDateFormat = kDefaultDateFormat;
}

void CQueryVariant::SetSize(int n)
{
    if (n < 0 || n > kMaxRowValues)
        throw CQueryVar::eOutOfRange;
    const int nOld = m_values.GetSize();
    m_values.SetSize(n);
    for (int i = nOld; i < n; ++i) {
        m_values[i].SetDecimalDigits(m_nDecimalDigits);
        m_values[i].SetDateFormat(m_strDateFormat);
    }
}

unsigned short CQueryVariant::Columns()
{
    return static_cast<unsigned short>(m_values.GetSize());
}

CQueryVar& CQueryVariant::operator[](int i)
{
    if (i < 0 || i >= kMaxRowValues)
        throw CQueryVar::eOutOfRange;
    if (i >= m_values.GetSize())
        SetSize(i + 1);
    return m_values[i];
}

/* Value 0, or for a row without values a null value that never changes. */
CQueryVar& CQueryVariant::First()
{
    if (m_values.GetSize() > 0)
        return m_values[0];
    static CQueryVar none;
    return none;
}

CQueryVariant::operator CString()
{
    return CString(static_cast<const char*>(First()));
}

CQueryVariant::operator unsigned char()
{
    return First().operator unsigned char();
}

CQueryVariant::operator int()
{
    return First().operator int();
}

CQueryVariant::operator long()
{
    return First().operator long();
}

CQueryVariant::operator short()
{
    return First().operator short();
}

CQueryVariant::operator float()
{
    return First().operator float();
}

CQueryVariant::operator double()
{
    return First().operator double();
}

CQueryVariant::operator COleDateTime&()
{
    return First().operator COleDateTime&();
}

CQueryVariant::operator CLongBinary&()
{
    return First().operator CLongBinary&();
}

CQueryVariant::operator const char*()
{
    return First().operator const char*();
}

CQueryVariant& CQueryVariant::operator=(CStringArray& strings)
{
    const int n = m_values.GetSize();
    strings.SetSize(n);
    for (int i = 0; i < n; ++i)
        strings[i] = static_cast<const char*>(m_values[i]);
    return *this;
}

CQueryVariant& CQueryVariant::operator=(CQueryVariant& src)
{
    if (this != &src) {
        m_nDecimalDigits = src.m_nDecimalDigits;
        m_strDateFormat = src.m_strDateFormat;
    }
    const int n = src.m_values.GetSize();
    SetSize(n);
    for (int i = 0; i < n; ++i)
        m_values[i] = src.m_values[i];
    return *this;
}

short CQueryVariant::SetDecimalDigits(short digits)
{
    const short previous = m_nDecimalDigits;
    m_nDecimalDigits = digits;
    for (int i = 0; i < m_values.GetSize(); ++i)
        m_values[i].SetDecimalDigits(digits);
    return previous;
}

/* The pattern is copied first: it may point into a string of this row. */
const char* CQueryVariant::SetDateFormat(const char* pattern)
{
    const CString next(pattern);
    m_strPrevDateFormat = m_strDateFormat;
    m_strDateFormat = next;
    for (int i = 0; i < m_values.GetSize(); ++i)
        m_values[i].SetDateFormat(next);
    return m_strPrevDateFormat;
}

/* --------------------------------------------------------------- CQueryCol */

CQueryCol::CQueryCol() : m_pValue(nullptr), m_pFieldInfo(nullptr)
{
}

CQueryCol::CQueryCol(CQueryVar& value, CODBCFieldInfo& info)
    : m_pValue(&value), m_pFieldInfo(&info)
{
}

CQueryCol::~CQueryCol()
{
}

CQueryCol& CQueryCol::operator=(const CQueryCol& other)
{
    m_pValue = other.m_pValue;
    m_pFieldInfo = other.m_pFieldInfo;
    return *this;
}

CQueryVar& CQueryCol::Value()
{
    return *m_pValue;
}

const char* CQueryCol::Name() const
{
    return m_pFieldInfo->m_strName;
}

short CQueryCol::SQLType() const
{
    return m_pFieldInfo->m_nSQLType;
}

unsigned long CQueryCol::Type() const
{
    return m_pValue->m_dwType;
}

unsigned long CQueryCol::Precision() const
{
    return m_pFieldInfo->m_nPrecision;
}

short CQueryCol::Scale() const
{
    return m_pFieldInfo->m_nScale;
}

short CQueryCol::IsNullable() const
{
    return m_pFieldInfo->m_nNullability;
}

/* ----------------------------------------------------------- CTabbedString */

CTabbedString::CTabbedString()
{
}

CTabbedString::CTabbedString(const CString& text) : CString(text)
{
}

CTabbedString::CTabbedString(char ch, int repeat) : CString(ch, repeat)
{
}

CTabbedString::CTabbedString(const char* text, int length) : CString(text, length)
{
}

CTabbedString::CTabbedString(const unsigned char* text) : CString(text)
{
}

CTabbedString::CTabbedString(const unsigned short* text) : CString(text)
{
}

CTabbedString::CTabbedString(const char* text) : CString(text)
{
}

CTabbedString::CTabbedString(const CTabbedString& other) : CString(other)
{
}

CTabbedString::~CTabbedString()
{
}

CTabbedString& CTabbedString::operator=(const CTabbedString& other)
{
    CString::operator=(other);
    return *this;
}

/* The row's values are only read: their own text buffers are not touched. */
CTabbedString& CTabbedString::operator=(CQueryVariant& row)
{
    Join(row, row.Columns());
    return *this;
}

void CTabbedString::Join(CQueryVariant& row, unsigned short n)
{
    Empty();
    for (unsigned short i = 0; i < n; ++i) {
        AppendField(row[i]);
        if (i + 1 < n)
            *this += '\t';
    }
}

/*
** Texts go in as they are; other values are formatted with their own
** digits and pattern into one buffer that serves every line, so that the
** values' own text buffers stay as they were and nothing is allocated once
** the buffers have grown.
*/
void CTabbedString::AppendField(CQueryVar& value)
{
    if (value.IsNull()) {
        *this += kNullMarker;
        return;
    }
    if (value.m_dwType == DBVT_STRING) {
        *this += *value.m_pstring;
        return;
    }
    static CString s_strText;
    value.TextInto(s_strText);
    *this += s_strText;
}

CTabbedString CTabbedString::operator[](int n) const
{
    if (n < 0)
        return CTabbedString();
    const char* text = *this;
    const char* end = text + GetLength();
    const char* start = text;
    for (int k = 0; k < n; ++k) {
        const void* tab = std::memchr(start, '\t', static_cast<size_t>(end - start));
        if (tab == nullptr)
            throw CQueryVariant::eOutOfRange;
        start = static_cast<const char*>(tab) + 1;
    }
    const void* tab = std::memchr(start, '\t', static_cast<size_t>(end - start));
    const char* stop = tab ? static_cast<const char*>(tab) : end;
    return CTabbedString(start, static_cast<int>(stop - start));
}

int CTabbedString::IsNull(int n) const
{
    if (n < 0)
        return 0;
    return IsNullMarker((*this)[n]) ? 1 : 0;
}

int CTabbedString::operator==(CSQLNull&) const
{
    return IsNullMarker(*this) ? 1 : 0;
}

int CTabbedString::operator!=(CSQLNull&) const
{
    return IsNullMarker(*this) ? 0 : 1;
}

/* ---- the dynamic recordset ---- */

namespace {

/*
** Set while BindFields reports one value's null state to the base, whose
** own exchange re-enters BindFields.
*/
BOOL s_bInSetFieldNull = FALSE;

class CInSetFieldNull {
public:
    CInSetFieldNull() { s_bInSetFieldNull = TRUE; }
    ~CInSetFieldNull() { s_bInSetFieldNull = FALSE; }
};

const char kTypeLetters[] = "LFDIYCBTX";

/* The exchange routine that serves a value. */
enum Routine { rNone, rBool, rByte, rInt, rLong, rSingle, rDouble, rDate, rText, rBinary };

struct ColumnExchange {
    Routine routine;
    DWORD dwType;  /* the value type the column shows */
};

DWORD TagOfLetter(char letter)
{
    switch (letter) {
    case 'B': return DBVT_BOOL;
    case 'Y': return DBVT_UCHAR;
    case 'I': return DBVT_SHORT;
    case 'L': return DBVT_LONG;
    case 'F': return DBVT_SINGLE;
    case 'D': return DBVT_DOUBLE;
    case 'T': return DBVT_DATE;
    case 'C': return DBVT_STRING;
    default: return DBVT_BINARY;  /* 'X' */
    }
}

int StorageOfTag(DWORD dwType)
{
    switch (dwType) {
    case DBVT_DATE: return CQueryVar::STORAGE_DATE;
    case DBVT_STRING: return CQueryVar::STORAGE_STRING;
    case DBVT_BINARY: return CQueryVar::STORAGE_BINARY;
    default: return CQueryVar::STORAGE_NONE;
    }
}

Routine RoutineOfTag(DWORD dwType)
{
    switch (dwType) {
    case DBVT_NULL:
    case DBVT_BOOL: return rBool;
    case DBVT_UCHAR: return rByte;
    case DBVT_SHORT: return rInt;
    case DBVT_LONG: return rLong;
    case DBVT_SINGLE: return rSingle;
    case DBVT_DOUBLE: return rDouble;
    case DBVT_DATE: return rDate;
    case DBVT_STRING: return rText;
    case DBVT_BINARY: return rBinary;
    default: return rNone;
    }
}

/*
** How a result column of an SQL type is exchanged. Exact numbers, large
** integers, wide and unknown types travel as text.
*/
ColumnExchange ColumnOfType(SWORD nSQLType)
{
    switch (nSQLType) {
    case SQL_BIT: return {rBool, DBVT_BOOL};
    case SQL_TINYINT: return {rByte, DBVT_SHORT};
    case SQL_LONGVARBINARY:
    case SQL_VARBINARY:
    case SQL_BINARY: return {rBinary, DBVT_BINARY};
    case SQL_INTEGER: return {rLong, DBVT_LONG};
    case SQL_SMALLINT: return {rInt, DBVT_SHORT};
    case SQL_FLOAT:
    case SQL_DOUBLE: return {rDouble, DBVT_DOUBLE};
    case SQL_REAL: return {rSingle, DBVT_SINGLE};
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP: return {rDate, DBVT_DATE};
    default: return {rText, DBVT_STRING};
    }
}

/*
** A column's exchange packed in one word, read once per open: the routine,
** the value type and the storage kind.
*/
DWORD PackKind(SWORD nSQLType)
{
    const ColumnExchange column = ColumnOfType(nSQLType);
    return static_cast<DWORD>(column.routine) | (column.dwType << 8) |
           (static_cast<DWORD>(StorageOfTag(column.dwType)) << 16);
}

ColumnExchange KindExchange(DWORD dwKind)
{
    return {static_cast<Routine>(dwKind & 0xFF), (dwKind >> 8) & 0xFF};
}

int KindStorage(DWORD dwKind)
{
    return static_cast<int>(dwKind >> 16);
}

/* Routines whose fix-up of a fetched column is only its null state: rInt to rDate. */
bool FixedSize(Routine routine)
{
    return routine >= rInt && routine <= rDate;
}

/* What the routine's fix-up stores in a variable whose column came back NULL. */
void StoreNullValue(CQueryVar& var, Routine routine)
{
    switch (routine) {
    case rInt: var.m_lVal = AFX_RFX_INT_PSEUDO_NULL; break;
    case rLong: var.m_lVal = AFX_RFX_LONG_PSEUDO_NULL; break;
    case rSingle: var.m_fltVal = AFX_RFX_SINGLE_PSEUDO_NULL; break;
    case rDouble: var.m_dblVal = AFX_RFX_DOUBLE_PSEUDO_NULL; break;
    case rDate: *var.m_pdate = TIMESTAMP_STRUCT(); break;
    default: break;
    }
}

/*
** The address the platform binds for the value's storage of that kind: a
** text's buffer, else the storage itself.
*/
const void* BoundAddress(const CQueryVar& var, int nStorage)
{
    switch (nStorage) {
    case CQueryVar::STORAGE_STRING: return static_cast<LPCTSTR>(*var.m_pstring);
    case CQueryVar::STORAGE_DATE: return var.m_pdate;
    case CQueryVar::STORAGE_BINARY: return var.m_pbinary;
    default: return &var.m_dblVal;
    }
}

/* The value's type after an exchange with no edit pending: its column's, or null. */
void GiveFetchedType(const CRecordset& rs, CQueryVar& var, const ColumnExchange& column, int nIndex)
{
    var.m_dwType = column.dwType;
    if (column.routine == rByte)
        var.m_iVal = var.m_chVal;
    if (rs.IsFieldStatusNull(static_cast<DWORD>(nIndex)))
        var.m_dwType = DBVT_NULL;
}

void Exchange(CFieldExchange* pFX, const char* szName, CQueryVar& var, Routine routine)
{
    switch (routine) {
    case rBool: RFX_Bool(pFX, szName, var.m_boolVal); break;
    case rByte: RFX_Byte(pFX, szName, var.m_chVal); break;
    case rInt: RFX_Int(pFX, szName, var.m_lVal); break;
    case rLong: RFX_Long(pFX, szName, var.m_lVal); break;
    case rSingle: RFX_Single(pFX, szName, var.m_fltVal); break;
    case rDouble: RFX_Double(pFX, szName, var.m_dblVal); break;
    case rDate: RFX_Date(pFX, szName, *var.m_pdate); break;
    case rText: CTamsel::RFX_Text(pFX, szName, *var.m_pstring, 255, SQL_VARCHAR, 0); break;
    case rBinary: RFX_LongBinary(pFX, szName, *var.m_pbinary); break;
    case rNone: break;
    }
}

bool IsNumber(DWORD dwType)
{
    return dwType >= DBVT_BOOL && dwType <= DBVT_DOUBLE;
}

/*
** A floating value as the integer T, truncated as a C++ conversion does;
** a value T cannot hold (or NaN) is refused rather than left undefined.
*/
template <class T>
T FloatToInteger(double d)
{
    const double lo = static_cast<double>(std::numeric_limits<T>::min()) - 1.0;
    const double hi = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
    if (!(d > lo && d < hi))
        throw CQueryVar::eTypeMismatch;
    return static_cast<T>(d);
}

template <class T>
T FloatTo(double d)
{
    if constexpr (std::is_same_v<T, bool>) {
        return d != 0;
    } else if constexpr (std::is_integral_v<T>) {
        return FloatToInteger<T>(d);
    } else if constexpr (std::is_same_v<T, float>) {
        if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
            throw CQueryVar::eTypeMismatch;
        return static_cast<float>(d);
    } else {
        return d;
    }
}

/* The scalar held by var as T, converted by value. */
template <class T>
T ScalarAs(const CQueryVar& var)
{
    switch (var.m_dwType) {
    case DBVT_BOOL: return static_cast<T>(var.m_boolVal != 0);
    case DBVT_UCHAR: return static_cast<T>(var.m_chVal);
    case DBVT_SHORT: return static_cast<T>(var.m_iVal);
    case DBVT_LONG: return static_cast<T>(var.m_lVal);
    case DBVT_SINGLE: return FloatTo<T>(var.m_fltVal);
    default: return FloatTo<T>(var.m_dblVal);
    }
}

/* Converts a number held by var to the number type dwType, in place. */
void ConvertNumber(CQueryVar& var, DWORD dwType)
{
    switch (dwType) {
    case DBVT_BOOL: var.m_boolVal = ScalarAs<bool>(var) ? TRUE : FALSE; break;
    case DBVT_UCHAR: var.m_chVal = ScalarAs<unsigned char>(var); break;
    case DBVT_SHORT: var.m_iVal = ScalarAs<short>(var); break;
    case DBVT_LONG: var.m_lVal = ScalarAs<LONG>(var); break;
    case DBVT_SINGLE: var.m_fltVal = ScalarAs<float>(var); break;
    default: var.m_dblVal = ScalarAs<double>(var); break;
    }
    var.m_dwType = dwType;
}

}  /* namespace */

/*
** A value about to be exchanged as dwType: a number of another number type
** is converted by value, any value bound for text becomes its text form,
** every other change of kind is refused. Null values stay as they are.
*/
static void ConformValue(CQueryVar& var, DWORD dwType)
{
    if (var.IsNull() || var.m_dwType == dwType)
        return;
    if (dwType == DBVT_STRING) {
        var = static_cast<const char*>(var);
        return;
    }
    if (!IsNumber(dwType) || !IsNumber(var.m_dwType))
        throw CQueryVar::eTypeMismatch;
    ConvertNumber(var, dwType);
}

IMPLEMENT_DYNAMIC(CRowvane, CRecordset2)

CRowvane::CRowvane(CDatabase* pDatabase)
    : CRecordset2(pDatabase),
      m_ParamTypes(),
      m_nEditState(0),
      m_nSavedOpenType(CRecordset::forwardOnly),
      m_dwSavedOptions(CRecordset::readOnly),
      m_pDescribedValues(nullptr),
      m_Sinks(10),
      m_nNotifyDepth(0),
      m_bSinksRemoved(FALSE)
{
    m_nParams = 0;
    m_nFields = 0;
}

CRowvane::CRowvane(CDatabase* pDatabase, const char* lpszSQL) : CRowvane(pDatabase)
{
    Open(CRecordset::forwardOnly, lpszSQL,
         CRecordset::readOnly | CRecordset::noDirtyFieldCheck | CRecordset::executeDirect);
}

CRowvane::~CRowvane()
{
    Close();
}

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

/* ---- opening and closing ------------------------------------------------ */

BOOL CRowvane::Open(UINT nOpenType, LPCTSTR lpszSQL, DWORD dwOptions)
{
    m_nSavedOpenType = nOpenType;
    m_strSavedSQL = lpszSQL ? lpszSQL : "";
    m_dwSavedOptions = dwOptions;
    m_strQuery = m_strSavedSQL;
    if (m_strQuery.IsEmpty())
        m_strQuery = GetDefaultSQL();

    CString strSQL;
    const std::string types = ScanMarkers(m_strQuery, strSQL);
    if (types.size() > MAX_PARAMS)
        ThrowTooManyMarkers(types.size());
    for (size_t i = 0; i < types.size(); ++i) {
        if (types[i])
            ConformValue(m_Params[static_cast<int>(i)], TagOfLetter(types[i]));
    }

    /* A failed open leaves these behind; the base closes what it opened. */
    m_nFields = 0;
    m_Columns.RemoveAll();
    m_pDescribedValues = nullptr;
    m_ColumnKinds.RemoveAll();
    std::memcpy(m_ParamTypes, types.data(), types.size());
    m_nParams = static_cast<UINT>(types.size());
    m_Params.SetSize(static_cast<int>(m_nParams));

    FreezeAllEvents(TRUE);
    BOOL bResult;
    try {
        bResult = CRecordset::Open(nOpenType, strSQL, dwOptions);
    } catch (...) {
        FreezeAllEvents(FALSE);
        throw;
    }
    FreezeAllEvents(FALSE);

    // The first fetch described the columns; a statement without them gets none.
    KeepColumnsDescribed();
    NotifySink(NOTIFY_OPEN, 0);
    if (!IsEOF())
        NotifySink(NOTIFY_MOVE, 0);
    return bResult;
}

void CRowvane::Close()
{
    NotifySink(NOTIFY_CLOSE, 0);
    CRecordset::Close();
    m_nFields = 0;
    m_nParams = 0;
    m_Columns.RemoveAll();
    m_pDescribedValues = nullptr;
    m_ColumnKinds.RemoveAll();
    ClearEventSinkList();
}

BOOL CRowvane::ReOpen(CDatabase* pDatabase)
{
    if (IsOpen())
        Close();
    m_pDatabase = pDatabase;
    const CString strSQL(m_strSavedSQL);
    return Open(m_nSavedOpenType, strSQL, m_dwSavedOptions);
}

BOOL CRowvane::Requery()
{
    if (m_Params.Columns() != m_nParams)
        m_Params.SetSize(static_cast<int>(m_nParams));
    ConformParams();
    EndPendingEdit();
    KeepFieldBindings();
    const BOOL bResult = CRecordset::Requery();
    NotifySink(NOTIFY_REQUERY, 0);
    return bResult;
}

/* ---- exchange ------------------------------------------------------------- */

void CRowvane::PreBindFields()
{
    if (m_nFields == 0) {
        m_nFields = static_cast<UINT>(GetODBCFieldCount());
        const int nFields = static_cast<int>(m_nFields);
        m_FieldInfos.SetSize(nFields);
        for (int i = 0; i < nFields; ++i)
            GetODBCFieldInfo(static_cast<short>(i), m_FieldInfos[i]);
        m_Fields.SetSize(nFields);
        m_ColumnKinds.SetSize(nFields);
        for (int i = 0; i < nFields; ++i)
            m_ColumnKinds[i] = PackKind(m_FieldInfos[i].m_nSQLType);
    }
    AllocStatusArrays();
}

void CRowvane::DoFieldExchange(CFieldExchange* pFX)
{
    if (m_nParams != 0)
        BindParams(pFX);
    if (pFX->m_nOperation == CFieldExchange::Fixup && m_nEditState == 0)
        FixupFields(pFX);
    else
        BindFields(pFX);
}

void CRowvane::BindParams(CFieldExchange* pFX)
{
    ASSERT(m_Params.Columns() == m_nParams);
    const int nParams = static_cast<int>(m_nParams);
    for (int i = 0; i < nParams; ++i) {
        if (m_ParamTypes[i])
            BindTypedParam(pFX, i);
        else
            BindUntypedParam(pFX, i);
    }
}

/*
** A null one is exchanged through its scalar storage, which overlaps the
** pointer of retained storage: that storage is let go first.
*/
void CRowvane::BindUntypedParam(CFieldExchange* pFX, int nIndex)
{
    CQueryVar& var = m_Params[nIndex];
    const Routine routine = RoutineOfTag(var.m_dwType);
    if (routine == rNone)
        return;
    if (var.IsNull())
        var.ChangeDataType(CQueryVar::STORAGE_NONE);
    pFX->SetFieldType(CFieldExchange::inputParam);
    SetParamNull(nIndex, var.IsNull());
    Exchange(pFX, "", var, routine);
}

/*
** A typed parameter is sent as its letter's type. A null one goes with what
** its storage holds (0, an empty text, empty data), a null date as NULL;
** the fix-up after execution makes it null when the statement returns NULL.
*/
void CRowvane::BindTypedParam(CFieldExchange* pFX, int nIndex)
{
    CQueryVar& var = m_Params[nIndex];
    const DWORD dwType = TagOfLetter(m_ParamTypes[nIndex]);
    const BOOL bWasNull = var.IsNull();
    ConformValue(var, dwType);
    const int nOldStorage = var.m_nStorage;
    var.m_dwType = dwType;
    var.ChangeDataType(StorageOfTag(dwType));
    if (nOldStorage != var.m_nStorage && var.m_nStorage == CQueryVar::STORAGE_NONE)
        var.m_dblVal = 0;
    if (dwType == DBVT_SHORT)
        var.m_lVal = var.m_iVal;

    pFX->SetFieldType(CFieldExchange::inoutParam);
    const UINT nOperation = pFX->m_nOperation;
    if (nOperation == CFieldExchange::BindParam)
        SetParamNull(nIndex, bWasNull && dwType == DBVT_DATE);
    Exchange(pFX, "", var, RoutineOfTag(dwType));
    if (nOperation == CFieldExchange::Fixup ? IsParamStatusNull(nIndex) : bWasNull)
        var.SetNull();
}

/* The field row, grown to one value per bound column if it is shorter. */
CQueryVar* CRowvane::BoundValues()
{
    const int nFields = static_cast<int>(m_nFields);
    if (m_Fields.m_values.GetSize() < nFields)
        m_Fields.SetSize(nFields);
    return m_Fields.m_values.GetData();
}

void CRowvane::BindFields(CFieldExchange* pFX)
{
    const int nFields = static_cast<int>(m_nFields);
    CQueryVar* pValues = BoundValues();
    const CODBCFieldInfo* pInfos = m_FieldInfos.GetData();
    const DWORD* pKinds = m_ColumnKinds.GetData();
    const bool bEditing = m_nEditState != 0;
    for (int i = 0; i < nFields; ++i) {
        CQueryVar& var = pValues[i];
        const ColumnExchange column = KindExchange(pKinds[i]);
        if (bEditing)
            ConformValue(var, column.dwType);
        const int nStorage = KindStorage(pKinds[i]);
        if (var.m_nStorage != nStorage)
            var.ChangeDataType(nStorage);
        if (bEditing && !s_bInSetFieldNull) {
            CInSetFieldNull guard;
            SetFieldNull(static_cast<void*>(var), var.IsNull());
        }
        pFX->SetFieldType(CFieldExchange::outputColumn);
        if (column.routine == rInt && var.m_dwType == DBVT_SHORT)
            var.m_lVal = var.m_iVal;
        Exchange(pFX, pInfos[i].m_strName, var, column.routine);
        if (!bEditing)
            GiveFetchedType(*this, var, column, i);
    }
}

/*
** The fix-up after a fetch, run once per row: numbers, reals and dates are
** settled in line as their exchange routines would settle them, and so are
** texts that came back whole; other texts, booleans, bytes and binary data
** go through their routines. Then each value takes its column's type, or
** null.
*/
void CRowvane::FixupFields(CFieldExchange* pFX)
{
    const int nFields = static_cast<int>(m_nFields);
    CQueryVar* pValues = m_Fields.m_values.GetData();
    const DWORD* pKinds = m_ColumnKinds.GetData();
    ASSERT(m_Fields.m_values.GetSize() >= nFields);
    pFX->SetFieldType(CFieldExchange::outputColumn);
    for (int i = 0; i < nFields; ++i) {
        CQueryVar& var = pValues[i];
        const ColumnExchange column = KindExchange(pKinds[i]);
        // KeepFieldBindings gave every value its column's storage before the fetch.
        ASSERT(var.m_nStorage == KindStorage(pKinds[i]));
        BOOL bNull;
        if (FixedSize(column.routine)) {
            bNull = AfxFixupColumn(this, static_cast<DWORD>(i));
            if (AFX_UNLIKELY(bNull))
                StoreNullValue(var, column.routine);
        } else if (AFX_LIKELY(column.routine == rText &&
                              CTamsel::FixupWholeText(this, static_cast<DWORD>(i), *var.m_pstring))) {
            bNull = FALSE;
        } else {
            bNull = FixupByRoutine(pFX, i, var, column.routine);
        }
        var.m_dwType = bNull ? DBVT_NULL : column.dwType;
    }
    pFX->m_nFields = static_cast<UINT>(nFields);
}

/* A column the fix-up does not settle in line goes through its routine; TRUE when NULL. */
__attribute__((noinline)) BOOL CRowvane::FixupByRoutine(CFieldExchange* pFX, int nIndex, CQueryVar& var,
                                                       int routine)
{
    pFX->m_nFields = static_cast<UINT>(nIndex);  // the routine numbers its column nIndex + 1
    Exchange(pFX, m_FieldInfos[nIndex].m_strName, var, static_cast<Routine>(routine));
    if (routine == rByte)
        var.m_iVal = var.m_chVal;
    return IsFieldStatusNull(static_cast<DWORD>(nIndex));
}

/* ---- navigation and editing ------------------------------------------------- */

void CRowvane::Move(long nRows, WORD wFetchType)
{
    EndPendingEdit();
    KeepFieldBindings();
    try {
        // The platform refuses to fetch from a statement without result
        // columns (invalid cursor state); that is taken as the end without
        // the cost of the exception, which a re-executed statement would
        // otherwise pay on every Requery.
        if (IsOpen() && GetODBCFieldCount() == 0) {
            ReachEnd();
            return;
        }
        CRecordset::Move(nRows, wFetchType);
    } catch (CDBException* e) {
        if (std::strncmp(e->m_strStateNativeOrigin, "State:24000", 11) != 0)
            throw;
        e->Delete();
        ReachEnd();
        return;
    }
    NotifySink(NOTIFY_MOVE, 0);
}

void CRowvane::AddNew()
{
    KeepFieldBindings();
    m_nEditState = 1;
    CRecordset::AddNew();
    for (int i = 0; i < m_Fields.Columns(); ++i)
        m_Fields[i].SetNull();
    NotifySink(NOTIFY_ADDNEW, 0);
}

void CRowvane::Edit()
{
    KeepFieldBindings();
    m_nEditState = 2;
    CRecordset::Edit();
    NotifySink(NOTIFY_EDIT, 0);
}

BOOL CRowvane::Update()
{
    ConformFields();
    KeepFieldBindings();
    const BOOL bResult = CRecordset::Update();
    m_nEditState = 0;
    SetFetchedTypes();
    NotifySink(NOTIFY_UPDATE, 0);
    return bResult;
}

void CRowvane::Delete()
{
    KeepFieldBindings();
    CRecordset::Delete();
    NotifySink(NOTIFY_DELETE, 0);
}

void CRowvane::CancelUpdate()
{
    DiscardMismatchedFields();
    KeepFieldBindings();
    CRecordset::CancelUpdate();
    m_nEditState = 0;
    SetFetchedTypes();
    NotifySink(NOTIFY_CANCELUPDATE, 0);
}

/* ---- value access ----------------------------------------------------------- */

/* An open recordset's values are bound: its row does not grow. */
CQueryVar& CRowvane::FieldPastEnd(int nIndex)
{
    if (IsOpen())
        throw CQueryVar::eOutOfRange;
    return m_Fields[nIndex];
}

CQueryVar& CRowvane::Field(const char* lpszName)
{
    const int nColumns = std::min<int>(GetODBCFieldCount(), m_FieldInfos.GetSize());
    for (int i = 0; i < nColumns; ++i) {
        if (std::strcmp(m_FieldInfos[i].m_strName, lpszName) == 0)
            return m_Fields[i];
    }
    throw CQueryVar::eOutOfRange;
}

CQueryVar& CRowvane::Param(int nIndex)
{
    if (IsOpen() && (nIndex < 0 || nIndex >= m_Params.Columns()))
        throw CQueryVar::eOutOfRange;
    return m_Params[nIndex];
}

CQueryCol& CRowvane::Column(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_Columns.GetSize())
        throw CQueryVar::eOutOfRange;
    return m_Columns[nIndex];
}

CQueryCol& CRowvane::Column(const char* lpszName)
{
    for (int i = 0; i < m_Columns.GetSize(); ++i) {
        if (std::strcmp(m_Columns[i].Name(), lpszName) == 0)
            return m_Columns[i];
    }
    throw CQueryVar::eOutOfRange;
}

CRowvane::operator CStringArray&()
{
    const int nFields = m_Fields.Columns();
    m_RowTexts.SetSize(nFields);
    for (int i = 0; i < nFields; ++i) {
        CQueryVar& var = m_Fields[i];
        m_RowTexts[i] = var.IsNull() ? kNullMarker : static_cast<const char*>(var);
    }
    return m_RowTexts;
}

CQueryVariant& CRowvane::operator=(CQueryVariant& row)
{
    row = m_Fields;
    return row;
}

short CRowvane::SetDecimalDigits(short nDigits)
{
    const short nPrevious = m_Fields.SetDecimalDigits(nDigits);
    NotifySink(NOTIFY_FORMATCHANGED, 0xFF);
    return nPrevious;
}

const char* CRowvane::SetDateFormat(const char* lpszFormat)
{
    const char* lpszPrevious = m_Fields.SetDateFormat(lpszFormat);
    NotifySink(NOTIFY_FORMATCHANGED, 0xFE);
    return lpszPrevious;
}

/* ---- sinks -------------------------------------------------------------------- */

POSITION CRowvane::Advise(IRowvaneEventSink* pSink)
{
    std::unique_ptr<SINKENTRY> pEntry;
    try {
        pEntry.reset(new SINKENTRY{pSink, 0});
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    }
    const POSITION pos = m_Sinks.AddTail(pEntry.get());
    pEntry.release();
    return pos;
}

void CRowvane::Unadvise(POSITION pos)
{
    if (m_nNotifyDepth > 0) {
        m_Sinks.GetAt(pos)->pSink = NULL;
        m_bSinksRemoved = TRUE;
        return;
    }
    delete m_Sinks.GetAt(pos);
    m_Sinks.RemoveAt(pos);
}

void CRowvane::FreezeEvents(POSITION pos, int nFreeze)
{
    m_Sinks.GetAt(pos)->nFreeze = nFreeze;
}

void CRowvane::FreezeAllEvents(int nFreeze)
{
    for (POSITION pos = m_Sinks.GetHeadPosition(); pos;) {
        SINKENTRY* pEntry = m_Sinks.GetNext(pos);
        pEntry->nFreeze += nFreeze ? 1 : -1;
    }
}

void CRowvane::ClearEventSinkList()
{
    if (m_nNotifyDepth > 0) {
        for (POSITION pos = m_Sinks.GetHeadPosition(); pos;)
            m_Sinks.GetNext(pos)->pSink = NULL;
        m_bSinksRemoved = TRUE;
        return;
    }
    for (POSITION pos = m_Sinks.GetHeadPosition(); pos;)
        delete m_Sinks.GetNext(pos);
    m_Sinks.RemoveAll();
}

namespace {

long Deliver(IRowvaneEventSink* pSink, int nNotification, POSITION pos, long lArg)
{
    switch (nNotification) {
    case CRowvane::NOTIFY_OPEN: return pSink->RSNotifyOpen(pos);
    case CRowvane::NOTIFY_CLOSE: return pSink->RSNotifyClose(pos);
    case CRowvane::NOTIFY_MOVE: return pSink->RSNotifyMove(pos);
    case CRowvane::NOTIFY_ADDNEW: return pSink->RSNotifyAddNew(pos);
    case CRowvane::NOTIFY_EDIT: return pSink->RSNotifyEdit(pos);
    case CRowvane::NOTIFY_UPDATE: return pSink->RSNotifyUpdate(pos);
    case CRowvane::NOTIFY_DELETE: return pSink->RSNotifyDelete(pos);
    case CRowvane::NOTIFY_CANCELUPDATE: return pSink->RSNotifyCancelUpdate(pos);
    case CRowvane::NOTIFY_REQUERY: return pSink->RSNotifyRequery(pos);
    case CRowvane::NOTIFY_FORMATCHANGED:
        return pSink->RSNotifyFormatChanged(pos, static_cast<unsigned char>(lArg & 0xFF));
    default: return 0;
    }
}

}  /* namespace */

/*
** Entries removed while a walk runs are only emptied (pSink NULL); the
** outermost walk frees them when it ends, so no walk holds a freed position.
*/
class CRowvane::CNotifyWalk {
public:
    explicit CNotifyWalk(CRowvane& rs) : m_rs(rs) { ++m_rs.m_nNotifyDepth; }
    ~CNotifyWalk()
    {
        if (--m_rs.m_nNotifyDepth == 0 && m_rs.m_bSinksRemoved)
            m_rs.PurgeRemovedSinks();
    }

private:
    CRowvane& m_rs;
};

void CRowvane::NotifySink(ENOTIFICATION nNotification, long lArg)
{
    if (nNotification < NOTIFY_OPEN || nNotification > NOTIFY_FORMATCHANGED || m_Sinks.IsEmpty())
        return;
    WalkSinks(nNotification, lArg);
}

/* Apart from NotifySink, so that a recordset without sinks pays one test per notification. */
__attribute__((noinline)) void CRowvane::WalkSinks(ENOTIFICATION nNotification, long lArg)
{
    CNotifyWalk walk(*this);
    for (POSITION pos = m_Sinks.GetHeadPosition(); pos;) {
        const POSITION posEntry = pos;
        SINKENTRY* pEntry = m_Sinks.GetNext(pos);
        if (pEntry->nFreeze != 0 || pEntry->pSink == NULL)
            continue;
        if (Deliver(pEntry->pSink, nNotification, posEntry, lArg) != 0)
            break;
    }
}

void CRowvane::PurgeRemovedSinks()
{
    m_bSinksRemoved = FALSE;
    for (POSITION pos = m_Sinks.GetHeadPosition(); pos;) {
        const POSITION posEntry = pos;
        SINKENTRY* pEntry = m_Sinks.GetNext(pos);
        if (pEntry->pSink == NULL) {
            delete pEntry;
            m_Sinks.RemoveAt(posEntry);
        }
    }
}

/* ---- helpers ------------------------------------------------------------------ */

void CRowvane::ThrowTooManyMarkers(size_t nMarkers)
{
    CString strMessage;
    strMessage.Format("The SQL text has %zu parameter markers; a recordset takes at most %d.", nMarkers,
                      static_cast<int>(MAX_PARAMS));
    AfxThrowDBStateException("54000", strMessage);
}

void CRowvane::ConformParams()
{
    const int nParams = static_cast<int>(m_nParams);
    for (int i = 0; i < nParams; ++i) {
        if (m_ParamTypes[i])
            ConformValue(m_Params[i], TagOfLetter(m_ParamTypes[i]));
    }
}

void CRowvane::ConformFields()
{
    const int nFields = std::min<int>(static_cast<int>(m_nFields), m_FieldInfos.GetSize());
    for (int i = 0; i < nFields; ++i)
        ConformValue(m_Fields[i], ColumnOfType(m_FieldInfos[i].m_nSQLType).dwType);
}

/* The fetched type of column nIndex, as the exchange gives it. */
void CRowvane::SetFetchedType(int nIndex)
{
    GiveFetchedType(*this, m_Fields[nIndex], ColumnOfType(m_FieldInfos[nIndex].m_nSQLType), nIndex);
}

void CRowvane::SetFetchedTypes()
{
    const int nFields = std::min<int>(static_cast<int>(m_nFields), m_FieldInfos.GetSize());
    for (int i = 0; i < nFields; ++i)
        SetFetchedType(i);
}

/* An edit being cancelled drops values the caller gave another type. */
void CRowvane::DiscardMismatchedFields()
{
    const int nFields = std::min<int>(static_cast<int>(m_nFields), m_FieldInfos.GetSize());
    for (int i = 0; i < nFields; ++i) {
        CQueryVar& var = m_Fields[i];
        if (var.m_dwType != ColumnOfType(m_FieldInfos[i].m_nSQLType).dwType)
            var.SetNull();
    }
}

/*
** The platform holds the addresses it bound. A caller who gave a column
** value another kind of storage, or resized the field row, has moved them:
** the row is put back to one value per column, the descriptors follow the
** values, and the platform binds the columns again before its next fetch.
*/
void CRowvane::KeepFieldBindings()
{
    if (!IsOpen() || m_nFields == 0)
        return;
    if (AFX_LIKELY(m_nEditState == 0 && m_Fields.m_values.GetSize() == static_cast<int>(m_nFields) &&
                   m_Fields.m_values.GetData() == m_pDescribedValues && FieldBindingsHold()))
        return;
    RestoreFieldBindings();
}

/* KeepFieldBindings when something changed: the row, an edit, a value's storage. */
__attribute__((noinline)) void CRowvane::RestoreFieldBindings()
{
    const int nFields = static_cast<int>(m_nFields);
    if (m_Fields.m_values.GetSize() != nFields)
        m_Fields.SetSize(nFields);
    CQueryVar* pValues = m_Fields.m_values.GetData();
    const DWORD* pKinds = m_ColumnKinds.GetData();
    if (m_nEditState) {
        for (int i = 0; i < nFields; ++i)
            ConformValue(pValues[i], KindExchange(pKinds[i]).dwType);
    }
    KeepColumnsDescribed();
    if (FieldBindingsHold())
        return;
    for (int i = 0; i < nFields; ++i) {
        const int nStorage = KindStorage(pKinds[i]);
        if (pValues[i].m_nStorage != nStorage)
            pValues[i].ChangeDataType(nStorage);
    }
    m_bRebindColumns = TRUE;
}

/*
** TRUE while every value has its column's storage at the address bound to
** the column: the check before each fetch, kept free of calls.
*/
bool CRowvane::FieldBindingsHold() const
{
    const CQueryVar* pValues = m_Fields.m_values.GetData();
    const DWORD* pKinds = m_ColumnKinds.GetData();
    const CFieldInfo* pInfos = m_rgFieldInfos;
    const int nFields = static_cast<int>(m_nFields);
    for (int i = 0; i < nFields; ++i) {
        const int nStorage = KindStorage(pKinds[i]);
        if (pValues[i].m_nStorage != nStorage || pInfos[i].m_pvBindAddress != BoundAddress(pValues[i], nStorage))
            return false;
    }
    return true;
}

/* The column descriptors, made again when the field row is not where they were made. */
void CRowvane::KeepColumnsDescribed()
{
    if (m_Fields.m_values.GetData() != m_pDescribedValues)
        DescribeColumns();
}

/*
** One descriptor per result column, over the field row where it is now.
** Descriptors already there are updated in place, so that references to
** them stay valid.
*/
void CRowvane::DescribeColumns()
{
    const int nColumns = std::min<int>(GetODBCFieldCount(), m_Fields.m_values.GetSize());
    m_Columns.SetSize(nColumns);
    for (int i = 0; i < nColumns; ++i)
        m_Columns[i] = CQueryCol(m_Fields[i], m_FieldInfos[i]);
    m_pDescribedValues = m_Fields.m_values.GetData();
}

/*
** The platform's Move and Requery cancel a pending edit; the field row
** then follows the fetched rows again.
*/
void CRowvane::EndPendingEdit()
{
    if (!m_nEditState)
        return;
    DiscardMismatchedFields();
    m_nEditState = 0;
}

/* A fetch that found no result set: both ends, the output parameters, one notification. */
void CRowvane::ReachEnd()
{
    if (m_bEOF)
        return;
    m_bBOF = m_bEOF = TRUE;
    FixupAfterEnd();
    NotifySink(NOTIFY_MOVE, 0);
}

void CRowvane::FixupAfterEnd()
{
    ASSERT_VALID(this);
    ASSERT(m_hstmt != SQL_NULL_HSTMT);
    CFieldExchange fx(CFieldExchange::Fixup, this);
    fx.m_hstmt = m_hstmt;
    DoFieldExchange(&fx);
}

/*
** The line of the current record: one field per result column of the open
** result set, written as for a row.
*/
CTabbedString& CTabbedString::operator=(CRowvane& recordset)
{
    const int nColumns = recordset.IsOpen() ? recordset.GetODBCFieldCount() : 0;
    CQueryVariant& row = recordset.Fields();
    Join(row, static_cast<unsigned short>(std::max(0, std::min<int>(nColumns, row.Columns()))));
    return *this;
}

}  // namespace Rowvane
