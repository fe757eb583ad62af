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
#include <rowvane/SqlLexer.h>
#include <rowvane/Value.h>
#include <tamsel/Recordset2.h>

namespace Rowvane {

/*
** A recordset whose SQL text, parameters and result columns are decided at
** run time. Each '?' marker of the text may carry one type letter of
** "LFDIYCBTX" (L long, F single, D double, I short, Y byte, C text, B bool,
** T date, X binary); the letter fixes the parameter's type and makes it an
** input/output parameter. A bare '?' is an input parameter of whatever type
** its value holds. A '?' inside a literal ('...', E'...', $tag$...$tag$),
** a quoted identifier ("...", `...`) or a comment is not a marker: the
** rules are CSqlLexer's (<rowvane/SqlLexer.h>), in the dialect of the
** connection's engine (DialectOf).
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
    /*
    ** Closes; every unfrozen sink hears NOTIFY_CLOSE. What a sink throws
    ** there is traced and dropped, and the sinks after it still hear.
    */
    ~CRowvane() override;

    CRowvane(const CRowvane&) = delete;
    CRowvane& operator=(const CRowvane&) = delete;

    /*
    ** Strips the type letters from the text, sizes the parameter row to the
    ** markers and opens through the platform recordset; values put into the
    ** parameter row before reach the first execution. A null or empty text
    ** opens GetDefaultSQL(). An open recordset is closed first, as Close
    ** closes it (its sinks hear NOTIFY_CLOSE and are dropped); no edit is
    ** pending afterwards, whatever ended the last one. Returns the platform
    ** open's result.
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
    /*
    ** Notifies NOTIFY_CLOSE, closes, forgets the columns and every sink
    ** registration. Throws only what a sink throws, which ends the walk; the
    ** recordset is closed all the same.
    */
    void Close() override;
    /*
    ** Closes when open, moves to the database and opens again with the
    ** arguments of the last Open; throws as Close and Open do.
    */
    virtual BOOL ReOpen(CDatabase* pDatabase);
    /*
    ** Executes again with the current parameter values, fetches the first
    ** row, then notifies NOTIFY_REQUERY. A pending edit is cancelled. Throws:
    **   CQueryVar::eTypeMismatch, before anything is executed, when a typed
    **   parameter holds a value its letter cannot take (see BindParams);
    **   CDBException*: HY010 when the recordset is not open, the driver's
    **   error when a parameter cannot be bound or the statement fails, and
    **   what Move throws for the first fetch.
    */
    BOOL Requery() override;
    /*
    ** Moves to the statement's next result that has columns ("SELECT 1;
    ** SELECT 2" on PostgreSQL, a MariaDB procedure's result sets, then the
    ** row of a call's outputs there); results without columns are passed
    ** over. TRUE when there is one: it is taken as a new Open takes its
    ** first result (the field row is sized and typed anew, the column
    ** descriptors are rebuilt, Field(i) references and descriptors held
    ** from the last result are no longer valid), its first row is current,
    ** and the sinks hear NOTIFY_MOVE (when there is a row) and
    ** NOTIFY_REQUERY. FALSE, at both ends and with no notification, when
    ** none is left; a call's output parameters are then final. A pending
    ** edit is cancelled. A forward-only recordset read to the end of a
    ** result has looked for the next one already; on MariaDB, whose
    ** connection runs nothing else while a result is pending, read every
    ** result or Close. Results never asked for are discarded at Close and
    ** Requery. Throws CDBException* for a result that failed.
    */
    BOOL FlushResultSet() override;

    /*
    ** Moves through the platform recordset, settles the fetched row and
    ** notifies NOTIFY_MOVE. A pending edit is cancelled. A statement without
    ** a result set (invalid cursor state, 24000) is taken as an empty result
    ** at both ends, with one fix-up pass that brings back the output
    ** parameters; that state is never thrown.
    ** Refused before anything changes (the current row, the caller's values
    ** in it and a pending edit stay as they were):
    **   CQueryVar::eTypeMismatch when a typed parameter was given a value
    **   its letter cannot take since the last execution (every fix-up pass
    **   exchanges the parameters too);
    **   CDBException*: HY010 when the recordset is not open, HY106 for a
    **   move other than to the next row on a forward-only cursor, HY109 for
    **   a move past an end.
    ** Failed once the fetch is under way, when the previous row is already
    ** overwritten in part: the recordset then has no current row (every
    ** field null, IsDeleted() TRUE, so Edit and Delete refuse with HY109)
    ** and the next Move goes on from where the driver's cursor stands:
    **   CDBException*: the driver's error when the fetch fails or a long text
    **   or binary value cannot be read whole; 22008, naming the column
    **   and the row, for a date the driver cannot give as the database
    **   holds it (PostgreSQL's: a year past 9999);
    **   CMemoryException* or std::bad_alloc when a fetched value cannot be
    **   stored.
    ** What a sink throws from NOTIFY_MOVE passes on after a completed move.
    */
    void Move(long nRows, WORD wFetchType = SQL_FETCH_RELATIVE) override;
    /*
    ** Start an edit of a new row (its fields null) or of the current one,
    ** then notify. Throw what the platform refuses with, as CDBException*:
    ** HY010 when not open; HY000 for a read-only recordset or connection, a
    ** query that is not updatable, or (Edit) an append-only recordset; HY109
    ** (Edit) when there is no current row. A refused call starts no edit.
    */
    void AddNew() override;
    void Edit() override;
    /*
    ** Writes the pending edit: an INSERT for AddNew, an UPDATE of the changed
    ** fields for Edit; FALSE, with nothing written, when no field changed.
    ** Then notifies NOTIFY_UPDATE. Throws:
    **   CQueryVar::eTypeMismatch, before anything is written, when a field
    **   holds a value its column's type cannot take (fields before it are
    **   already converted, see BindFields);
    **   CDBException*: HY010 when not open or no edit is pending, the
    **   driver's error when the statement or its commit fails, and HY000
    **   when an UPDATE hits no row or more than one (nothing is written).
    ** After a throw the edit is still pending; CancelUpdate ends it.
    */
    BOOL Update() override;
    /*
    ** Deletes the current row (IsDeleted() is TRUE afterwards), then
    ** notifies NOTIFY_DELETE. A pending edit is ended first, as CancelUpdate
    ** ends it but unheard, and the row is found by its fetched values.
    ** Throws CDBException*: HY010 when not open;
    ** HY000 for a read-only recordset or connection, a query that is not
    ** updatable or an append-only recordset; HY109 when there is no current
    ** row; the driver's error when the statement fails; HY000 when no field
    ** identifies the row, or the DELETE hits no row or more than one
    ** (nothing is deleted).
    */
    void Delete() override;
    /*
    ** Ends a pending edit, giving the fields back the values they had before
    ** it; then notifies NOTIFY_CANCELUPDATE.
    */
    void CancelUpdate();

    /*
    ** Values of the current row, owned by the recordset. A reference stays
    ** valid until the field row is resized: by Open (one value per result
    ** column), or by the caller while the recordset is closed (Field(int) or
    ** Fields()). While it is open the row keeps one value per column: an
    ** index at or past the end throws CQueryVar::eOutOfRange, here and
    ** through Fields(); on a closed one it grows the row (eOutOfRange for a
    ** negative index or one past 65,534).
    */
    CQueryVar& Field(int nIndex);
    /*
    ** First result column of that exact (case-sensitive) name, as Field(int);
    ** CQueryVar::eOutOfRange if none or the name is null, and always on a
    ** closed recordset.
    */
    CQueryVar& Field(const char* lpszName);
    CQueryVar& operator[](int nIndex) { return Field(nIndex); }
    CQueryVar& operator[](const char* lpszName) { return Field(lpszName); }
    /*
    ** A parameter value, owned by the recordset; the same rules as
    ** Field(int), the parameter row being resized by Open (one value per
    ** marker) and by Requery when the caller resized it.
    */
    CQueryVar& Param(int nIndex);

    /*
    ** Column descriptors, owned by the recordset: one per result column
    ** after Open, valid until the next Open or Close. CQueryVar::eOutOfRange
    ** for an index outside the columns or an unknown or null name.
    */
    CQueryCol& Column(int nIndex);
    CQueryCol& Column(const char* lpszName);

    /*
    ** The field row, the parameter row and the descriptor array themselves,
    ** owned by the recordset and living as long as it does; what their
    ** elements' references stay valid for is said at Field, Param and Column.
    ** The field row of an open recordset refuses to change its size (an
    ** assignment of a row of another size throws CQueryVar::eOutOfRange,
    ** with nothing changed).
    */
    CQueryVariant& Fields() { return m_Fields; }
    CQueryVariant& Params() { return m_Params; }
    CArray<CQueryCol, CQueryCol&>& Columns() { return m_Columns; }

    /*
    ** The first column of the current row, converted as the field row
    ** converts its value 0 (the table at CQueryVar's numeric conversions).
    */
    operator CQueryVariant&() { return m_Fields; }
    operator int() { return m_Fields.operator int(); }
    operator unsigned char() { return m_Fields.operator unsigned char(); }
    operator long() { return m_Fields.operator long(); }
    operator short() { return m_Fields.operator short(); }
    operator float() { return m_Fields.operator float(); }
    operator double() { return m_Fields.operator double(); }
    operator COleDateTime&() { return m_Fields.operator COleDateTime&(); }
    operator CLongBinary&() { return m_Fields.operator CLongBinary&(); }
    /*
    ** Text of the first column, in that value's buffer: valid until its next
    ** text conversion, or the field row is resized or destroyed.
    */
    operator const char*() { return m_Fields.operator const char*(); }
    /*
    ** The texts of the current row, one string per field ("<NULL>" for a
    ** null field, as in a tabbed line), in a string array owned by the
    ** recordset, valid until the next such conversion or the recordset's
    ** destruction. Throws as a value's text conversion does.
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
    ** Unadvise of it or the next Close (CMemoryException* when the entry
    ** cannot be made). FreezeEvents sets its freeze count (0 hears again,
    ** nonzero silences). Unadvise and FreezeEvents take a valid position, or
    ** NULL, which they ignore.
    */
    POSITION Advise(IRowvaneEventSink* pSink);
    void Unadvise(POSITION pos);
    void FreezeEvents(POSITION pos, int nFreeze);
    /*
    ** Calls every unfrozen sink in registration order until one answers nonzero.
    ** A sink may unadvise registrations or close the recordset meanwhile:
    ** entries removed during the walk are skipped and freed when it ends.
    ** What a sink throws passes through, ending the walk (but for the
    ** destructor's close).
    */
    void NotifySink(ENOTIFICATION nNotification, long lArg);

    /*
    ** Block fetch: an open reads up to nRows rows per driver call into
    ** arrays of the recordset's own and hands them out one per Move, each
    ** value what a one-row fetch gives, settled as it settles it. 0 or 1
    ** (the default) reads one row per call. Takes effect at the next Open,
    ** and only where it can: a plain CRowvane (not a derived class) opened
    ** forwardOnly and readOnly, not a procedure call, on a connection that
    ** keeps trailing spaces, whose every column is an integer, real,
    ** double, date or a text of at most 1,023 characters as the driver
    ** sizes it (its cell holds 4 bytes per character, or the bytes the
    ** driver says when more, up to 4,095); any other open reads one row per
    ** call. nRows is lowered so the arrays stay under 1 MiB. On SQLite,
    ** which keeps a text of any length in any column, a result with a text,
    ** date or time column reads one row per call. On PostgreSQL, whose driver gives 255
    ** characters for a column of no length (varchar, json, arrays, ...), a
    ** longer text is read whole from the driver's row. Elsewhere a text
    ** longer than the driver said does not fit: its row's Move throws
    ** CDBException* (22001, naming the column; IsBlockCut) after the rows
    ** before it, as a failed fetch does (see Move), and the next Move goes
    ** on. One row per call reads any length.
    */
    void SetBlockRows(UINT nRows) { m_nBlockRows = nRows; }
    UINT GetBlockRows() const { return m_nBlockRows; }
    /* TRUE while the recordset is open and reads a block of rows per driver call. */
    BOOL IsBlockFetch() const { return IsOpen() && m_bBlockFetch; }
    /* TRUE for what a block fetch throws for a text longer than its cell (see SetBlockRows). */
    static BOOL IsBlockCut(const CDBException& e);

    /* Reads the result columns once per open and sizes the field row. */
    void PreBindFields() override;

    /*
    ** The type letter of each marker of the text, in order ('\0' for a bare
    ** '?'); the text without the letters goes to strStripped. Read by the
    ** rules of nDialect; Open reads a text in DialectOf its connection.
    */
    static std::string ScanMarkers(const char* lpszSQL, CString& strStripped,
                                   ESqlDialect nDialect = ESqlDialect::common);
    static std::string MarkerTypes(const char* lpszSQL, ESqlDialect nDialect = ESqlDialect::common);

    /*
    ** The dialect in which the engine of pDatabase reads lpszSQL now: common
    ** on a closed connection (or NULL) and on every engine but MariaDB. On
    ** MariaDB, a text with a backslash in a literal reads by the session's
    ** sql_mode, which is asked of the server then (a SET may have changed
    ** it); any other text reads alike in every mode, as mariadb, with no
    ** round trip. Throws CDBException* when the server cannot say its mode.
    */
    static ESqlDialect DialectOf(CDatabase* pDatabase, const char* lpszSQL);

    /*
    ** How a text calls a procedure, read past leading blanks and comments,
    ** with or without type letters: "CALL p ..." and "{call p ...}" are
    ** calls, "{? = call f ...}" (or "{?L = call ...}") a call whose first
    ** marker takes the value returned. The typed markers of a procedure
    ** call are bound for input and output; the value returned is an output
    ** and the function's arguments are input. In any other text every
    ** marker is input and nothing is read back into the parameters.
    */
    enum ECallForm { notACall, procedureCall, callReturningValue };
    static ECallForm CallFormOf(const char* lpszSQL, ESqlDialect nDialect = ESqlDialect::common);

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
    ** takes any value's text; a date or time column takes a date or any
    ** text, which the database reads) or refused with
    ** CQueryVar::eTypeMismatch.
    */
    void BindFields(CFieldExchange* pFX);

private:
    class CNotifyWalk;
    class CFrozenSinks;
    /* What the recordset knows of one result column and reads it through (RecordsetParts.h). */
    struct SColumn;

    void FreezeAllEvents(int nFreeze);
    void ClearEventSinkList();
    void PurgeRemovedSinks();
    void WalkSinks(ENOTIFICATION nNotification, long lArg, bool bDropThrows);

    [[noreturn]] static void ThrowTooManyMarkers(size_t nMarkers);
    void BindTypedParam(CFieldExchange* pFX, int nIndex);
    UINT TypedParamDirection(int nIndex) const;
    void BindUntypedParam(CFieldExchange* pFX, int nIndex);
    void ConformParams();
    void MarkFieldsNull();
    void ConformField(int nIndex);
    void ConformWide(int nIndex);
    void PlanStampColumns();
    bool DriverReparsesDates() const;
    bool IsZonedTimestamp(int nIndex) const;
    void ReadSessionOffset();
    void ConformStamp(int nIndex);
    void WriteSlotText(int nIndex, const char* lpszText, int nLength);
    void FixupStamp(int nIndex, bool bWholeTexts);
    void ResolveDriverText(int nIndex, SQLULEN nBlockRow);
    bool ReadsAsInfinity(int nIndex, SQLULEN nBlockRow, double& d);
    void AppendSessionOffset(int nIndex);
    [[noreturn]] void ThrowStampLost(int nIndex, const char* lpszSQLState, const char* lpszReason) const;
    static void SettleStamp(CQueryVar& var, const SColumn& column);
    static void StoreStampText(CQueryVar& var, const CString& text);
    bool WideAccepts(int nIndex);
    static void StoreWide(CQueryVar& var, int64_t n, DWORD dwType, bool bUnsigned);
    static void StoreWideSlowly(CQueryVar& var, int64_t n, DWORD dwType, bool bUnsigned);
    void DiscardMismatchedFields();
    void SetFetchedType(int nIndex);
    void SetFetchedTypes();
    void KeepFieldRow();
    bool OwnsExchange() const;
    bool ReadsItself() const;
    bool MovesInPlace(WORD wFetchType) const;
    void MakeColumnPlan();
    void MoveNextInPlace();
    bool BlockFits() const;
    bool BlockCell(int nIndex, SQLSMALLINT& nCType, SQLLEN& cbCell) const;
    bool PlanBlock();
    void BindBlock(CFieldExchange* pFX);
    void MoveNextInBlock();
    void SettleBlockRow();
    void SettleBlockColumn(int nIndex, SQLULEN nRow);
    void ReadBlockStamp(int nIndex, SQLLEN ind, const BYTE* pCell);
    void ReadBlockText(int nIndex, SQLLEN ind, const BYTE* pCell);
    void ForgetBlock();
    SQLLEN TextCellBytes(int nIndex) const;
    void CutCell(int nIndex, SQLLEN ind, SQLLEN cbCell, CString& text) const;
    void FixupRow(CFieldExchange* pFX);
    void FixupFields();
    void NullOutputsOfCall();
    void SettleCallOutputs();
    void MoveThroughBase(long nRows, WORD wFetchType);
    void ForgetColumns();
    static void TakeCallOutput(CQueryVar& param, char letter, CQueryVar& field);
    BOOL FixupByRoutine(int nIndex);
    void BindField(CFieldExchange* pFX, int nIndex);
    bool SlotsSettled(const CFieldExchange* pFX) const;
    void* ColumnStorage(int nIndex);
    CLongBinary* BinaryStorage(int nIndex);
    void ExchangeColumn(CFieldExchange* pFX, int nIndex);
    void SettleColumn(int nIndex, bool bNull);
    static void StoreText(CQueryVar& var, const char* lpszText, int nLength);
    CQueryVar* ColumnValues();
    void KeepColumnsDescribed();
    void DescribeColumns();
    void EndPendingEdit();
    void FollowEditMode();
    void RestoreEditedRow();
    void DropCurrentRow();
    void CloseRecordset();
    void NotifyCloseDroppingThrows();
    void ReachEnd();
    CQueryVar& FieldPastEnd(int nIndex);

    CQueryVariant m_Fields;
    CQueryVariant m_Params;
    char m_ParamTypes[MAX_PARAMS];
    ECallForm m_nCallForm;
    BOOL m_bCallOutputs;  /* a procedure call with typed markers: its one-row result may hold their values */
    CString m_strQuery;
    CArray<CODBCFieldInfo, CODBCFieldInfo&> m_FieldInfos;
    int m_nEditState;  /* 0 none, 1 AddNew, 2 Edit pending: not the codes of the base's m_nEditMode */
    bool m_bSlotsSettled;  /* within Update: the slots and null marks hold the edit's values already */
    UINT m_nSavedOpenType;
    CString m_strSavedSQL;
    DWORD m_dwSavedOptions;
    CArray<CQueryCol, CQueryCol&> m_Columns;
    const CQueryVar* m_pDescribedValues;  /* where the field row was when m_Columns was made */
    CList<SINKENTRY*, SINKENTRY*> m_Sinks;

    CStringArray m_RowTexts;             /* the texts handed out as CStringArray& */
    CArray<SColumn, SColumn&> m_ColumnPlan;  /* one per result column, made once per open */
    int m_nSessionOffset;          /* PostgreSQL: the session's UTC offset in seconds, when fixed */
    BOOL m_bSessionOffsetFixed;    /* PostgreSQL: the session's time zone has one offset, m_nSessionOffset */
    unsigned long m_nRowsRead;     /* rows settled since the last execution: the number errors give a row */
    UINT m_nBlockRows;   /* rows per driver call asked for; below 2, one */
    UINT m_nBlockRowsTaken;  /* this open's rows per call, lowered to fit kBlockBytes */
    BOOL m_bBlockFetch;  /* this open reads blocks into m_Block */
    CRowBlock m_Block;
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

}  /* namespace Rowvane */
