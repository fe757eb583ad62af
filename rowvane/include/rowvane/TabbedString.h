/*
** Tabbed strings: CTabbedString, a record as one tab-separated line.
** Part of <rowvane/Rowvane.h>, which is the header to include.
*/
#pragma once

#include <platform/String.h>
#include <rowvane/Value.h>

namespace Rowvane {

class CQueryVariant;
class CRowvane;

/*
** A record as one line: fields joined by single tabs, no tab before the
** first or after the last, nothing quoted; "<NULL>" stands for a null field.
*/
class CTabbedString : public CString {
public:
    CTabbedString();
    CTabbedString(const CString& text);
    CTabbedString(char ch, int repeat);
    CTabbedString(const char* text, int length);
    CTabbedString(const unsigned char* text);
    CTabbedString(const unsigned short* text);  /* UTF-16 */
    CTabbedString(const char* text);
    CTabbedString(const CTabbedString& other);
    virtual ~CTabbedString();

    CTabbedString& operator=(const CTabbedString& other);
    /*
    ** The row as one line: each value's text (its own decimals and pattern)
    ** or "<NULL>". The row is not changed. An exception from a value's text
    ** (CQueryVariant::eTooLong, CQueryVar::eTypeMismatch) leaves the fields
    ** before it, each followed by its tab.
    */
    CTabbedString& operator=(CQueryVariant& row);
    /*
    ** The recordset's current record as one line, one field per result
    ** column, as for a row; the recordset is not changed. A recordset that
    ** is not open gives the empty text.
    */
    CTabbedString& operator=(CRowvane& recordset);

    /*
    ** Field n as a new string; empty for a negative n. Throws
    ** CQueryVariant::eOutOfRange when the text has no field n.
    */
    CTabbedString operator[](int n) const;
    /* 1 when field n is "<NULL>"; 0 for a negative n; throws as operator[]. */
    int IsNull(int n) const;
    int operator==(CSQLNull& null) const;  /* 1 when the text is "<NULL>" */
    int operator!=(CSQLNull& null) const;

private:
    /* Makes the text the line of the row's first n values. */
    void Join(CQueryVariant& row, unsigned short n);
    /*
    ** Appends the value's text, or "<NULL>", leaving the value unchanged;
    ** text is the buffer that formats it.
    */
    void AppendField(CQueryVar& value, CString& text);
};

}  /* namespace Rowvane */
