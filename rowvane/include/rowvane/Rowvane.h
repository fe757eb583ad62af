/*
** Rowvane: typed values, rows of values, column descriptors and rows as
** tab-separated text, for dynamic SQL over ODBC.
**
** Ownership in brief. A row owns its values; a value owns the string, date
** block or long-binary object its storage points to, and keeps owning it
** while null; a long-binary object owns its global memory block. Column
** descriptors own nothing. Text handed out as `const char*` points into a
** buffer of the object that produced it; each accessor says how long it
** stays valid.
**
** Threads. None inside: values, rows and recordsets are used from one thread
** at a time. Date conversions share one date object for the whole library.
**
** Failures are thrown by value as the nested enumerations
** CQueryVar::eException and CQueryVariant::eException; the platform's
** memory exception (CMemoryException*) passes through.
*/
#pragma once

#include <string>

#include <platform/AfxDb.h>
#include <platform/Array.h>
#include <platform/DBVariant.h>
#include <platform/DateTime.h>
#include <platform/List.h>
#include <platform/LongBinary.h>
#include <platform/ODBCFieldInfo.h>
#include <platform/String.h>
#include <platform/StringArray.h>
#include <tamsel/Recordset2.h>

namespace Rowvane {

/* Full version strings of the library (static text). */
extern const char* const RowvaneVersion;         /* file version "2.0.1.14" */
extern const char* const RowvaneProductVersion;  /* product version "2.0.1.28" */

class CRowvane;
class CQueryVar;
class CQueryVariant;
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

}  // namespace Rowvane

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
** 64-bit note. DBVT_LONG is stored in 32 bits (m_lVal). CQueryVar(long) and
** operator=(long) keep only the low 32 bits of a value outside that range;
** operator long widens the stored 32 bits with their sign.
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
    CQueryVar(long value);           /* DBVT_LONG, low 32 bits */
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
    CQueryVar& operator=(long value);  /* low 32 bits */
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
    ** any retained storage.
    */
    CQueryVar& operator=(const CQueryVar& other);

    /* Null, keeping the storage: the union and m_nStorage are untouched. */
    void SetNull();
    int IsNull() const;                 /* 1 when null */
    int operator==(CSQLNull& null);    /* 1 when null */
    int operator!=(CSQLNull& null);    /* 0 when null */

    /*
    ** The value as text, in the value's own buffer: valid until the next
    ** text conversion of this value or its destruction. Numbers with the
    ** decimals of SetDecimalDigits, dates with the pattern of SetDateFormat,
    ** binary data as "0x" and two lower-case hex digits per byte. A null
    ** value (or binary data that cannot be locked) writes nothing: the
    ** buffer's previous text comes back, empty for a value never converted.
    ** Throws CQueryVariant::eTooLong for binary data over 32,767 bytes and
    ** eTypeMismatch for a tag outside DBVT_NULL .. DBVT_BINARY.
    */
    operator const char*();

    /*
    ** Numeric conversions. Each accepts a fixed set of tags and throws
    ** eTypeMismatch for the rest; text is never parsed. Narrowing takes the
    ** low bits without a range check.
    */
    operator unsigned char();
    operator int();     /* inline for DBVT_LONG */
    operator long();    /* inline for DBVT_LONG */
    operator short();   /* inline for DBVT_SHORT */
    operator float();
    operator double();  /* inline for DBVT_DOUBLE */

    /*
    ** The library's one shared date object, set to this value's date. Every
    ** date conversion (and the text of any date value) overwrites it, so the
    ** reference sees the latest. Throws eTypeMismatch unless DBVT_DATE.
    */
    operator COleDateTime&();

    /*
    ** The value's own long-binary object, valid while the value holds binary
    ** data and lives. Throws eTypeMismatch unless DBVT_BINARY.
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
    /* The pattern's text, owned by the value, valid until the next SetDateFormat. */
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
    /* The numeric conversions of the other tags. */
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
    ** Switches the storage to the given STORAGE_* kind: nothing happens when
    ** it is already that kind; otherwise the old object is released and a
    ** fresh one supplied (empty string, unset date block, CLongBinary without
    ** block). The tag is not touched: the caller sets one of the new kind.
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

/*
** Describes one result column: a pair of references, to the column's value
** in the recordset's field row and to its field-information record. Owns
** neither; both must outlive the descriptor and stay where they are.
** A default descriptor refers to nothing and must not be read.
*/
class CQueryCol {
public:
    CQueryCol();
    CQueryCol(CQueryVar& value, CODBCFieldInfo& info);
    CQueryCol(const CQueryCol& other) = default;
    ~CQueryCol();
    CQueryCol& operator=(const CQueryCol& other);

    /* The referenced value itself: reading and assigning reach the row. */
    CQueryVar& Value();
    /* The column name, owned by the record, valid while its name is unchanged. */
    const char* Name() const;
    short SQLType() const;          /* ODBC SQL type code */
    unsigned long Type() const;     /* the value's DBVT_* tag now (0 while null) */
    unsigned long Precision() const;
    short Scale() const;
    short IsNullable() const;       /* ODBC code: 0 no nulls, 1 nullable, 2 unknown */

protected:
    CQueryVar* m_pValue;
    CODBCFieldInfo* m_pFieldInfo;
};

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
    ** leaves the fields before it, each followed by its tab.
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
    /* Appends the value's text, or "<NULL>", leaving the value unchanged. */
    void AppendField(CQueryVar& value);
};

/*
** Observer of a CRowvane. Every call receives the POSITION of the
** registration through which it is made; a nonzero result keeps the
** notification from the sinks registered after this one. The recordset never
** deletes a sink: sinks belong to whoever made them.
*/
struct IRowvaneEventSink {
    virtual long RSNotifyOpen(POSITION pos) = 0;
    virtual long RSNotifyClose(POSITION pos) = 0;
    virtual long RSNotifyMove(POSITION pos) = 0;
    virtual long RSNotifyAddNew(POSITION pos) = 0;
    virtual long RSNotifyEdit(POSITION pos) = 0;
    virtual long RSNotifyUpdate(POSITION pos) = 0;
    virtual long RSNotifyDelete(POSITION pos) = 0;
    virtual long RSNotifyCancelUpdate(POSITION pos) = 0;
    virtual long RSNotifyRequery(POSITION pos) = 0;
    /* nFormat: 255 after a change of decimal digits, 254 after one of the date format. */
    virtual long RSNotifyFormatChanged(POSITION pos, unsigned char nFormat) = 0;
};

/* A sink that answers 0 to everything; derive from it to hear a few notifications. */
class CRowvaneDefaultSink : public IRowvaneEventSink {
public:
    CRowvaneDefaultSink() = default;
    CRowvaneDefaultSink(const CRowvaneDefaultSink&) = default;
    CRowvaneDefaultSink& operator=(const CRowvaneDefaultSink&) = default;

    long RSNotifyOpen(POSITION) override { return 0; }
    long RSNotifyClose(POSITION) override { return 0; }
    long RSNotifyMove(POSITION) override { return 0; }
    long RSNotifyAddNew(POSITION) override { return 0; }
    long RSNotifyEdit(POSITION) override { return 0; }
    long RSNotifyUpdate(POSITION) override { return 0; }
    long RSNotifyDelete(POSITION) override { return 0; }
    long RSNotifyCancelUpdate(POSITION) override { return 0; }
    long RSNotifyRequery(POSITION) override { return 0; }
    long RSNotifyFormatChanged(POSITION, unsigned char) override { return 0; }
};

/* One registration: the sink (not owned) and its freeze count (skipped while nonzero). */
struct SINKENTRY {
    IRowvaneEventSink* pSink;
    int nFreeze;
};

/*
** A recordset whose SQL text, parameters and result columns are decided at
** run time. Each '?' marker of the text may carry one type letter of
** "LFDIYCBTX" (L long, F single, D double, I short, Y byte, C text, B bool,
** T date, X binary); the letter fixes the parameter's type and makes it an
** input/output parameter. A bare '?' is an input parameter of whatever type
** its value holds. Markers inside '...' literals, "..." identifiers, line
** comments (from -- to the end of the line) and block comments (slash-star
** to star-slash, not nested) are not markers.
*/
class CRowvane : public CRecordset2 {
    DECLARE_DYNAMIC(CRowvane)
public:
    /* The notifications, numbered in the sinks' slot order. */
    enum ENOTIFICATION {
        NOTIFY_OPEN,
        NOTIFY_CLOSE,
        NOTIFY_MOVE,
        NOTIFY_ADDNEW,
        NOTIFY_EDIT,
        NOTIFY_UPDATE,
        NOTIFY_DELETE,
        NOTIFY_CANCELUPDATE,
        NOTIFY_REQUERY,
        NOTIFY_FORMATCHANGED
    };

    /* Most markers one text may hold. */
    enum { MAX_PARAMS = 256 };

    /* A closed recordset on the database (not owned; NULL allowed until ReOpen). */
    explicit CRowvane(CDatabase* pDatabase = NULL);
    /*
    ** Opens at once: forward-only, read-only, no dirty-field check, direct
    ** execution. An exception from the open leaves the constructor.
    */
    CRowvane(CDatabase* pDatabase, const char* lpszSQL);
    /* Closes (the sinks hear NOTIFY_CLOSE). */
    ~CRowvane() override;

    CRowvane(const CRowvane&) = delete;
    CRowvane& operator=(const CRowvane&) = delete;

    /*
    ** Strips the type letters from the text, sizes the parameter row to the
    ** markers and opens through the platform recordset; values put into the
    ** parameter row before reach the first execution. A null or empty text
    ** opens GetDefaultSQL(). Returns the platform open's result.
    ** Throws, before anything is opened (the recordset stays closed):
    **   CDBException* (state 54000, "program limit exceeded") when the text
    **   holds more than MAX_PARAMS markers: a text the recordset cannot run
    **   fails as any statement the database refuses does;
    **   CQueryVar::eTypeMismatch when a typed parameter holds a value its
    **   letter cannot take (see BindParams).
    ** Database exceptions of the open pass through unchanged.
    */
    BOOL Open(UINT nOpenType = AFX_DB_USE_DEFAULT_TYPE, LPCTSTR lpszSQL = NULL,
              DWORD dwOptions = none) override;
    /* Notifies NOTIFY_CLOSE, closes, forgets the columns and every sink registration. */
    void Close() override;
    /*
    ** Closes when open, moves to the database and opens again with the
    ** arguments of the last Open.
    */
    virtual BOOL ReOpen(CDatabase* pDatabase);
    /* Executes again with the current parameter values, then notifies. */
    BOOL Requery() override;

    /*
    ** Moves through the platform recordset and notifies. A statement without
    ** a result set (invalid cursor state) is taken as an empty result at both
    ** ends, with one fix-up pass that brings back the output parameters.
    */
    void Move(long nRows, WORD wFetchType = SQL_FETCH_RELATIVE) override;
    void AddNew() override;
    void Edit() override;
    BOOL Update() override;
    void Delete() override;
    void CancelUpdate();

    /*
    ** Values of the current row, owned by the recordset. A reference stays
    ** valid until the row grows (a closed recordset only) or the next Open
    ** reads other columns. On an open recordset an index at or past the end
    ** throws CQueryVar::eOutOfRange; on a closed one it grows the row.
    */
    CQueryVar& Field(int nIndex);
    /* First column of that exact (case-sensitive) name; CQueryVar::eOutOfRange if none. */
    CQueryVar& Field(const char* lpszName);
    CQueryVar& operator[](int nIndex) { return Field(nIndex); }
    CQueryVar& operator[](const char* lpszName) { return Field(lpszName); }
    /* A parameter value, owned by the recordset; same rules as Field(int). */
    CQueryVar& Param(int nIndex);

    /*
    ** Column descriptors, owned by the recordset and valid until Close.
    ** CQueryVar::eOutOfRange for an index outside the columns or an unknown name.
    */
    CQueryCol& Column(int nIndex);
    CQueryCol& Column(const char* lpszName);

    /* The rows and the descriptors themselves, owned by the recordset. */
    CQueryVariant& Fields() { return m_Fields; }
    CQueryVariant& Params() { return m_Params; }
    CArray<CQueryCol, CQueryCol&>& Columns() { return m_Columns; }

    /* The first column of the current row, converted (CQueryVar rules). */
    operator CQueryVariant&() { return m_Fields; }
    operator int() { return m_Fields.operator int(); }
    operator unsigned char() { return m_Fields.operator unsigned char(); }
    operator long() { return m_Fields.operator long(); }
    operator short() { return m_Fields.operator short(); }
    operator float() { return m_Fields.operator float(); }
    operator double() { return m_Fields.operator double(); }
    operator COleDateTime&() { return m_Fields.operator COleDateTime&(); }
    operator CLongBinary&() { return m_Fields.operator CLongBinary&(); }
    /* Text of the first column, owned by that value until its next text conversion. */
    operator const char*() { return m_Fields.operator const char*(); }
    /*
    ** The texts of the current row, one string per field ("<NULL>" for a
    ** null field, as in a tabbed line), in a string array owned by the
    ** recordset, valid until the next such conversion or the recordset's
    ** destruction.
    */
    operator CStringArray&();

    /*
    ** Copies the current row, with its settings, into the given row; the
    ** recordset does not change. Returns that row.
    */
    CQueryVariant& operator=(CQueryVariant& row);

    /*
    ** Set the field row's settings and notify NOTIFY_FORMATCHANGED (255, 254).
    ** SetDateFormat's result is owned by the field row and stays valid until
    ** its format next changes.
    */
    short SetDecimalDigits(short nDigits);
    const char* SetDateFormat(const char* lpszFormat);

    /*
    ** Registrations. Advise returns the registration's position, valid until
    ** Unadvise of it or the next Close. FreezeEvents sets its freeze count
    ** (0 hears again, nonzero silences).
    */
    POSITION Advise(IRowvaneEventSink* pSink);
    void Unadvise(POSITION pos);
    void FreezeEvents(POSITION pos, int nFreeze);
    /*
    ** Calls every unfrozen sink in registration order until one answers nonzero.
    ** A sink may unadvise registrations or close the recordset meanwhile:
    ** entries removed during the walk are skipped and freed when it ends.
    */
    void NotifySink(ENOTIFICATION nNotification, long lArg);

    /* Reads the result columns once per open and sizes the field row. */
    void PreBindFields() override;

    /*
    ** The type letter of each marker of the text, in order ('\0' for a bare
    ** '?'); the text without the letters goes to strStripped.
    */
    static std::string ScanMarkers(const char* lpszSQL, CString& strStripped);
    static std::string MarkerTypes(const char* lpszSQL);

protected:
    /* Exchanges the parameters, then the result columns. */
    void DoFieldExchange(CFieldExchange* pFX) override;
    /*
    ** A typed parameter goes as its letter's type: a number of another
    ** number type is converted by value, any value given to a C marker goes
    ** as its text; any other change of kind throws CQueryVar::eTypeMismatch.
    ** An untyped parameter goes as the type its value holds, NULL when null.
    */
    void BindParams(CFieldExchange* pFX);
    /*
    ** Each column is exchanged by its SQL type. While an edit is pending a
    ** value of another type is converted as for parameters (a text column
    ** takes any value's text) or refused with CQueryVar::eTypeMismatch.
    */
    void BindFields(CFieldExchange* pFX);

private:
    class CNotifyWalk;

    void FreezeAllEvents(int nFreeze);
    void ClearEventSinkList();
    void PurgeRemovedSinks();
    void WalkSinks(ENOTIFICATION nNotification, long lArg);

    [[noreturn]] static void ThrowTooManyMarkers(size_t nMarkers);
    void BindTypedParam(CFieldExchange* pFX, int nIndex);
    void BindUntypedParam(CFieldExchange* pFX, int nIndex);
    void ConformParams();
    void ConformFields();
    void DiscardMismatchedFields();
    void SetFetchedType(int nIndex);
    void SetFetchedTypes();
    void KeepFieldBindings();
    void RestoreFieldBindings();
    bool FieldBindingsHold() const;
    void FixupFields(CFieldExchange* pFX);
    BOOL FixupByRoutine(CFieldExchange* pFX, int nIndex, CQueryVar& var, int routine);
    CQueryVar* BoundValues();
    void KeepColumnsDescribed();
    void DescribeColumns();
    void EndPendingEdit();
    void FixupAfterEnd();
    void ReachEnd();
    CQueryVar& FieldPastEnd(int nIndex);

    CQueryVariant m_Fields;
    CQueryVariant m_Params;
    char m_ParamTypes[MAX_PARAMS];
    CString m_strQuery;
    CArray<CODBCFieldInfo, CODBCFieldInfo&> m_FieldInfos;
    int m_nEditState;
    UINT m_nSavedOpenType;
    CString m_strSavedSQL;
    DWORD m_dwSavedOptions;
    CArray<CQueryCol, CQueryCol&> m_Columns;
    const CQueryVar* m_pDescribedValues;  /* where the field row was when m_Columns was made */
    CList<SINKENTRY*, SINKENTRY*> m_Sinks;

    CStringArray m_RowTexts;             /* the texts handed out as CStringArray& */
    CArray<DWORD, DWORD> m_ColumnKinds;  /* per column: exchange routine, value type, storage kind */
    int m_nNotifyDepth;                  /* NotifySink walks in progress */
    BOOL m_bSinksRemoved;                /* entries emptied during a walk */
};

/* Read for every value of every row, so inline. */
inline CQueryVar& CRowvane::Field(int nIndex)
{
    if (nIndex >= 0 && nIndex < m_Fields.m_values.GetSize())
        return m_Fields.m_values.GetData()[nIndex];
    return FieldPastEnd(nIndex);
}

}  // namespace Rowvane
