/*
** CRowvane: date and time columns, read as text and given as a date or as
** the database's own text.
*/
#include "RecordsetParts.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include <platform/DateTime.h>
#include <platform/DriverName.h>
#include <platform/Exception.h>
#include <platform/TimestampText.h>

namespace Rowvane {

namespace {

/* PostgreSQL's driver writes a timestamp of infinity as this, which a timestamp may also hold. */
const char kInfinityLookalike[] = "9999-12-31 23:59:59";

/*
** The text PostgreSQL's driver writes where its own parse of the server's
** text failed: a month or day of 00 ("0000-00-00" for a date of infinity,
** "1000-00-00" for 10000-01-01, "0000-00-00 00:00:00" for a timestamp past
** the year 9999), or its year of a timestamp of minus infinity.
*/
bool DriverLostValue(const CString& text)
{
    const char* p = text;
    if (text.GetLength() < 10 || p[4] != '-' || p[7] != '-')
        return false;
    return (p[5] == '0' && p[6] == '0') || (p[8] == '0' && p[9] == '0') || text == "9999-01-01 00:00:00 BC";
}

/* A UTC offset as PostgreSQL writes it: +05:30, -03, +00:19:32. */
int FormatOffset(int nSeconds, char* out, size_t cb)
{
    const char chSign = nSeconds < 0 ? '-' : '+';
    const int n = nSeconds < 0 ? -nSeconds : nSeconds;
    const int nHours = n / 3600, nMinutes = n / 60 % 60, nRest = n % 60;
    if (nRest != 0)
        return std::snprintf(out, cb, "%c%02d:%02d:%02d", chSign, nHours, nMinutes, nRest);
    if (nMinutes != 0)
        return std::snprintf(out, cb, "%c%02d:%02d", chSign, nHours, nMinutes);
    return std::snprintf(out, cb, "%c%02d", chSign, nHours);
}

}  /* namespace */

/*
** What each date and time column's text needs, once per open: the date a
** TIME value takes (that of the open, as ODBC gives a time as a
** timestamp), and how far the driver's text can be trusted.
*/
void CRowvane::PlanStampColumns()
{
    const int nFields = m_ColumnPlan.GetSize();
    bool bReparsed = false;
    bool bZoned = false;
    TIMESTAMP_STRUCT today = TIMESTAMP_STRUCT();
    for (int i = 0; i < nFields; ++i) {
        if (m_ColumnPlan[i].routine != rStamp)
            continue;
        if (today.year == 0) {
            const COleDateTime now = COleDateTime::GetCurrentTime();
            today.year = static_cast<SQLSMALLINT>(now.GetYear());
            today.month = static_cast<SQLUSMALLINT>(now.GetMonth());
            today.day = static_cast<SQLUSMALLINT>(now.GetDay());
            bReparsed = DriverReparsesDates();
        }
        SColumn& column = m_ColumnPlan[i];
        column.nSQLType = m_FieldInfos[i].m_nSQLType;
        const bool bTime = column.nSQLType == SQL_TIME || column.nSQLType == SQL_TYPE_TIME;
        column.tsBlank = bTime ? today : TIMESTAMP_STRUCT();
        column.nSource = !bReparsed ? sAsStored : IsZonedTimestamp(i) ? sWithoutZone : sReparsed;
        bZoned = bZoned || column.nSource == sWithoutZone;
    }
    if (bZoned)
        ReadSessionOffset();
}

/*
** PostgreSQL's driver parses a date, time or timestamp itself and writes
** its text from that parse, whatever C type it is read as.
*/
bool CRowvane::DriverReparsesDates() const
{
    return AfxGetDriverName(m_pDatabase).Find("psqlodbc") == 0;
}

/* A timestamptz column of PostgreSQL's driver, which describes it as a plain timestamp. */
bool CRowvane::IsZonedTimestamp(int nIndex) const
{
    char name[32] = "";
    SQLSMALLINT cb = 0;
    return SQL_SUCCEEDED(SQLColAttribute(m_hstmt, static_cast<SQLUSMALLINT>(nIndex + 1), SQL_DESC_TYPE_NAME, name,
                                         sizeof name, &cb, nullptr)) &&
           std::strcmp(name, "timestamptz") == 0;
}

/*
** The session's UTC offset, asked of the server once per open that reads
** a timestamptz, when its time zone has the same offset at every time
** (UTC and the like), month by month from 1800 to 2200: a time zone with
** summer time or a change of offset has none to add to the driver's local
** times.
*/
void CRowvane::ReadSessionOffset()
{
    static const char kOffsets[] =
        "SELECT MIN(o), MAX(o) FROM (SELECT CAST(EXTRACT(TIMEZONE FROM t) AS INTEGER) AS o FROM "
        "generate_series(TIMESTAMPTZ '1800-01-01 00:00:00+00', TIMESTAMPTZ '2200-01-01 00:00:00+00', "
        "INTERVAL '1 month') AS g(t)) AS s";
    m_bSessionOffsetFixed = FALSE;
    SQLHSTMT hstmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_pDatabase->m_hdbc, &hstmt)))
        return;
    SQLINTEGER nLeast = 0, nMost = 1;
    SQLLEN ind = 0;
    if (SQL_SUCCEEDED(SQLExecDirect(hstmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(kOffsets)), SQL_NTS)) &&
        SQL_SUCCEEDED(SQLFetch(hstmt)) && SQL_SUCCEEDED(SQLGetData(hstmt, 1, SQL_C_SLONG, &nLeast, 0, &ind)) &&
        ind != SQL_NULL_DATA && SQL_SUCCEEDED(SQLGetData(hstmt, 2, SQL_C_SLONG, &nMost, 0, &ind)) &&
        ind != SQL_NULL_DATA && nLeast == nMost) {
        m_nSessionOffset = nLeast;
        m_bSessionOffsetFixed = TRUE;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
}

/*
** Puts the value about to be written to date column nIndex in its slot: a
** date as the text of the column's type (kept as read when the text read
** still says that date), a text as it is, for the database to read; any
** other type throws eTypeMismatch. A date that is none (a 30 February)
** throws CDBException 22008. A null value leaves the slot to the null state.
*/
void CRowvane::ConformStamp(int nIndex)
{
    const CQueryVar& var = m_Fields.m_values.GetData()[nIndex];
    if (var.IsNull())
        return;
    if (var.m_dwType == DBVT_STRING) {
        WriteSlotText(nIndex, *var.m_pstring, var.m_pstring->GetLength());
        return;
    }
    if (var.m_dwType != DBVT_DATE)
        throw CQueryVar::eTypeMismatch;
    const SColumn& column = m_ColumnPlan.GetData()[nIndex];
    char text[AFX_TIMESTAMP_TEXT_ROOM];
    const int nLength = AfxFormatTimestamp(*var.m_pdate, column.nSQLType, text);
    TIMESTAMP_STRUCT held = column.tsBlank;
    char heldText[AFX_TIMESTAMP_TEXT_ROOM];
    if (AfxParseTimestamp(column.strText, column.strText.GetLength(), column.nSQLType, held) &&
        AfxFormatTimestamp(held, column.nSQLType, heldText) == nLength && std::memcmp(text, heldText, nLength) == 0)
        return;
    WriteSlotText(nIndex, text, nLength);
}

/*
** PostgreSQL's driver gives the text of its own parse, which loses what
** its structure cannot hold. Where its text shows a lost value, or may be
** an infinity, the column is read again as a double, which the driver
** makes from the server's own text: an infinity becomes its text, any
** other lost value (a year past 9999) is thrown. A timestamptz takes the
** session's UTC offset. The slot then holds the database's text.
*/
void CRowvane::ResolveDriverText(int nIndex, SQLULEN nBlockRow)
{
    const SColumn& column = m_ColumnPlan.GetData()[nIndex];
    double d = 0;
    if (DriverLostValue(column.strText)) {
        if (!ReadsAsInfinity(nIndex, nBlockRow, d))
            ThrowStampLost(nIndex, "22008",
                           "a value outside what the driver reads (a year past 9999); select it as text");
        WriteSlotText(nIndex, d > 0 ? "infinity" : "-infinity", d > 0 ? 8 : 9);
        return;
    }
    if (column.strText == kInfinityLookalike && ReadsAsInfinity(nIndex, nBlockRow, d) && d > 0) {
        WriteSlotText(nIndex, "infinity", 8);
        return;
    }
    if (column.nSource == sWithoutZone)
        AppendSessionOffset(nIndex);
}

/* TRUE when the driver reads column nIndex of the current row (of its block) as an infinite double d. */
bool CRowvane::ReadsAsInfinity(int nIndex, SQLULEN nBlockRow, double& d)
{
    if (nBlockRow != kNoBlockRow && !SQL_SUCCEEDED(SQLSetPos(m_hstmt, static_cast<SQLSETPOSIROW>(nBlockRow + 1),
                                                             SQL_POSITION, SQL_LOCK_NO_CHANGE)))
        return false;
    SQLLEN ind = 0;
    return SQL_SUCCEEDED(SQLGetData(m_hstmt, static_cast<SQLUSMALLINT>(nIndex + 1), SQL_C_DOUBLE, &d, sizeof d,
                                    &ind)) &&
           ind != SQL_NULL_DATA && std::isinf(d);
}

/*
** A timestamptz's text with the session's UTC offset where PostgreSQL
** writes it (2024-03-10 07:04:56.789+00, 4713-01-01 00:00:00+00 BC); an
** infinity has none. Where the session's time zone has no fixed offset the
** driver's local time stays as it is: the offset it had cannot be known.
*/
void CRowvane::AppendSessionOffset(int nIndex)
{
    const CString& text = m_ColumnPlan.GetData()[nIndex].strText;
    if (!m_bSessionOffsetFixed || text == "infinity" || text == "-infinity")
        return;
    char offset[16];
    FormatOffset(m_nSessionOffset, offset, sizeof offset);
    const int nLength = text.GetLength();
    const bool bEra = nLength > 3 && std::strcmp(static_cast<const char*>(text) + nLength - 3, " BC") == 0;
    char zoned[96];
    const int nZoned = std::snprintf(zoned, sizeof zoned, "%.*s%s%s", bEra ? nLength - 3 : nLength,
                                     static_cast<const char*>(text), offset, bEra ? " BC" : "");
    if (nZoned < 0 || nZoned >= static_cast<int>(sizeof zoned))
        ThrowStampLost(nIndex, "22008", "a text longer than any timestamp's");
    WriteSlotText(nIndex, zoned, nZoned);
}

/* A value the driver cannot give as the database holds it: the column, the row and why. */
void CRowvane::ThrowStampLost(int nIndex, const char* lpszSQLState, const char* lpszReason) const
{
    CString text;
    text.Format("Column \"%s\", row %lu: the driver gives \"%s\" for %s.",
                static_cast<LPCTSTR>(m_FieldInfos[nIndex].m_strName), m_nRowsRead,
                static_cast<LPCTSTR>(m_ColumnPlan.GetData()[nIndex].strText), lpszReason);
    AfxThrowDBStateException(lpszSQLState, text);
}

}  /* namespace Rowvane */
