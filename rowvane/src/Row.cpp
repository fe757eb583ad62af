/*
** Rows: CQueryVariant, its size, the conversions of its first value and
** its settings.
*/
#include "rowvane/Row.h"

#include "Shared.h"

namespace {

// Keeps a row of values that starts with one and can stand in for it: the scalar conversions read
// value 0 through First. Indexing past the end lengthens the row by way of SetSize, which gives
// the new values the row's decimal digits and date pattern. The two setters update both that
// stored setting and the values already present.
const int kMaxRowValues = 65535;

}  /* namespace */

namespace Rowvane {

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
    // While this is set, operator[] throws instead of growing the row, and operator= takes only a
    // row of equal size; SetSize does not test it.
    m_bSizeFixed = FALSE;
}

void CQueryVariant::SetSize(int n)
{
    if (n < 0 || n > kMaxRowValues)
        throw CQueryVar::eOutOfRange;
    const int nOld = m_values.GetSize();
    m_values.SetSize(n);
    // From 2 to 5 values, elements 2, 3 and 4 get the row's settings; from 5 to 2 the loop does
    // not run.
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
    // The highest index, 65534, needs a size of 65535, which SetSize still accepts.
    if (i < 0 || i >= kMaxRowValues)
        throw CQueryVar::eOutOfRange;
    if (i >= m_values.GetSize()) {
        if (m_bSizeFixed)
            throw CQueryVar::eOutOfRange;
        SetSize(i + 1);
    }
    return m_values[i];
}

/* Value 0, or for a row without values a null value, one per thread. */
CQueryVar& CQueryVariant::First()
{
    if (m_values.GetSize() > 0)
        return m_values[0];
    // It outlives the call, so the reference returned stays valid.
    thread_local CQueryVar none;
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

// The copy runs from the row into the argument: strings is resized to the row's count and takes
// each value's text, while the row's values are not assigned.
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
    const int n = src.m_values.GetSize();
    // Tested before anything is assigned, so a refusal leaves the row as it was.
    if (m_bSizeFixed && n != m_values.GetSize())
        throw CQueryVar::eOutOfRange;
    if (this != &src) {
        m_nDecimalDigits = src.m_nDecimalDigits;
        m_strDateFormat = src.m_strDateFormat;
    }
    // The settings are taken over first because SetSize applies them to the values it adds.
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
    // The old pattern is kept in a member so that the pointer returned stays good until the next
    // call. That pointer may be passed back to restore the pattern, since next is copied before
    // this line overwrites it.
    m_strPrevDateFormat = m_strDateFormat;
    m_strDateFormat = next;
    for (int i = 0; i < m_values.GetSize(); ++i)
        m_values[i].SetDateFormat(next);
    return m_strPrevDateFormat;
}

}  /* namespace Rowvane */
