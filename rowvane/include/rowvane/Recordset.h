/*
** The dynamic recordset CRowvane.
** Part of <rowvane/Rowvane.h>, which is the header to include.
*/
#pragma once

#include <string>

#include <platform/AfxDb.h>
#include <platform/Array.h>
#include <platform/List.h>
#include <platform/ODBCFieldInfo.h>
#include <platform/StringArray.h>
#include <rowvane/Column.h>
#include <rowvane/Row.h>
#include <rowvane/Sink.h>
#include <rowvane/Value.h>
#include <tamsel/Recordset2.h>

namespace Rowvane {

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
