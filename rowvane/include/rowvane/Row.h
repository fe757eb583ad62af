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
    ** or one at or past 65,535, and for one past the end of the field row of
    ** an open recordset, whose size is fixed.
    */
    CQueryVar& operator[](int i);

    /*
    ** Conversions of value 0, with its results and exceptions (the table at
    ** CQueryVar's numeric conversions); a row without values converts as a
    ** null value: empty text, eTypeMismatch for the rest. The text pointer
    ** and the references are those of value 0 and stay valid until value 0
    ** next converts to text, or the row is resized or destroyed. operator
    ** CString gives a copy of the text, owned by the caller.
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
    ** Runs from the row into the array: the array is sized to the row and
    ** gets one string per value, its text as operator const char* makes it
    ** (so a null value gives its buffer's previous text, not "<NULL>").
    ** The values keep their data; their text buffers hold the texts given.
    ** Throws as that text conversion does.
    */
    CQueryVariant& operator=(CStringArray& strings);
    /*
    ** Makes this row a copy of src, value by value and setting by setting;
    ** the row is resized to src's size first (references to its values are
    ** then invalid). CMemoryException* when growing or copying binary data
    ** fails; CQueryVar::eOutOfRange, with nothing changed, when the row is
    ** the field row of an open recordset and src has another size.
    */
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
    BOOL m_bSizeFixed;            /* set by a recordset while its columns are bound here */
};

}  /* namespace Rowvane */
