/*
** Rows: CQueryVariant, a growable array of values.
** Part of <rowvane/Rowvane.h>, which is the header to include.
*/
#pragma once

#include <platform/Array.h>
#include <platform/StringArray.h>
#include <rowvane/Value.h>

namespace Rowvane {

/*
** A row: a growable array of values counted from 0, at most 65,535 of them,
** with a row-wide decimal count and date pattern. The row's settings reach
** its values when the row grows (new values) and when SetDecimalDigits or
** SetDateFormat is called (all values).
**
** References to values stay valid until the row is next resized: growing
** may move every value.
*/
class CQueryVariant {
    friend class CRowvane;
    friend class CTabbedString;

public:
    enum eException { eTooLong = 2, eOutOfRange = 3 };

    /* Each makes a row of one value, built by the matching CQueryVar constructor. */
    CQueryVariant();                    /* one null value */
    CQueryVariant(const char* text);
    CQueryVariant(int value);
    CQueryVariant(long value);
    CQueryVariant(short value);
    CQueryVariant(float value);
    CQueryVariant(double value);
    CQueryVariant(COleDateTime& date);
    CQueryVariant(CLongBinary& data);
    CQueryVariant(const CQueryVariant&) = delete;  /* copy by assignment */
    virtual ~CQueryVariant();

    /* Number of values. */
    unsigned short Columns();

    /*
    ** Value i, owned by the row; the row first grows to i + 1 values when i
    ** is at or past the end. Throws CQueryVar::eOutOfRange for a negative i
    ** or one at or past 65,535.
    */
    CQueryVar& operator[](int i);

    /*
    ** Conversions of value 0, with its results and exceptions; a row without
    ** values converts as a null value. The text pointer and the references
    ** are those of value 0 and stay valid until value 0 next converts to
    ** text, or the row is resized or destroyed.
    */
    operator CString();
    operator unsigned char();
    operator int();
    operator long();
    operator short();
    operator float();
    operator double();
    operator COleDateTime&();
    operator CLongBinary&();
    operator const char*();

    /*
    ** Runs from the row into the array: the array gets one string per value,
    ** its text form. The row is not changed.
    */
    CQueryVariant& operator=(CStringArray& strings);
    /* Makes this row a copy of src, value by value and setting by setting. */
    CQueryVariant& operator=(CQueryVariant& src);

    /* Set the row's setting and every value's; return the row's previous one. */
    short SetDecimalDigits(short digits);
    /*
    ** The previous row pattern is kept by the row until its next
    ** SetDateFormat or its destruction.
    */
    const char* SetDateFormat(const char* pattern);

protected:
    CArray<CQueryVar, CQueryVar&> m_values;
    short m_nDecimalDigits;
    CString m_strDateFormat;

private:
    /* A row of one value, a copy of first. */
    explicit CQueryVariant(CQueryVar&& first);
    void ConstructObject();
    /*
    ** Resizes to n values; new ones are null and take the row's settings.
    ** Throws CQueryVar::eOutOfRange when n is negative or over 65,535.
    */
    void SetSize(int n);
    CQueryVar& First();

    CString m_strPrevDateFormat;  /* what SetDateFormat returned last */
};

}  // namespace Rowvane
