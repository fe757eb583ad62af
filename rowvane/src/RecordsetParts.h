/*
** What the sources of CRowvane share: the routine that serves each column,
** the storage codes of the columns read through slots, and the settling of
** integer and date values that the one-row and the block fetch both use.
** Not installed.
*/
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

#include <platform/TimestampText.h>

#include "rowvane/Recordset.h"

#include "Shared.h"

namespace Rowvane {

/*
** The exchange routine that serves a value. rWide serves integer columns:
** read whole into a 64-bit slot of the recordset, whatever the driver
** reports, and given as the column's type, a long or the exact text.
** rUWide serves an unsigned BIGINT column the same way, its slot holding
** the bits of an unsigned 64-bit value. rStamp serves date and time
** columns: read as text into a slot of the recordset, since drivers give
** values their structures cannot hold as other values or as NULL, and given
** as a date, or as the exact text.
*/
enum Routine { rNone, rBool, rByte, rInt, rLong, rSingle, rDouble, rDate, rText, rBinary, rWide, rUWide, rStamp };

/* The routines of integer columns, read through their slots. */
inline bool IsWide(int routine)
{
    return routine == rWide || routine == rUWide;
}

/* The characters a text column's buffer is bound with. */
constexpr int kBoundText = 255;

/* How a result column is exchanged: its routine and the value type it shows. */
struct ColumnExchange {
    Routine routine;
    DWORD dwType;
};

/*
** A text column's value as the driver wrote it into its bound buffer, when
** it came back whole and not NULL: it takes its length. FALSE, with nothing
** changed, otherwise (NULL, or cut at the buffer).
*/
inline bool WholeText(CString& value, SQLLEN ind)
{
    const int nWritten = CTamsel::BoundTextLength(value, ind);
    if (nWritten < 0)
        return false;
    value.ReleaseBuffer(nWritten);
    return true;
}

inline bool FitsLong(int64_t n)
{
    return n >= std::numeric_limits<LONG>::min() && n <= std::numeric_limits<LONG>::max();
}

inline bool FitsShort(int64_t n)
{
    return n >= std::numeric_limits<short>::min() && n <= std::numeric_limits<short>::max();
}

/* How the driver's text of a date or time column stands to the database's. */
enum StampSource {
    sAsStored,    /* the database's own text */
    sReparsed,    /* PostgreSQL's driver: its own parse of the server's text, written out again */
    sWithoutZone  /* the same for a timestamptz, which also comes without its UTC offset */
};

/* The row of a block that is none: a one-row fetch reads its current row. */
constexpr SQLULEN kNoBlockRow = ~SQLULEN{0};

/*
** A text of PostgreSQL's driver that may not be the server's: a month or
** day of 00, a year from 9000 (its infinities), a timestamptz's (all).
** The test before each such value, kept cheap; DriverLostValue decides.
*/
inline bool DriverTextInDoubt(const CString& text, int nSource)
{
    const char* p = text;
    return nSource == sWithoutZone || (text.GetLength() >= 10 && (p[0] == '9' || (p[5] == '0' && p[6] == '0') ||
                                                                    (p[8] == '0' && p[9] == '0')));
}

/*
** One result column: how it is exchanged and settled, and where it is read.
** A one-row fetch binds every column but a binary one to its slot here,
** never to its value, and settles the value from the slot; a block fetch
** reads every column from its cells.
*/
struct CRowvane::SColumn : ColumnExchange {
    int64_t nWide;    /* an integer column's slot */
    double dblSlot;   /* a double column's slot */
    float fltSlot;    /* a real column's slot */
    BOOL boolSlot;    /* a bit column's slot */
    CString strText;  /* a text column's slot; a date or time column's, the database's text of the current row */
    TIMESTAMP_STRUCT tsBlank;  /* what a date or time column's text does not say: a TIME's date (the day of the open) */
    SQLSMALLINT nSQLType;
    int nSource;      /* a StampSource: how the driver's text stands to the database's */
    const BYTE* pCells;         /* a block fetch: the column's cells, cbCell bytes each */
    SQLLEN cbCell;
    const SQLLEN* pIndicators;  /* a block fetch: the column's indicators */
};

/*
** A value about to be exchanged as dwType: a number of another number type
** is converted by value, any value bound for text becomes its text form,
** every other change of kind is refused. Null values stay as they are.
*/
void ConformValue(CQueryVar& var, DWORD dwType);

/*
** An integer column's value from the n of its slot: the column's type when
** that holds n, else a long, else the exact text. bUnsigned: the slot holds
** the bits of an unsigned value, past INT64_MAX when n is negative.
*/
inline void CRowvane::StoreWide(CQueryVar& var, int64_t n, DWORD dwType, bool bUnsigned)
{
    if (!FitsLong(n) || var.m_nStorage != CQueryVar::STORAGE_NONE || (bUnsigned && n < 0)) {
        StoreWideSlowly(var, n, dwType, bUnsigned);
        return;
    }
    var.m_lVal = static_cast<LONG>(n);
    var.m_dwType = DBVT_LONG;
    if (dwType == DBVT_SHORT && FitsShort(n)) {
        var.m_iVal = static_cast<short>(n);
        var.m_dwType = DBVT_SHORT;
    }
}

/*
** The value of a date or time column from its text: a date when the text
** is exactly that of a date the type holds, else the text itself.
*/
inline void CRowvane::SettleStamp(CQueryVar& var, const SColumn& column)
{
    TIMESTAMP_STRUCT ts = column.tsBlank;
    if (!AfxParseTimestamp(column.strText, column.strText.GetLength(), column.nSQLType, ts)) {
        StoreStampText(var, column.strText);
        return;
    }
    if (var.m_nStorage != CQueryVar::STORAGE_DATE)
        var.ChangeDataType(CQueryVar::STORAGE_DATE);
    *var.m_pdate = ts;
    var.m_dwType = DBVT_DATE;
}

/*
** Value nIndex from its column's slot: the column's type, or null. A null
** real or double holds the pseudo-null its exchange routine writes, a
** null text is empty; a value the caller gave another kind of storage gets
** its column's back.
*/
inline __attribute__((always_inline)) void CRowvane::SettleColumn(int nIndex, bool bNull)
{
    SColumn& column = m_ColumnPlan.GetData()[nIndex];
    CQueryVar& var = m_Fields.m_values.GetData()[nIndex];
    switch (column.routine) {
    case rWide:
    case rUWide:
        if (bNull)
            var.SetNull();
        else
            StoreWide(var, column.nWide, column.dwType, column.routine == rUWide);
        return;
    case rStamp:
        if (bNull)
            var.SetNull();
        else
            SettleStamp(var, column);
        return;
    case rText:
        StoreText(var, bNull ? "" : static_cast<const char*>(column.strText), bNull ? 0 : column.strText.GetLength());
        break;
    case rBinary:
        BinaryStorage(nIndex);
        break;
    default:
        if (var.m_nStorage != CQueryVar::STORAGE_NONE)
            var.ChangeDataType(CQueryVar::STORAGE_NONE);
        if (column.routine == rDouble)
            var.m_dblVal = bNull ? AFX_RFX_DOUBLE_PSEUDO_NULL : column.dblSlot;
        else if (column.routine == rSingle)
            var.m_fltVal = bNull ? AFX_RFX_SINGLE_PSEUDO_NULL : column.fltSlot;
        else
            var.m_boolVal = column.boolSlot;
        break;
    }
    var.m_dwType = bNull ? DBVT_NULL : column.dwType;
}

}  /* namespace Rowvane */
