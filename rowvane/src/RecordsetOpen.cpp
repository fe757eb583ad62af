/*
** CRowvane: construction, open and close, the next result, the columns
** read once per open and their descriptors, and access to the values.
*/
#include "RecordsetParts.h"

#include <algorithm>
#include <cstring>

#include <platform/Exception.h>

namespace Rowvane {

namespace {

/*
** How a result column of an SQL type is exchanged, bUnsigned when the
** driver describes it as unsigned. Exact numbers, wide and unknown types
** travel as text.
*/
ColumnExchange ColumnOfType(SWORD nSQLType, bool bUnsigned)
{
    switch (nSQLType) {
    case SQL_BIT: return {rBool, DBVT_BOOL};
    case SQL_TINYINT: return {rWide, DBVT_SHORT};
    case SQL_LONGVARBINARY:
    case SQL_VARBINARY:
    case SQL_BINARY: return {rBinary, DBVT_BINARY};
    case SQL_INTEGER: return {rWide, DBVT_LONG};
    case SQL_BIGINT: return {bUnsigned ? rUWide : rWide, DBVT_LONG};
    case SQL_SMALLINT: return {rWide, DBVT_SHORT};
    case SQL_FLOAT:
    case SQL_DOUBLE: return {rDouble, DBVT_DOUBLE};
    case SQL_REAL: return {rSingle, DBVT_SINGLE};
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP: return {rStamp, DBVT_DATE};
    default: return {rText, DBVT_STRING};
    }
}

/* Whether result column nIndex is a BIGINT its driver describes as unsigned. */
bool UnsignedBigInt(SQLHSTMT hstmt, const CODBCFieldInfo& info, int nIndex)
{
    if (info.m_nSQLType != SQL_BIGINT)
        return false;
    SQLLEN nUnsigned = SQL_FALSE;
    const SQLRETURN rc =
        SQLColAttribute(hstmt, static_cast<SQLUSMALLINT>(nIndex + 1), SQL_DESC_UNSIGNED, NULL, 0, NULL, &nUnsigned);
    return SQL_SUCCEEDED(rc) && nUnsigned == SQL_TRUE;
}

}  /* namespace */

IMPLEMENT_DYNAMIC(CRowvane, CRecordset2)

CRowvane::CRowvane(CDatabase* pDatabase)
    : CRecordset2(pDatabase),
      m_ParamTypes(),
      m_nCallForm(notACall),
      m_bCallOutputs(FALSE),
      m_nEditState(0),
      m_bSlotsSettled(false),
      m_nSavedOpenType(CRecordset::forwardOnly),
      m_dwSavedOptions(CRecordset::readOnly),
      m_pDescribedValues(nullptr),
      m_Sinks(10),
      m_nSessionOffset(0),
      m_bSessionOffsetFixed(FALSE),
      m_nRowsRead(0),
      m_nBlockRows(0),
      m_nBlockRowsTaken(0),
      m_bBlockFetch(FALSE),
      m_nNotifyDepth(0),
      m_bSinksRemoved(FALSE)
{
    m_nParams = 0;
    m_nFields = 0;
}

CRowvane::CRowvane(CDatabase* pDatabase, const char* lpszSQL) : CRowvane(pDatabase)
{
    Open(CRecordset::forwardOnly, lpszSQL,
         CRecordset::readOnly | CRecordset::noDirtyFieldCheck | CRecordset::executeDirect);
}

/* A sink's exception cannot leave a destructor: it is traced and dropped. */
CRowvane::~CRowvane()
{
    NotifyCloseDroppingThrows();
    CloseRecordset();
}

/* ---- opening and closing ---- */

/* Every sink frozen while the guard lives. */
class CRowvane::CFrozenSinks {
public:
    explicit CFrozenSinks(CRowvane& rs) : m_rs(rs) { m_rs.FreezeAllEvents(TRUE); }
    ~CFrozenSinks() { m_rs.FreezeAllEvents(FALSE); }
    CFrozenSinks(const CFrozenSinks&) = delete;
    CFrozenSinks& operator=(const CFrozenSinks&) = delete;

private:
    CRowvane& m_rs;
};

/*
** An open recordset is closed first, notified; an edit pending through a
** refusal or a Close ends here, so the new columns take their own types.
*/
BOOL CRowvane::Open(UINT nOpenType, LPCTSTR lpszSQL, DWORD dwOptions)
{
    if (IsOpen())
        Close();
    m_nEditState = 0;
    m_nSavedOpenType = nOpenType;
    m_strSavedSQL = lpszSQL ? lpszSQL : "";
    m_dwSavedOptions = dwOptions;
    m_strQuery = m_strSavedSQL;
    if (m_strQuery.IsEmpty())
        m_strQuery = GetDefaultSQL();

    CString strSQL;
    const ESqlDialect nDialect = DialectOf(m_pDatabase, m_strQuery);
    const std::string types = ScanMarkers(m_strQuery, strSQL, nDialect);
    if (types.size() > MAX_PARAMS)
        ThrowTooManyMarkers(types.size());
    for (size_t i = 0; i < types.size(); ++i) {
        if (types[i])
            ConformValue(m_Params[static_cast<int>(i)], TagOfLetter(types[i]));
    }

    /* A failed open leaves these behind; the base closes what it opened. */
    ForgetColumns();
    std::memcpy(m_ParamTypes, types.data(), types.size());
    m_nParams = static_cast<UINT>(types.size());
    m_nCallForm = CallFormOf(strSQL, nDialect);
    /* PostgreSQL's driver runs a call escape after a comment as plain SQL, its outputs never written. */
    if (m_nCallForm != notACall)
        strSQL = strSQL.Mid(
            static_cast<int>(FindCodeStart(strSQL, static_cast<size_t>(strSQL.GetLength()), nDialect)));
    m_bCallOutputs =
        m_nCallForm != notACall && std::any_of(types.begin(), types.end(), [](char c) { return c != 0; });
    m_Params.SetSize(static_cast<int>(m_nParams));

    BOOL bResult;
    {
        CFrozenSinks frozen(*this);
        bResult = CRecordset::Open(nOpenType, strSQL, dwOptions);
    }
    /* The first fetch described the columns; a statement without them gets none. */
    m_Fields.m_bSizeFixed = TRUE;
    KeepColumnsDescribed();
    NotifySink(NOTIFY_OPEN, 0);
    if (!IsEOF())
        NotifySink(NOTIFY_MOVE, 0);
    return bResult;
}

/* What a sink throws passes on once the recordset is closed. */
void CRowvane::Close()
{
    try {
        NotifySink(NOTIFY_CLOSE, 0);
    } catch (...) {
        CloseRecordset();
        throw;
    }
    CloseRecordset();
}

void CRowvane::CloseRecordset()
{
    CRecordset::Close();
    m_Fields.m_bSizeFixed = FALSE;
    m_nParams = 0;
    ForgetColumns();
    ClearEventSinkList();
}

/* What one result's columns left: the next result or open describes its own. */
void CRowvane::ForgetColumns()
{
    m_nFields = 0;
    m_Columns.RemoveAll();
    m_pDescribedValues = nullptr;
    m_ColumnPlan.RemoveAll();
    ForgetBlock();
    m_nRowsRead = 0;
}

BOOL CRowvane::ReOpen(CDatabase* pDatabase)
{
    if (IsOpen())
        Close();
    m_pDatabase = pDatabase;
    const CString strSQL(m_strSavedSQL);
    return Open(m_nSavedOpenType, strSQL, m_dwSavedOptions);
}

/* Back at a later result, the first result's columns are described and bound anew. */
BOOL CRowvane::Requery()
{
    ConformParams();
    EndPendingEdit();
    if (m_nResultSet != 0) {
        m_Fields.m_bSizeFixed = FALSE;
        ForgetColumns();
    } else {
        KeepFieldRow();
        m_Block.Discard();
        m_nRowsRead = 0;
    }
    const BOOL bResult = CRecordset::Requery();
    m_Fields.m_bSizeFixed = TRUE;
    KeepColumnsDescribed();
    NotifySink(NOTIFY_REQUERY, 0);
    return bResult;
}

/*
** The next result with columns replaces the current one as a new Open's
** would: the field row, the descriptors and the sinks' view follow it.
*/
BOOL CRowvane::FlushResultSet()
{
    EndPendingEdit();
    if (!SeekNextResult()) {
        CRecordset::FlushResultSet();
        SettleCallOutputs();
        return FALSE;
    }
    m_Block.Discard();
    m_Fields.m_bSizeFixed = FALSE;
    ForgetColumns();
    {
        CFrozenSinks frozen(*this);
        CRecordset::FlushResultSet();
    }
    m_Fields.m_bSizeFixed = TRUE;
    KeepColumnsDescribed();
    if (!IsEOF())
        NotifySink(NOTIFY_MOVE, 0);
    NotifySink(NOTIFY_REQUERY, 0);
    return TRUE;
}

/* ---- exchange ---- */

void CRowvane::PreBindFields()
{
    if (m_nFields == 0) {
        m_nFields = static_cast<UINT>(GetODBCFieldCount());
        const int nFields = static_cast<int>(m_nFields);
        m_FieldInfos.SetSize(nFields);
        for (int i = 0; i < nFields; ++i)
            GetODBCFieldInfo(static_cast<short>(i), m_FieldInfos[i]);
        m_Fields.SetSize(nFields);
        MakeColumnPlan();
        PlanStampColumns();
        m_bBlockFetch = BlockFits() && PlanBlock();
    }
    AllocStatusArrays();
}

/* How each column is exchanged and settled, read from its column information once per open. */
void CRowvane::MakeColumnPlan()
{
    const int nFields = m_FieldInfos.GetSize();
    m_ColumnPlan.RemoveAll();
    m_ColumnPlan.SetSize(nFields);
    for (int i = 0; i < nFields; ++i) {
        SColumn& column = m_ColumnPlan[i];
        static_cast<ColumnExchange&>(column) =
            ColumnOfType(m_FieldInfos[i].m_nSQLType, UnsignedBigInt(m_hstmt, m_FieldInfos[i], i));
    }
}

/* A fetch that found no result set: both ends, the output parameters, one notification. */
void CRowvane::ReachEnd()
{
    if (m_bEOF)
        return;
    m_bBOF = m_bEOF = TRUE;
    SeekNextResult();
    FixupWithoutFetch();
    NotifySink(NOTIFY_MOVE, 0);
}

/* The column descriptors, made again when the field row is not where they were made. */
void CRowvane::KeepColumnsDescribed()
{
    if (m_Fields.m_values.GetData() != m_pDescribedValues)
        DescribeColumns();
}

/*
** One descriptor per result column, over the field row where it is now.
** Descriptors already there are updated in place, so that references to
** them stay valid.
*/
void CRowvane::DescribeColumns()
{
    const int nColumns = std::min<int>(GetODBCFieldCount(), m_Fields.m_values.GetSize());
    m_Columns.SetSize(nColumns);
    for (int i = 0; i < nColumns; ++i)
        m_Columns[i] = CQueryCol(m_Fields[i], m_FieldInfos[i]);
    m_pDescribedValues = m_Fields.m_values.GetData();
}

/* ---- helpers ---- */

void CRowvane::ThrowTooManyMarkers(size_t nMarkers)
{
    CString strMessage;
    strMessage.Format("The SQL text has %zu parameter markers; a recordset takes at most %d.", nMarkers,
                      static_cast<int>(MAX_PARAMS));
    AfxThrowDBStateException("54000", strMessage);
}

/* ---- value access ---- */

/* An open recordset keeps one value per result column: its row does not grow. */
CQueryVar& CRowvane::FieldPastEnd(int nIndex)
{
    if (IsOpen())
        throw CQueryVar::eOutOfRange;
    return m_Fields[nIndex];
}

CQueryVar& CRowvane::Field(const char* lpszName)
{
    if (lpszName == NULL)
        throw CQueryVar::eOutOfRange;
    const int nColumns = std::min<int>(GetODBCFieldCount(), m_FieldInfos.GetSize());
    for (int i = 0; i < nColumns; ++i) {
        if (std::strcmp(m_FieldInfos[i].m_strName, lpszName) == 0)
            return m_Fields[i];
    }
    throw CQueryVar::eOutOfRange;
}

/* Set for every parameter of every execution, so the common case reads the row in line. */
CQueryVar& CRowvane::Param(int nIndex)
{
    if (nIndex >= 0 && nIndex < m_Params.m_values.GetSize())
        return m_Params.m_values.GetData()[nIndex];
    if (IsOpen())
        throw CQueryVar::eOutOfRange;
    return m_Params[nIndex];
}

CQueryCol& CRowvane::Column(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_Columns.GetSize())
        throw CQueryVar::eOutOfRange;
    return m_Columns[nIndex];
}

CQueryCol& CRowvane::Column(const char* lpszName)
{
    if (lpszName == NULL)
        throw CQueryVar::eOutOfRange;
    for (int i = 0; i < m_Columns.GetSize(); ++i) {
        if (std::strcmp(m_Columns[i].Name(), lpszName) == 0)
            return m_Columns[i];
    }
    throw CQueryVar::eOutOfRange;
}

CRowvane::operator CStringArray&()
{
    const int nFields = m_Fields.Columns();
    m_RowTexts.SetSize(nFields);
    for (int i = 0; i < nFields; ++i) {
        CQueryVar& var = m_Fields[i];
        m_RowTexts[i] = var.IsNull() ? kNullMarker : static_cast<const char*>(var);
    }
    return m_RowTexts;
}

CQueryVariant& CRowvane::operator=(CQueryVariant& row)
{
    row = m_Fields;
    return row;
}

short CRowvane::SetDecimalDigits(short nDigits)
{
    const short nPrevious = m_Fields.SetDecimalDigits(nDigits);
    NotifySink(NOTIFY_FORMATCHANGED, 0xFF);
    return nPrevious;
}

const char* CRowvane::SetDateFormat(const char* lpszFormat)
{
    const char* lpszPrevious = m_Fields.SetDateFormat(lpszFormat);
    NotifySink(NOTIFY_FORMATCHANGED, 0xFE);
    return lpszPrevious;
}

/*
** Every notification passes here, every move included: the test for sinks
** stays in line, the walk is in Sink.cpp.
*/
void CRowvane::NotifySink(ENOTIFICATION nNotification, long lArg)
{
    if (nNotification < NOTIFY_OPEN || nNotification > NOTIFY_FORMATCHANGED || m_Sinks.IsEmpty())
        return;
    WalkSinks(nNotification, lArg, false);
}

}  /* namespace Rowvane */
