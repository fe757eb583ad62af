/*
** Values: the null sentinel SQL_NULL and CQueryVar, one typed value.
** Part of <rowvane/Rowvane.h>, which is the header to include.
*/
#pragma once

#include <platform/DBVariant.h>
#include <platform/DateTime.h>
#include <platform/LongBinary.h>
#include <platform/String.h>

namespace Rowvane {

class CQueryVar;
class CTabbedString;

/*
** The null sentinel. Assigning SQL_NULL to a value makes it null; comparing
** a value or a tabbed string with it tests for null. It has no data.
*/
class CSQLNull {
public:
    /* 1 when the value is null, else 0 (and the reverse for !=). */
    int operator==(CQueryVar& value);
    int operator!=(CQueryVar& value);
    /* 1 when the whole text is the null marker "<NULL>", else 0. */
    int operator==(CTabbedString& text);
    int operator!=(CTabbedString& text);
};

}  /* namespace Rowvane */

/* The one instance of the sentinel, at global scope. */
extern Rowvane::CSQLNull SQL_NULL;

namespace Rowvane {

/*
** One typed value: the tag m_dwType (DBVT_NULL .. DBVT_BINARY) and the union
** of the base, plus the decimals and date pattern used to make its text.
**
** Storage rule. A string, date or binary value owns one heap object through
** the union (CString, TIMESTAMP_STRUCT, CLongBinary) and m_nStorage names
** its kind; scalar values own nothing. A null value may go on owning the
** object of its last kind ("retained storage"), so the storage address
** (operator void *) stays the same while a bound column is null.
**
** Exceptions. The tag always goes with the storage: a call that throws
** (a refused conversion, a failed allocation, a refused recordset call)
** leaves every value valid, holding either its old content or null. An
** assignment that changes the kind and cannot get the new object throws
** with the value as it was.
**
** 64-bit note. DBVT_LONG is stored in 32 bits (m_lVal). CQueryVar(long) and
** operator=(long) throw eTypeMismatch for a value outside that range,
** leaving the value as it was; operator long widens the stored 32 bits
** with their sign.
*/
class CQueryVar : public CDBVariant {
    friend class CRowvane;
    friend class CTabbedString;

public:
    enum eException { eTypeMismatch = 1, eOutOfRange = 3 };

    /* Values of m_nStorage: the kind of object the union's pointer owns. */
    enum { STORAGE_NONE = 0, STORAGE_STRING = 1, STORAGE_DATE = 2, STORAGE_BINARY = 4 };

    /* Null; 2 decimals; pattern "%d/%m/%Y %H:%M"; empty text buffer. */
    CQueryVar();
    CQueryVar(const char* text);     /* DBVT_STRING, a copy of the text */
    CQueryVar(int value);            /* DBVT_LONG */
    CQueryVar(long value);           /* DBVT_LONG; eTypeMismatch outside 32 bits */
    CQueryVar(short value);          /* DBVT_SHORT */
    CQueryVar(float value);          /* DBVT_SINGLE */
    CQueryVar(double value);         /* DBVT_DOUBLE */
    CQueryVar(COleDateTime& date);   /* DBVT_DATE to the second */
    CQueryVar(CLongBinary& data);    /* DBVT_BINARY, a copy of the bytes */
    /*
    ** Copies the settings and the text buffer, then the value as operator=
    ** does: own storage with a copy of the content; a null source gives a
    ** null value without storage.
    */
    CQueryVar(const CQueryVar& other);
    /*
    ** Takes over the other value's tag, storage, settings and text exactly;
    ** the other is left null, owning nothing. Used when a row relocates.
    */
    CQueryVar(CQueryVar&& other) noexcept;
    virtual ~CQueryVar();

    /*
    ** Typed assignments: set the tag, switch the storage to its kind (an
    ** object of the same kind is reused, also one retained while null) and
    ** write the content. None of them touches the text buffer; only the
    ** assignment from another value copies the settings.
    */
    CQueryVar& operator=(CSQLNull& null);  /* as SetNull */
    CQueryVar& operator=(const char* text);
    CQueryVar& operator=(unsigned char value);
    CQueryVar& operator=(int value);
    CQueryVar& operator=(long value);  /* eTypeMismatch outside 32 bits */
    CQueryVar& operator=(short value);
    CQueryVar& operator=(float value);
    CQueryVar& operator=(double value);
    CQueryVar& operator=(COleDateTime& date);
    /*
    ** Copies the bytes into the owned block, resizing it when the length
    ** differs. If the block cannot be obtained the value is left null (still
    ** owning its binary object) and CMemoryException* is thrown.
    */
    CQueryVar& operator=(CLongBinary& data);
    /*
    ** Copies the tag, the content and both settings. A null source releases
    ** any retained storage. Binary data is copied as operator=(CLongBinary&)
    ** copies it, with its CMemoryException*.
    */
    CQueryVar& operator=(const CQueryVar& other);

    /* Null, keeping the storage: the union and m_nStorage are untouched. */
    void SetNull();
    int IsNull() const;                 /* 1 when null */
    int operator==(CSQLNull& null);    /* 1 when null */
    int operator!=(CSQLNull& null);    /* 0 when null */

    /*
    ** The value as text, in the value's own buffer: valid until the next
    ** text conversion of this value or its destruction. A string as it is,
    ** a boolean as "1" or "0", a byte as the one character of its code,
    ** short and long integers in decimal, reals with the decimals of
    ** SetDecimalDigits, dates with the pattern of SetDateFormat (setting the
    ** shared date object as operator COleDateTime& does), binary data as
    ** "0x" and two lower-case hex digits per byte. A null value (or binary
    ** data that cannot be locked) writes nothing: the buffer's previous text
    ** comes back, empty for a value never converted. Throws
    ** CQueryVariant::eTooLong for binary data over 32,767 bytes and
    ** eTypeMismatch for a tag outside DBVT_NULL .. DBVT_BINARY.
    */
    operator const char*();

    /*
    ** Numeric conversions. Each accepts the stored tags marked below and
    ** throws eTypeMismatch for the rest, a null value included; text is
    ** never parsed. "low 8 bits" narrows without a range check.
    **
    **   stored tag    unsigned char  int, long  short  float  double
    **   DBVT_BOOL     yes            yes        yes    yes    yes
    **   DBVT_UCHAR    yes            yes        yes    yes    yes
    **   DBVT_SHORT    low 8 bits     yes        yes    yes    yes
    **   DBVT_LONG     low 8 bits     yes        -      -      yes
    **   DBVT_SINGLE   -              -          -      yes    yes
    **   DBVT_DOUBLE   -              -          -      -      yes
    **   other tags    -              -          -      -      -
    */
    operator unsigned char();
    operator int();     /* inline for DBVT_LONG */
    operator long();    /* inline for DBVT_LONG */
    operator short();   /* inline for DBVT_SHORT */
    operator float();
    operator double();  /* inline for DBVT_DOUBLE */

    /*
    ** The calling thread's shared date object, set to this value's date. It
    ** lives until the thread ends; every date conversion of the thread (and
    ** the text of any date value) overwrites it, so the reference sees the
    ** latest. Throws eTypeMismatch unless DBVT_DATE, leaving it as it was.
    */
    operator COleDateTime&();

    /*
    ** The value's own long-binary object, owned by the value and valid until
    ** its storage kind changes (it stays while the value is null) or the
    ** value is destroyed. Throws eTypeMismatch unless DBVT_BINARY.
    */
    operator CLongBinary&();

    /*
    ** The storage address: the owned object for a string, date or binary
    ** value and for a null value with retained storage, else the address of
    ** the union. Owned by the value; valid until its storage kind changes.
    */
    operator void*();

    short GetDecimalDigits() const;
    /* Returns the previous count. No range check. */
    short SetDecimalDigits(short digits);
    /*
    ** The pattern's text, owned by the value, valid until its pattern next
    ** changes (SetDateFormat, an assignment from another value, its row's
    ** SetDateFormat) or the value is destroyed.
    */
    const char* GetDateFormat() const;
    /*
    ** Stores a strftime-style pattern (NULL gives the empty pattern) and
    ** returns the one in force before, kept by the value until its next
    ** SetDateFormat or its destruction.
    */
    const char* SetDateFormat(const char* pattern);

protected:
    short m_nDecimalDigits;
    CString m_strDateFormat;
    CString m_strText;          /* the last text produced */
    unsigned char m_nStorage;   /* STORAGE_* */

private:
    void ConstructObject();
    /* The numeric conversions of the other tags, and the text of every tag. */
    int ConvertedInt();
    short ConvertedShort();
    double ConvertedDouble();
    const char* ToString();
    /* The text ToString makes, written into out instead of m_strText. */
    void TextInto(CString& out);
    void FormatReal(CString& out, double value, const char* conversion);
    void FormatDate(CString& out);
    void BinaryToHex(CString& out, const unsigned char* data, int length);
    void CopyBinary(const CLongBinary& source);
    [[noreturn]] void FailBinary();

    /*
    ** Despite its name it changes no type: it switches the storage kind.
    ** Nothing happens when the storage is already of that STORAGE_* kind;
    ** otherwise a fresh object is supplied (empty string, unset date block,
    ** CLongBinary without block) and then the old one released, so a failed
    ** allocation (std::bad_alloc) leaves the value as it was. A tag that
    ** does not go with the new kind becomes DBVT_NULL; the caller then sets
    ** one of the new kind.
    */
    void ChangeDataType(int kind);
    void ReleaseStorage();

    CString m_strPrevDateFormat;  /* what SetDateFormat returned last */
};

/* Null tests and conversions of the matching tag, inline: they run for every fetched value. */
inline int CQueryVar::IsNull() const { return m_dwType == DBVT_NULL ? 1 : 0; }
inline CQueryVar::operator int() { return m_dwType == DBVT_LONG ? m_lVal : ConvertedInt(); }
inline CQueryVar::operator long() { return operator int(); }
inline CQueryVar::operator short() { return m_dwType == DBVT_SHORT ? m_iVal : ConvertedShort(); }
inline CQueryVar::operator double() { return m_dwType == DBVT_DOUBLE ? m_dblVal : ConvertedDouble(); }

/* A text is copied in line; the other tags are formatted out of line. */
inline CQueryVar::operator const char*()
{
    if (m_dwType != DBVT_STRING)
        return ToString();
    m_strText = *m_pstring;
    return m_strText;
}

}  /* namespace Rowvane */
