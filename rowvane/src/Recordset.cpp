/*
** CRowvane: construction, open and close, the exchange of parameters and
** columns, the fix-up after each fetch, navigation, editing and value
** access. What runs for every row is here, so that it stays in line.
*/
#include "rowvane/Recordset.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>
#include <typeinfo>

#include <platform/DateTime.h>
#include <platform/DriverName.h>
#include <platform/Exception.h>
#include <platform/TimestampText.h>

#include "rowvane/SqlLexer.h"

#include "Shared.h"

namespace Rowvane {

namespace {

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

/* The storage code of an integer column: its value holds no storage or a text. */
const int kWideStorage = 0xFF;
/* The storage code of an rStamp column: its value holds a date or a text. */
const int kStampStorage = 0xFE;

/* A column read through a slot of the recordset: its value's storage follows each row's value. */
bool SlotStorage(int nStorage)
{
    return nStorage == kWideStorage || nStorage == kStampStorage;
}

/* The characters a text column's buffer is bound with. */
const int kBoundText = 255;

/*
** The bytes of a date or time cell of a block fetch where column sizes are
** limits: every text the drivers give of such a column and its terminator
** (a MariaDB TIME, up to -838:59:59.999999, outruns its described size).
*/
const SQLLEN kStampCell = 64;

/*
** The most bytes a text column of a block fetch may take (a cell holds them
** and the terminator); the most bytes a character takes (UTF-8's, and the
** most of any server encoding); the most the arrays take.
*/
const SQLLEN kBlockTextMost = 4095;
const SQLLEN kCharacterBytesMost = 4;
const size_t kBlockBytes = 1 << 20;

/* How the message of a block fetch's text too long for its cell begins. */
const char kBlockCutText[] = "String data, right truncated in a block fetch";

struct ColumnExchange {
    Routine routine;
    DWORD dwType;  /* the value type the column shows */
};

Routine RoutineOfTag(DWORD dwType)
{
    switch (dwType) {
    case DBVT_NULL:
    case DBVT_BOOL: return rBool;
    case DBVT_UCHAR: return rByte;
    case DBVT_SHORT: return rInt;
    case DBVT_LONG: return rLong;
    case DBVT_SINGLE: return rSingle;
    case DBVT_DOUBLE: return rDouble;
    case DBVT_DATE: return rDate;
    case DBVT_STRING: return rText;
    case DBVT_BINARY: return rBinary;
    default: return rNone;
    }
}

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

/*
** A column's exchange packed in one word, read once per open: the routine,
** the value type and the storage kind.
*/
DWORD PackKind(SWORD nSQLType, bool bUnsigned)
{
    const ColumnExchange column = ColumnOfType(nSQLType, bUnsigned);
    const int nStorage = IsWide(column.routine)    ? kWideStorage
                         : column.routine == rStamp ? kStampStorage
                                                    : StorageOfTag(column.dwType);
    return static_cast<DWORD>(column.routine) | (column.dwType << 8) | (static_cast<DWORD>(nStorage) << 16);
}

ColumnExchange KindExchange(DWORD dwKind)
{
    return {static_cast<Routine>(dwKind & 0xFF), (dwKind >> 8) & 0xFF};
}

int KindStorage(DWORD dwKind)
{
    return static_cast<int>(dwKind >> 16);
}

/* Column routines whose fix-up of a fetched column is only its null state: rSingle and rDouble. */
bool FixedSize(Routine routine)
{
    return routine == rSingle || routine == rDouble;
}

/* What the routine's fix-up stores in a variable whose column came back NULL. */
void StoreNullValue(CQueryVar& var, Routine routine)
{
    switch (routine) {
    case rSingle: var.m_fltVal = AFX_RFX_SINGLE_PSEUDO_NULL; break;
    case rDouble: var.m_dblVal = AFX_RFX_DOUBLE_PSEUDO_NULL; break;
    default: break;
    }
}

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
    /* A length BoundTextLength gives lies within the buffer: ReleaseBuffer need not clamp it. */
    if (nWritten > value.GetAllocLength())
        __builtin_unreachable();
    value.ReleaseBuffer(nWritten);
    return true;
}

/*
** The address the platform binds for the value's storage of that kind: a
** text's buffer, else the storage itself.
*/
const void* BoundAddress(const CQueryVar& var, int nStorage)
{
    switch (nStorage) {
    case CQueryVar::STORAGE_STRING: return static_cast<LPCTSTR>(*var.m_pstring);
    case CQueryVar::STORAGE_DATE: return var.m_pdate;
    case CQueryVar::STORAGE_BINARY: return var.m_pbinary;
    default: return &var.m_dblVal;
    }
}

/* The value's type after an exchange with no edit pending: its column's, or null. */
void GiveFetchedType(const CRecordset& rs, CQueryVar& var, const ColumnExchange& column, int nIndex)
{
    var.m_dwType = column.dwType;
    if (rs.IsFieldStatusNull(static_cast<DWORD>(nIndex)))
        var.m_dwType = DBVT_NULL;
}

/* A value type a column of another routine than rWide takes: its own, or for a date column its text. */
bool FieldTypeAccepted(DWORD dwType, const ColumnExchange& column)
{
    return dwType == column.dwType || (column.routine == rStamp && dwType == DBVT_STRING);
}

bool FitsLong(int64_t n)
{
    return n >= std::numeric_limits<LONG>::min() && n <= std::numeric_limits<LONG>::max();
}

bool FitsShort(int64_t n)
{
    return n >= std::numeric_limits<short>::min() && n <= std::numeric_limits<short>::max();
}

/*
** The exact decimal integer text spells, when it is one an int64_t holds;
** bUnsigned, one a uint64_t holds, given as its bits.
*/
bool ParseWide(const char* text, int64_t& n, bool bUnsigned)
{
    const bool bNegative = *text == '-';
    const char* p = bNegative ? text + 1 : text;
    if (*p == '\0' || (bNegative && bUnsigned))
        return false;
    uint64_t magnitude = 0;
    const uint64_t limit = bUnsigned ? std::numeric_limits<uint64_t>::max()
                           : bNegative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        const unsigned digit = static_cast<unsigned>(*p - '0');
        if (magnitude > (limit - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    n = bNegative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

/*
** The values an edit may write to an integer column of that SQL type: a
** byte (signed or not), a short, or any 64-bit integer for the rest.
*/
bool EditableWide(SWORD nSQLType, int64_t n)
{
    switch (nSQLType) {
    case SQL_TINYINT: return n >= -128 && n <= 255;
    case SQL_SMALLINT: return FitsShort(n);
    default: return true;
    }
}

void Exchange(CFieldExchange* pFX, const char* szName, CQueryVar& var, Routine routine)
{
    switch (routine) {
    case rBool: RFX_Bool(pFX, szName, var.m_boolVal); break;
    case rByte: RFX_Byte(pFX, szName, var.m_chVal); break;
    case rInt: RFX_Int(pFX, szName, var.m_lVal); break;
    case rLong: RFX_Long(pFX, szName, var.m_lVal); break;
    case rSingle: RFX_Single(pFX, szName, var.m_fltVal); break;
    case rDouble: RFX_Double(pFX, szName, var.m_dblVal); break;
    case rDate: RFX_Date(pFX, szName, *var.m_pdate); break;
    case rText: CTamsel::RFX_Text(pFX, szName, *var.m_pstring, kBoundText, SQL_VARCHAR, 0); break;
    case rBinary: RFX_LongBinary(pFX, szName, *var.m_pbinary); break;
    case rWide:
    case rUWide:
    case rStamp:
    case rNone: break;
    }
}

bool IsNumber(DWORD dwType)
{
    return dwType >= DBVT_BOOL && dwType <= DBVT_DOUBLE;
}

/*
** A floating value as the integer T, truncated as a C++ conversion does;
** a value T cannot hold (or NaN) is refused rather than left undefined.
*/
template <class T>
T FloatToInteger(double d)
{
    const double lo = static_cast<double>(std::numeric_limits<T>::min()) - 1.0;
    const double hi = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
    if (!(d > lo && d < hi))
        throw CQueryVar::eTypeMismatch;
    return static_cast<T>(d);
}

template <class T>
T FloatTo(double d)
{
    if constexpr (std::is_same_v<T, bool>) {
        return d != 0;
    } else if constexpr (std::is_integral_v<T>) {
        return FloatToInteger<T>(d);
    } else if constexpr (std::is_same_v<T, float>) {
        if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
            throw CQueryVar::eTypeMismatch;
        return static_cast<float>(d);
    } else {
        return d;
    }
}

/* An integer as the number type T; an integer T cannot hold is refused, never wrapped. */
template <class T>
T IntegerTo(long n)
{
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        if (n < static_cast<long>(std::numeric_limits<T>::min()) ||
            n > static_cast<long>(std::numeric_limits<T>::max()))
            throw CQueryVar::eTypeMismatch;
    }
    return static_cast<T>(n);
}

/* The scalar held by var as T, converted by value. */
template <class T>
T ScalarAs(const CQueryVar& var)
{
    switch (var.m_dwType) {
    case DBVT_BOOL: return static_cast<T>(var.m_boolVal != 0);
    case DBVT_UCHAR: return IntegerTo<T>(var.m_chVal);
    case DBVT_SHORT: return IntegerTo<T>(var.m_iVal);
    case DBVT_LONG: return IntegerTo<T>(var.m_lVal);
    case DBVT_SINGLE: return FloatTo<T>(var.m_fltVal);
    default: return FloatTo<T>(var.m_dblVal);
    }
}

/* Converts a number held by var to the number type dwType, in place. */
void ConvertNumber(CQueryVar& var, DWORD dwType)
{
    switch (dwType) {
    case DBVT_BOOL: var.m_boolVal = ScalarAs<bool>(var) ? TRUE : FALSE; break;
    case DBVT_UCHAR: var.m_chVal = ScalarAs<unsigned char>(var); break;
    case DBVT_SHORT: var.m_iVal = ScalarAs<short>(var); break;
    case DBVT_LONG: var.m_lVal = ScalarAs<LONG>(var); break;
    case DBVT_SINGLE: var.m_fltVal = ScalarAs<float>(var); break;
    default: var.m_dblVal = ScalarAs<double>(var); break;
    }
    var.m_dwType = dwType;
}

}  /* namespace */

/*
** A value about to be exchanged as dwType: a number of another number type
** is converted by value, any value bound for text becomes its text form,
** every other change of kind is refused. Null values stay as they are.
*/
static void ConformValue(CQueryVar& var, DWORD dwType)
{
    if (var.IsNull() || var.m_dwType == dwType)
        return;
    if (dwType == DBVT_STRING) {
        var = static_cast<const char*>(var);
        return;
    }
    if (!IsNumber(dwType) || !IsNumber(var.m_dwType))
        throw CQueryVar::eTypeMismatch;
    ConvertNumber(var, dwType);
}

IMPLEMENT_DYNAMIC(CRowvane, CRecordset2)

CRowvane::CRowvane(CDatabase* pDatabase)
    : CRecordset2(pDatabase),
      m_ParamTypes(),
      m_nCallForm(notACall),
      m_bCallOutputs(FALSE),
      m_nEditState(0),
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
      m_nBlockWide(0),
      m_nBlockFixed(0),
      m_nBlockStamps(0),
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

/*
** The platform holds the addresses it bound. A caller who gave a column
** value another kind of storage, or resized the field row, has moved them:
** the row is put back to one value per column, the descriptors follow the
** values, and the platform binds the columns again before its next fetch.
*/
inline __attribute__((always_inline)) void CRowvane::KeepFieldBindings()
{
    if (!IsOpen() || m_nFields == 0)
        return;
    if (m_bBlockFetch) {
        KeepColumnsDescribed();
        GiveColumnStorage();
        return;
    }
    if (AFX_LIKELY(m_nEditState == 0 && FieldBindingsInPlace()))
        return;
    RestoreFieldBindings();
}

/* The field row where its columns were bound and described, every binding holding. */
inline __attribute__((always_inline)) bool CRowvane::FieldBindingsInPlace() const
{
    return m_Fields.m_values.GetSize() == static_cast<int>(m_nFields) &&
           m_Fields.m_values.GetData() == m_pDescribedValues && FieldBindingsHold();
}

/* A plain CRowvane (its DoFieldExchange this class's own) on a forward-only cursor, no edit under way. */
inline __attribute__((always_inline)) bool CRowvane::FetchesInPlace() const
{
    return m_nCursorType == SQL_CURSOR_FORWARD_ONLY && m_nEditMode == CRecordset::noMode &&
           typeid(*this) == typeid(CRowvane);
}

/*
** Every test Move makes before its fetch, passed at once: no parameters to
** conform, no edit to end, open with result columns at neither end, moving
** to the next row in place, the bindings holding (a block fetch's
** descriptors in place).
*/
inline __attribute__((always_inline)) bool CRowvane::MovesInPlace(WORD wFetchType) const
{
    if (m_nParams != 0 || m_nEditState != 0 || wFetchType != SQL_FETCH_NEXT || !m_bOpen || m_bEOF || m_bBOF ||
        m_nResultCols == 0)
        return false;
    /* A block fetch binds no value: only the descriptors follow the field row. */
    if (m_bBlockFetch)
        return m_Fields.m_values.GetData() == m_pDescribedValues;
    return FetchesInPlace() && FieldBindingsInPlace();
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
    m_ColumnKinds.RemoveAll();
    m_ColumnPlan.RemoveAll();
    m_BoundColumns.RemoveAll();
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
        KeepFieldBindings();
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
        m_ColumnKinds.SetSize(nFields);
        m_WideSlots.SetSize(nFields);
        for (int i = 0; i < nFields; ++i)
            m_ColumnKinds[i] = PackKind(m_FieldInfos[i].m_nSQLType, UnsignedBigInt(m_hstmt, m_FieldInfos[i], i));
        MakeColumnPlan();
        PlanStampColumns();
        m_bBlockFetch = BlockFits() && PlanBlock();
    }
    AllocStatusArrays();
}

/* The per-row work of each column, read from its kind once per open. */
void CRowvane::MakeColumnPlan()
{
    const int nFields = m_ColumnKinds.GetSize();
    m_ColumnPlan.SetSize(nFields);
    m_BoundColumns.SetSize(0);
    for (int i = 0; i < nFields; ++i) {
        const DWORD dwKind = m_ColumnKinds[i];
        const ColumnExchange column = KindExchange(dwKind);
        m_ColumnPlan[i].nRoutine = column.routine;
        m_ColumnPlan[i].dwType = column.dwType;
        if (SlotStorage(KindStorage(dwKind)))
            continue;
        SBoundColumn bound = {i, KindStorage(dwKind), 0};
        m_BoundColumns.Add(bound);
    }
}

void CRowvane::DoFieldExchange(CFieldExchange* pFX)
{
    if (pFX->m_nOperation == CFieldExchange::Fixup && m_nEditState == 0) {
        FixupRow(pFX);
        return;
    }
    if (m_nParams != 0)
        BindParams(pFX);
    if (m_bBlockFetch && pFX->m_nOperation == CFieldExchange::BindFieldToColumn) {
        BindBlock(pFX);
        return;
    }
    BindFields(pFX);
}

/* The fix-up after a fetch: the parameters, the columns, a call's outputs. */
void CRowvane::FixupRow(CFieldExchange* pFX)
{
    if (m_nParams != 0)
        BindParams(pFX);
    FixupFields();
}

/* The platform's move, for a derived class or a scrollable cursor. */
void CRowvane::MoveThroughBase(long nRows, WORD wFetchType)
{
    CRecordset::Move(nRows, wFetchType);
    if (m_bEOF)
        SettleCallOutputs();
}

/* Once a call's results are all read, the last one may hold its outputs. */
void CRowvane::SettleCallOutputs()
{
    if (m_bCallOutputs && m_bResultsDone)
        NullOutputsOfCall();
}

/*
** A driver may leave the indicator of a NULL output parameter as it was,
** and write the value of a parameter sent as NULL as text into a numeric
** buffer (MariaDB's); the call's last result, a row of the outputs, holds
** them right (a procedure's own result sets come before it). When that
** result has one column per typed marker, column k of its last row
** settles the k-th typed parameter: a NULL makes it null, a number or text
** of its letter's kind replaces what the driver wrote.
*/
void CRowvane::NullOutputsOfCall()
{
    const int nParams = static_cast<int>(m_nParams);
    int nTyped = 0;
    for (int i = 0; i < nParams; ++i)
        nTyped += m_ParamTypes[i] != 0;
    if (nTyped != static_cast<int>(m_nFields) || m_Fields.m_values.GetSize() < nTyped)
        return;
    const CQueryVar* pFields = m_Fields.m_values.GetData();
    int k = 0;
    for (int i = 0; i < nParams; ++i) {
        if (!m_ParamTypes[i])
            continue;
        CQueryVar& field = const_cast<CQueryVar&>(pFields[k++]);
        if (field.IsNull())
            m_Params[i].SetNull();
        else
            TakeCallOutput(m_Params[i], m_ParamTypes[i], field);
    }
}

/* The output of a typed marker from the call's result; other kinds stay. */
void CRowvane::TakeCallOutput(CQueryVar& param, char letter, CQueryVar& field)
{
    try {
        switch (letter) {
        case 'L': param = static_cast<long>(field); break;
        case 'I': param = static_cast<short>(field); break;
        case 'Y': param = static_cast<unsigned char>(field); break;
        case 'F': param = static_cast<float>(field); break;
        case 'D': param = static_cast<double>(field); break;
        case 'C': param = static_cast<const char*>(field); break;
        default: break;
        }
    } catch (CQueryVar::eException) {
    }
}

/* Outside a call every parameter is input only: the fix-up has nothing to read back. */
void CRowvane::BindParams(CFieldExchange* pFX)
{
    ASSERT(m_Params.m_values.GetSize() == static_cast<int>(m_nParams));
    if (pFX->m_nOperation == CFieldExchange::Fixup && m_nCallForm == notACall)
        return;
    const int nParams = static_cast<int>(m_nParams);
    for (int i = 0; i < nParams; ++i) {
        if (m_ParamTypes[i])
            BindTypedParam(pFX, i);
        else
            BindUntypedParam(pFX, i);
    }
}

/*
** A null one is exchanged through its scalar storage, which overlaps the
** pointer of retained storage: that storage is let go first.
*/
void CRowvane::BindUntypedParam(CFieldExchange* pFX, int nIndex)
{
    CQueryVar& var = m_Params[nIndex];
    const Routine routine = RoutineOfTag(var.m_dwType);
    if (routine == rNone)
        return;
    if (var.IsNull())
        var.ChangeDataType(CQueryVar::STORAGE_NONE);
    if (var.m_dwType == DBVT_SHORT)
        var.m_lVal = var.m_iVal;  /* the exchange sends all 32 bits */
    pFX->SetFieldType(CFieldExchange::inputParam);
    SetParamNull(nIndex, var.IsNull());
    Exchange(pFX, "", var, routine);
}

/*
** A typed parameter is sent as its letter's type; a null one (never
** assigned, or given SQL_NULL) as NULL of that type. In a call the fix-up
** after execution makes it null when the statement returns NULL.
*/
void CRowvane::BindTypedParam(CFieldExchange* pFX, int nIndex)
{
    const UINT nDirection = TypedParamDirection(nIndex);
    const UINT nOperation = pFX->m_nOperation;
    if (nOperation == CFieldExchange::Fixup && nDirection == CFieldExchange::inputParam)
        return;
    CQueryVar& var = m_Params[nIndex];
    const DWORD dwType = TagOfLetter(m_ParamTypes[nIndex]);
    const BOOL bWasNull = var.IsNull();
    ConformValue(var, dwType);
    const int nOldStorage = var.m_nStorage;
    var.ChangeDataType(StorageOfTag(dwType));
    var.m_dwType = dwType;
    if (nOldStorage != var.m_nStorage && var.m_nStorage == CQueryVar::STORAGE_NONE)
        var.m_dblVal = 0;
    if (dwType == DBVT_SHORT)
        var.m_lVal = var.m_iVal;

    pFX->SetFieldType(nDirection);
    /* Sent null or not; after execution the exchange marks it null from the driver's indicator. */
    SetParamNull(nIndex, nOperation == CFieldExchange::BindParam && bWasNull);
    Exchange(pFX, "", var, RoutineOfTag(dwType));
    if (nOperation == CFieldExchange::Fixup ? IsParamStatusNull(nIndex) : bWasNull)
        var.SetNull();
}

/*
** Input and output only in "CALL p" and "{call p}". Elsewhere input: a
** driver may read past its own memory when a statement it executes
** directly has input/output parameters (PostgreSQL's, with a binary one).
** In "{? = call f}" the first marker is the value returned, an output, and
** the function's arguments are input (PostgreSQL's driver fails such a call
** with input/output arguments: "GetData to Procedure return failed").
*/
UINT CRowvane::TypedParamDirection(int nIndex) const
{
    if (m_nCallForm == procedureCall)
        return CFieldExchange::inoutParam;
    if (m_nCallForm == callReturningValue && nIndex == 0)
        return CFieldExchange::outputParam;
    return CFieldExchange::inputParam;
}

/* The field row, grown to one value per bound column if it is shorter. */
CQueryVar* CRowvane::BoundValues()
{
    const int nFields = static_cast<int>(m_nFields);
    if (m_Fields.m_values.GetSize() < nFields)
        m_Fields.SetSize(nFields);
    return m_Fields.m_values.GetData();
}

void CRowvane::BindFields(CFieldExchange* pFX)
{
    const int nFields = static_cast<int>(m_nFields);
    CQueryVar* pValues = BoundValues();
    const CODBCFieldInfo* pInfos = m_FieldInfos.GetData();
    const DWORD* pKinds = m_ColumnKinds.GetData();
    const bool bEditing = m_nEditState != 0;
    for (int i = 0; i < nFields; ++i) {
        CQueryVar& var = pValues[i];
        const ColumnExchange column = KindExchange(pKinds[i]);
        if (IsWide(column.routine)) {
            BindWideField(pFX, i);
            continue;
        }
        if (column.routine == rStamp) {
            BindStampField(pFX, i);
            continue;
        }
        if (bEditing)
            ConformValue(var, column.dwType);
        const int nStorage = KindStorage(pKinds[i]);
        if (var.m_nStorage != nStorage)
            var.ChangeDataType(nStorage);
        if (bEditing)
            SetFieldNullAt(static_cast<DWORD>(i), static_cast<void*>(var), var.IsNull());
        pFX->SetFieldType(CFieldExchange::outputColumn);
        Exchange(pFX, pInfos[i].m_strName, var, column.routine);
        if (pFX->m_nOperation == CFieldExchange::BindFieldToColumn && column.routine == rText)
            KeepBoundRoom(i);
        if (!bEditing)
            GiveFetchedType(*this, var, column, i);
    }
}

/* What a text column's buffer was bound with, for the check before each fetch. */
void CRowvane::KeepBoundRoom(int nIndex)
{
    SBoundColumn* pBound = m_BoundColumns.GetData();
    const int nBound = m_BoundColumns.GetSize();
    for (int k = 0; k < nBound; ++k) {
        if (pBound[k].nIndex == nIndex)
            pBound[k].nBoundRoom = m_Fields.m_values.GetData()[nIndex].m_pstring->GetAllocLength();
    }
}

/*
** An integer column is exchanged through its 64-bit slot: while an edit is
** pending the value is written into the slot first; otherwise the value is
** made again from the slot afterwards.
*/
void CRowvane::BindWideField(CFieldExchange* pFX, int nIndex)
{
    CQueryVar& var = m_Fields.m_values.GetData()[nIndex];
    int64_t& slot = m_WideSlots[nIndex];
    const bool bEditing = m_nEditState != 0;
    if (bEditing) {
        ConformWide(nIndex);
        SetFieldNullAt(static_cast<DWORD>(nIndex), &slot, var.IsNull());
    }
    pFX->SetFieldType(CFieldExchange::outputColumn);
    if (KindExchange(m_ColumnKinds[nIndex]).routine == rUWide)
        RFX_UBigInt(pFX, m_FieldInfos[nIndex].m_strName, reinterpret_cast<uint64_t&>(slot));
    else
        RFX_BigInt(pFX, m_FieldInfos[nIndex].m_strName, slot);
    if (!bEditing)
        SetFetchedType(nIndex);
}

/*
** Checks a value about to be written to integer column nIndex and puts it
** in the column's slot: a number as the column's type would take it, or
** the exact text of an integer; one the column cannot take (a negative one
** for an unsigned BIGINT) throws eTypeMismatch. A null value leaves the
** slot to the null state.
*/
void CRowvane::ConformWide(int nIndex)
{
    CQueryVar& var = m_Fields.m_values.GetData()[nIndex];
    if (var.IsNull())
        return;
    const ColumnExchange column = KindExchange(m_ColumnKinds[nIndex]);
    const bool bUnsigned = column.routine == rUWide;
    int64_t n;
    if (var.m_dwType == DBVT_STRING) {
        if (!ParseWide(*var.m_pstring, n, bUnsigned))
            throw CQueryVar::eTypeMismatch;
    } else {
        const DWORD dwType = var.m_dwType == DBVT_LONG ? DBVT_LONG : column.dwType;
        ConformValue(var, dwType);
        n = dwType == DBVT_SHORT ? var.m_iVal : var.m_lVal;
        if (bUnsigned && n < 0)
            throw CQueryVar::eTypeMismatch;
    }
    if (!EditableWide(m_FieldInfos[nIndex].m_nSQLType, n))
        throw CQueryVar::eTypeMismatch;
    m_WideSlots[nIndex] = n;
}

/*
** An integer column's value from the n of its slot: the column's type when
** that holds n, else a long, else the exact text. bUnsigned: the slot holds
** the bits of an unsigned value, past INT64_MAX when n is negative.
*/
inline __attribute__((always_inline)) void CRowvane::StoreWide(CQueryVar& var, int64_t n, DWORD dwType,
                                                               bool bUnsigned)
{
    if (AFX_UNLIKELY(!FitsLong(n) || var.m_nStorage != CQueryVar::STORAGE_NONE || (bUnsigned && n < 0))) {
        StoreWideSlowly(var, n, dwType, bUnsigned);
        return;
    }
    var.m_lVal = static_cast<LONG>(n);
    var.m_dwType = DBVT_LONG;
    if (dwType == DBVT_SHORT && AFX_LIKELY(FitsShort(n))) {
        var.m_iVal = static_cast<short>(n);
        var.m_dwType = DBVT_SHORT;
    }
}

/* StoreWide for a value past 32 bits (an unsigned one past INT64_MAX), or one that held a text before. */
__attribute__((noinline)) void CRowvane::StoreWideSlowly(CQueryVar& var, int64_t n, DWORD dwType, bool bUnsigned)
{
    const bool bPastSigned = bUnsigned && n < 0;
    if (FitsLong(n) && !bPastSigned) {
        var.ChangeDataType(CQueryVar::STORAGE_NONE);
        StoreWide(var, n, dwType, false);
        return;
    }
    /* Room for any 64-bit integer, so that the rows after it allocate nothing. */
    const int kMostDigits = 20;
    var.ChangeDataType(CQueryVar::STORAGE_STRING);
    CString& text = *var.m_pstring;
    char* pText = text.GetBuffer(kMostDigits);
    const int nLength = bPastSigned
                            ? std::snprintf(pText, kMostDigits + 1, "%" PRIu64, static_cast<uint64_t>(n))
                            : std::snprintf(pText, kMostDigits + 1, "%" PRId64, n);
    text.ReleaseBuffer(nLength);
    var.m_dwType = DBVT_STRING;
}

/* ---- date and time columns ---- */

namespace {

/* How the driver's text of a date or time column stands to the database's. */
enum StampSource {
    sAsStored,    /* the database's own text */
    sReparsed,    /* PostgreSQL's driver: its own parse of the server's text, written out again */
    sWithoutZone  /* the same for a timestamptz, which also comes without its UTC offset */
};

/* The row of a block that is none: a one-row fetch reads its current row. */
const SQLULEN kNoBlockRow = ~SQLULEN{0};

/* PostgreSQL's driver writes a timestamp of infinity as this, which a timestamp may also hold. */
const char kInfinityLookalike[] = "9999-12-31 23:59:59";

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
    m_StampColumns.SetSize(nFields);
    bool bReparsed = false;
    bool bZoned = false;
    TIMESTAMP_STRUCT today = TIMESTAMP_STRUCT();
    for (int i = 0; i < nFields; ++i) {
        if (m_ColumnPlan[i].nRoutine != rStamp)
            continue;
        if (today.year == 0) {
            const COleDateTime now = COleDateTime::GetCurrentTime();
            today.year = static_cast<SQLSMALLINT>(now.GetYear());
            today.month = static_cast<SQLUSMALLINT>(now.GetMonth());
            today.day = static_cast<SQLUSMALLINT>(now.GetDay());
            bReparsed = DriverReparsesDates();
        }
        SStampColumn& column = m_StampColumns[i];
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
** A date or time column is exchanged through the text of its slot: while
** an edit is pending the value is written into the slot first; otherwise
** the value is made again from the slot afterwards.
*/
void CRowvane::BindStampField(CFieldExchange* pFX, int nIndex)
{
    CQueryVar& var = m_Fields.m_values.GetData()[nIndex];
    const bool bEditing = m_nEditState != 0;
    if (bEditing) {
        ConformStamp(nIndex);
        SetFieldNullAt(static_cast<DWORD>(nIndex), &m_StampColumns.GetData()[nIndex].strText, var.IsNull());
    }
    pFX->SetFieldType(CFieldExchange::outputColumn);
    ExchangeStampText(pFX, nIndex);
    if (!bEditing)
        SetFetchedType(nIndex);
}

/* A date's text goes to the database as text: the driver does not parse it. */
void CRowvane::ExchangeStampText(CFieldExchange* pFX, int nIndex)
{
    CTamsel::RFX_Text(pFX, m_FieldInfos[nIndex].m_strName, m_StampColumns.GetData()[nIndex].strText, kBoundText,
                      SQL_VARCHAR, 0);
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
        WriteStampText(nIndex, *var.m_pstring, var.m_pstring->GetLength());
        return;
    }
    if (var.m_dwType != DBVT_DATE)
        throw CQueryVar::eTypeMismatch;
    const SStampColumn& column = m_StampColumns.GetData()[nIndex];
    char text[AFX_TIMESTAMP_TEXT_ROOM];
    const int nLength = AfxFormatTimestamp(*var.m_pdate, column.nSQLType, text);
    TIMESTAMP_STRUCT held = column.tsBlank;
    char heldText[AFX_TIMESTAMP_TEXT_ROOM];
    if (AfxParseTimestamp(column.strText, column.strText.GetLength(), column.nSQLType, held) &&
        AfxFormatTimestamp(held, column.nSQLType, heldText) == nLength && std::memcmp(text, heldText, nLength) == 0)
        return;
    WriteStampText(nIndex, text, nLength);
}

/*
** Writes the slot of column nIndex. A one-row fetch binds it: should its
** buffer move to hold the text, the platform binds it again before the
** next fetch.
*/
void CRowvane::WriteStampText(int nIndex, const char* lpszText, int nLength)
{
    CString& slot = m_StampColumns.GetData()[nIndex].strText;
    char* p = slot.GetBuffer(nLength);
    std::memcpy(p, lpszText, static_cast<size_t>(nLength));
    slot.ReleaseBuffer(nLength);
    if (!m_bBlockFetch && p != m_rgFieldInfos[nIndex].m_pvBindAddress)
        m_bRebindColumns = TRUE;
}

/*
** The fix-up of a date or time column: its text, read whole into the slot
** or by its routine, made the database's own, then the value. A fix-up
** without a fetched row (the end) has no driver's text to mend.
*/
inline __attribute__((always_inline)) void CRowvane::FixupStamp(int nIndex, CQueryVar& var, bool bWholeTexts)
{
    SStampColumn& column = m_StampColumns.GetData()[nIndex];
    if (AFX_UNLIKELY(!bWholeTexts || !WholeText(column.strText, m_plFieldLength[nIndex]))) {
        m_pbFieldFlags[nIndex] = 0;  /* the routine reads what is not bound, whatever the indicator holds */
        if (FixupByRoutine(nIndex, var, rStamp)) {
            var.m_dwType = DBVT_NULL;
            return;
        }
    }
    if (AFX_UNLIKELY(column.nSource != sAsStored) && !m_bEOF && DriverTextInDoubt(column.strText, column.nSource))
        ResolveDriverText(nIndex, kNoBlockRow);
    SettleStamp(var, column);
}

/*
** PostgreSQL's driver gives the text of its own parse, which loses what
** its structure cannot hold. Where its text shows a lost value, or may be
** an infinity, the column is read again as a double, which the driver
** makes from the server's own text: an infinity becomes its text, any
** other lost value (a year past 9999) is thrown. A timestamptz takes the
** session's UTC offset. The slot then holds the database's text.
*/
__attribute__((noinline)) void CRowvane::ResolveDriverText(int nIndex, SQLULEN nBlockRow)
{
    const SStampColumn& column = m_StampColumns.GetData()[nIndex];
    double d = 0;
    if (DriverLostValue(column.strText)) {
        if (!ReadsAsInfinity(nIndex, nBlockRow, d))
            ThrowStampLost(nIndex, "22008",
                           "a value outside what the driver reads (a year past 9999); select it as text");
        WriteStampText(nIndex, d > 0 ? "infinity" : "-infinity", d > 0 ? 8 : 9);
        return;
    }
    if (column.strText == kInfinityLookalike && ReadsAsInfinity(nIndex, nBlockRow, d) && d > 0) {
        WriteStampText(nIndex, "infinity", 8);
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
    const CString& text = m_StampColumns.GetData()[nIndex].strText;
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
    WriteStampText(nIndex, zoned, nZoned);
}

/* A value the driver cannot give as the database holds it: the column, the row and why. */
__attribute__((cold)) void CRowvane::ThrowStampLost(int nIndex, const char* lpszSQLState, const char* lpszReason) const
{
    CString text;
    text.Format("Column \"%s\", row %lu: the driver gives \"%s\" for %s.",
                static_cast<LPCTSTR>(m_FieldInfos[nIndex].m_strName), m_nRowsRead,
                static_cast<LPCTSTR>(m_StampColumns.GetData()[nIndex].strText), lpszReason);
    AfxThrowDBStateException(lpszSQLState, text);
}

/*
** The value of a date or time column from its text: a date when the text
** is exactly that of a date the type holds, else the text itself.
*/
inline __attribute__((always_inline)) void CRowvane::SettleStamp(CQueryVar& var, const SStampColumn& column)
{
    TIMESTAMP_STRUCT ts = column.tsBlank;
    if (AFX_UNLIKELY(!AfxParseTimestamp(column.strText, column.strText.GetLength(), column.nSQLType, ts))) {
        StoreStampText(var, column.strText);
        return;
    }
    if (AFX_UNLIKELY(var.m_nStorage != CQueryVar::STORAGE_DATE))
        var.ChangeDataType(CQueryVar::STORAGE_DATE);
    *var.m_pdate = ts;
    var.m_dwType = DBVT_DATE;
}

/* SettleStamp's text, in the value's string storage, reused row after row. */
__attribute__((noinline)) void CRowvane::StoreStampText(CQueryVar& var, const CString& text)
{
    if (var.m_nStorage != CQueryVar::STORAGE_STRING)
        var.ChangeDataType(CQueryVar::STORAGE_STRING);
    const int nLength = text.GetLength();
    std::memcpy(var.m_pstring->GetBuffer(nLength), static_cast<const char*>(text), static_cast<size_t>(nLength));
    var.m_pstring->ReleaseBuffer(nLength);
    var.m_dwType = DBVT_STRING;
}

/*
** The fix-up after a fetch, run once per row: numbers and reals are
** settled in line as their exchange routines would settle them, and so are
** texts and dates that came back whole; other texts and dates, booleans,
** bytes and binary data go through their routines. Each field's status
** flags are set here from its indicator, and each value takes its column's
** type, its text (a date's) or null. The pass is bounded by the base's
** status arrays once: a field past them has no status and is left as it is.
*/
inline __attribute__((always_inline)) void CRowvane::FixupFields()
{
    ++m_nRowsRead;
    const int nFields = static_cast<int>(std::min(m_nFields, m_nAllocatedFields));
    CQueryVar* pValues = m_Fields.m_values.GetData();
    const SColumnPlan* pPlan = m_ColumnPlan.GetData();
    int64_t* pSlots = m_WideSlots.GetData();
    const SQLLEN* pLengths = m_plFieldLength;
    BYTE* pFlags = m_pbFieldFlags;
    const bool bWholeTexts = !m_pDatabase->m_bStripTrailingSpaces;
    for (int i = 0; i < nFields; ++i) {
        CQueryVar& var = pValues[i];
        const Routine routine = static_cast<Routine>(pPlan[i].nRoutine);
        const bool bNull = pLengths[i] == SQL_NULL_DATA;
        pFlags[i] = bNull ? AFX_SQL_FIELD_FLAG_NULL : 0;
        if (IsWide(routine)) {
            if (AFX_LIKELY(!bNull)) {
                StoreWide(var, pSlots[i], pPlan[i].dwType, routine == rUWide);
            } else {
                pSlots[i] = AFX_RFX_BIGINT_PSEUDO_NULL;
                var.m_dwType = DBVT_NULL;
            }
            continue;
        }
        if (routine == rStamp) {
            FixupStamp(i, var, bWholeTexts);
            continue;
        }
        BOOL bNullValue = bNull;
        if (FixedSize(routine)) {
            if (AFX_UNLIKELY(bNull))
                StoreNullValue(var, routine);
        } else if (AFX_LIKELY(routine == rText && bWholeTexts && WholeText(*var.m_pstring, pLengths[i]))) {
        } else {
            pFlags[i] = 0;  /* the routine reads what is not bound, whatever the indicator holds */
            bNullValue = FixupByRoutine(i, var, routine);
        }
        var.m_dwType = bNullValue ? DBVT_NULL : pPlan[i].dwType;
    }
    for (UINT i = static_cast<UINT>(nFields); i < m_nAllocatedFields; ++i)
        pFlags[i] = 0;
}

/* A column the fix-up does not settle in line goes through its routine; TRUE when NULL. */
__attribute__((noinline)) BOOL CRowvane::FixupByRoutine(int nIndex, CQueryVar& var, int routine)
{
    CFieldExchange fx(CFieldExchange::Fixup, this);
    fx.m_hstmt = m_hstmt;
    fx.SetFieldType(CFieldExchange::outputColumn);
    fx.m_nFields = static_cast<UINT>(nIndex);  /* the routine numbers its column nIndex + 1 */
    if (routine == rStamp)
        ExchangeStampText(&fx, nIndex);
    else
        Exchange(&fx, m_FieldInfos[nIndex].m_strName, var, static_cast<Routine>(routine));
    if (routine == rText)
        KeepBoundRoom(nIndex);  /* a text too long for its buffer binds a larger one */
    return IsFieldStatusNull(static_cast<DWORD>(nIndex));
}

/* ---- navigation and editing ---- */

/*
** What can be refused is refused before anything changes: the parameters
** the fix-up exchanges, then the move itself. A failure once the fetch is
** under way leaves no current row rather than a row cut half-way. The next
** row of a plain forward-only read passes all of it in one test.
*/
void CRowvane::Move(long nRows, WORD wFetchType)
{
    bool bInPlace = MovesInPlace(wFetchType);
    if (AFX_UNLIKELY(!bInPlace)) {
        if (m_nParams != 0)
            ConformParams();
        /*
        ** The platform refuses to fetch from a statement without result
        ** columns (invalid cursor state); that is taken as the end without
        ** the cost of the exception, which a re-executed statement would
        ** otherwise pay on every Requery.
        */
        if (IsOpen() && GetODBCFieldCount() == 0) {
            ReachEnd();
            return;
        }
        CheckMove(nRows, wFetchType);
        EndPendingEdit();
        KeepFieldBindings();
        bInPlace = FetchesInPlace();
    }
    try {
        if (m_bBlockFetch)
            MoveNextInBlock();
        else if (AFX_LIKELY(bInPlace))
            MoveNextInPlace();
        else
            MoveThroughBase(nRows, wFetchType);
    } catch (CDBException* e) {
        if (std::strncmp(e->m_strStateNativeOrigin, "State:24000", 11) != 0) {
            DropCurrentRow();
            throw;
        }
        e->Delete();
        ReachEnd();
        return;
    } catch (...) {
        DropCurrentRow();
        throw;
    }
    NotifySink(NOTIFY_MOVE, 0);
}

/*
** The next row on a forward-only cursor of a plain CRowvane, whose
** DoFieldExchange is this class's own: the fetch, then the fix-up pass run
** directly. CheckMove has let only SQL_FETCH_NEXT through.
*/
inline __attribute__((always_inline)) void CRowvane::MoveNextInPlace()
{
    if (!FetchNextRow()) {
        SettleCallOutputs();
        return;
    }
    if (m_nParams == 0) {
        FixupFields();
        return;
    }
    CFieldExchange fx(CFieldExchange::Fixup, this);
    fx.m_hstmt = m_hstmt;
    FixupRow(&fx);
}

/*
** Block fetch. Its columns are bound to the arrays of m_Block instead of
** the values' own storage, so no caller's change to a value can move what
** the driver writes to; each Move copies one row of the arrays into the
** values, settling them as FixupFields settles a one-row fetch.
*/

/* Whether this open can read blocks: see SetBlockRows. */
bool CRowvane::BlockFits() const
{
    if (m_nBlockRows < 2 || typeid(*this) != typeid(CRowvane) || m_nCursorType != SQL_CURSOR_FORWARD_ONLY ||
        !(m_dwOptions & CRecordset::readOnly) || m_bCallOutputs || m_pDatabase->m_bStripTrailingSpaces)
        return false;
    return m_ColumnPlan.GetSize() > 0;
}

/*
** Where column nIndex goes in a block: its C type and the bytes of one
** cell; false for a column a block cannot hold (a boolean, a byte, binary
** data, a text TextCellBytes refuses). A single-precision value goes in a
** double cell: MariaDB's driver (and SQLite's) writes SQL_C_FLOAT arrays at
** the step of a double, past their end; the drivers give the double of the
** value their SQL_C_FLOAT gives.
*/
bool CRowvane::BlockCell(int nIndex, SQLSMALLINT& nCType, SQLLEN& cbCell) const
{
    switch (static_cast<Routine>(m_ColumnPlan[nIndex].nRoutine)) {
    case rWide: nCType = SQL_C_SBIGINT; cbCell = sizeof(int64_t); return true;
    case rUWide: nCType = SQL_C_UBIGINT; cbCell = sizeof(uint64_t); return true;
    case rSingle:
    case rDouble: nCType = SQL_C_DOUBLE; cbCell = sizeof(double); return true;
    case rStamp:
        if (!m_pDatabase->m_bSizesAreLimits)
            return false;
        nCType = SQL_C_CHAR;
        cbCell = kStampCell;
        return true;
    case rText: nCType = SQL_C_CHAR; cbCell = TextCellBytes(nIndex); return cbCell > 0;
    default: return false;
    }
}

/*
** The bytes of a text cell of column nIndex, its terminator included: the
** characters the driver says the column holds at the most bytes a
** character takes, or the bytes it says when more (drivers give the bytes
** of the client encoding, or cap them: PostgreSQL's says 255 for a
** VARCHAR(100)), and never less than a one-row fetch binds. 0 for a column
** a block does not hold: one the driver sizes at neither, or past
** kBlockTextMost, and every text where column sizes are no limits (SQLite
** keeps any length in any column) and a value longer than its cell cannot
** be read again (CutCell).
*/
SQLLEN CRowvane::TextCellBytes(int nIndex) const
{
    if (!m_pDatabase->m_bSizesAreLimits && !m_pDatabase->m_bRereadsBlockRows)
        return 0;
    const SQLLEN cbSaid = CRowBlock::OctetLength(m_hstmt, static_cast<SQLUSMALLINT>(nIndex + 1));
    const SQLLEN nCharacters = static_cast<SQLLEN>(m_FieldInfos[nIndex].m_nPrecision);
    const SQLLEN cbMost = std::max(cbSaid, nCharacters * kCharacterBytesMost);
    if (cbMost <= 0 || cbMost > kBlockTextMost)
        return 0;
    return std::max<SQLLEN>(cbMost, kBoundText) + 1;
}

/* The loop of SettleBlockRow that settles a column of the routine: integers, fixed-size values, dates, texts. */
static int BlockGroup(int nRoutine)
{
    return IsWide(nRoutine) ? 0 : nRoutine == rStamp ? 2 : nRoutine == rText ? 3 : 1;
}

/* The block's columns, its plan in SettleBlockRow's order, and its rows; false when a column cannot go. */
bool CRowvane::PlanBlock()
{
    m_Block.Reset();
    m_BlockPlan.SetSize(0);
    const int nFields = m_ColumnPlan.GetSize();
    for (int i = 0; i < nFields; ++i) {
        SQLSMALLINT nCType;
        SQLLEN cbCell;
        if (!BlockCell(i, nCType, cbCell))
            return false;
        m_Block.AddColumn(nCType, cbCell);
    }
    for (int nGroup = 0; nGroup < 4; ++nGroup) {
        for (int i = 0; i < nFields; ++i) {
            const SColumnPlan& plan = m_ColumnPlan[i];
            if (BlockGroup(plan.nRoutine) != nGroup)
                continue;
            const int nStorage = IsWide(plan.nRoutine) ? kWideStorage : KindStorage(m_ColumnKinds[i]);
            SBlockColumn column = {i, plan.nRoutine, plan.dwType, nStorage, nullptr, m_Block.CellBytes(i), nullptr};
            m_BlockPlan.Add(column);
        }
        if (nGroup == 0)
            m_nBlockWide = m_BlockPlan.GetSize();
        else if (nGroup == 1)
            m_nBlockFixed = m_BlockPlan.GetSize() - m_nBlockWide;
        else if (nGroup == 2)
            m_nBlockStamps = m_BlockPlan.GetSize() - m_nBlockWide - m_nBlockFixed;
    }
    m_nBlockRowsTaken = static_cast<UINT>(std::min<size_t>(m_nBlockRows, kBlockBytes / m_Block.RowBytes()));
    return m_nBlockRowsTaken >= 2;
}

/*
** The binding pass of a block fetch: the arrays in place of the values. A
** driver that keeps fewer than two rows per call gets the values bound.
*/
void CRowvane::BindBlock(CFieldExchange* pFX)
{
    if (!m_Block.Bind(m_pDatabase, m_hstmt, m_nBlockRowsTaken)) {
        ForgetBlock();
        BindFields(pFX);
        return;
    }
    SBlockColumn* pColumns = m_BlockPlan.GetData();
    CQueryVar* pValues = BoundValues();
    for (int k = 0; k < m_BlockPlan.GetSize(); ++k) {
        SBlockColumn& column = pColumns[k];
        column.pCells = m_Block.Cells(column.nIndex);
        column.pIndicators = m_Block.Indicators(column.nIndex);
        CQueryVar& var = pValues[column.nIndex];
        if (!SlotStorage(column.nStorage) && var.m_nStorage != column.nStorage)
            var.ChangeDataType(column.nStorage);
        if (column.nRoutine == rText)
            var.m_pstring->GetBuffer(static_cast<int>(column.cbCell - 1));
        if (column.nRoutine == rStamp)
            m_StampColumns[column.nIndex].strText.GetBuffer(static_cast<int>(column.cbCell - 1));
    }
}

void CRowvane::ForgetBlock()
{
    m_bBlockFetch = FALSE;
    m_Block.Reset();
    m_BlockPlan.RemoveAll();
}

/* The next row of a block fetch; a fresh block settles the parameters too. */
void CRowvane::MoveNextInBlock()
{
    if (!FetchNextBlockRow(m_Block))
        return;
    if (m_nParams != 0 && m_Block.Row() == 0) {
        CFieldExchange fx(CFieldExchange::Fixup, this);
        fx.m_hstmt = m_hstmt;
        BindParams(&fx);
    }
    SettleBlockRow();
}

/*
** The value of a block column other than an integer one, given its
** column's storage back when the caller gave it another; its length slot
** takes the indicator.
*/
inline CQueryVar& CRowvane::BlockValue(CQueryVar* pValues, SQLLEN* pLengths, const SBlockColumn& column, SQLLEN ind)
{
    pLengths[column.nIndex] = ind;
    CQueryVar& var = pValues[column.nIndex];
    if (AFX_UNLIKELY(var.m_nStorage != column.nStorage))
        var.ChangeDataType(column.nStorage);
    return var;
}

/*
** The block's current row into the values: status flags and lengths from
** the indicators, each value its column's type or null, with what a NULL
** leaves in it as the column's routine leaves it. A value the caller gave
** another kind of storage gets its column's back. The plan holds the
** integer columns first, then the fixed-size ones, then the dates, then
** the texts, so each loop settles one kind.
*/
void CRowvane::SettleBlockRow()
{
    if (AFX_UNLIKELY(m_Block.RowFailed()))
        m_Block.ThrowRowError();
    ++m_nRowsRead;
    const SQLULEN nRow = m_Block.Row();
    const SBlockColumn* pColumn = m_BlockPlan.GetData();
    const SBlockColumn* const pWideEnd = pColumn + m_nBlockWide;
    const SBlockColumn* const pFixedEnd = pWideEnd + m_nBlockFixed;
    const SBlockColumn* const pStampEnd = pFixedEnd + m_nBlockStamps;
    const SBlockColumn* const pEnd = pColumn + m_BlockPlan.GetSize();
    CQueryVar* const pValues = m_Fields.m_values.GetData();
    BYTE* const pFlags = m_pbFieldFlags;
    SQLLEN* const pLengths = m_plFieldLength;
    int64_t* const pSlots = m_WideSlots.GetData();  /* hold the row as the one-row fetch's slots do */
    for (; pColumn != pWideEnd; ++pColumn) {
        const int i = pColumn->nIndex;
        const SQLLEN ind = pColumn->pIndicators[nRow];
        pLengths[i] = ind;
        if (AFX_UNLIKELY(ind == SQL_NULL_DATA)) {
            pFlags[i] = AFX_SQL_FIELD_FLAG_NULL;
            pSlots[i] = AFX_RFX_BIGINT_PSEUDO_NULL;
            pValues[i].m_dwType = DBVT_NULL;
            continue;
        }
        pFlags[i] = 0;
        std::memcpy(&pSlots[i], pColumn->pCells + nRow * sizeof pSlots[i], sizeof pSlots[i]);
        StoreWide(pValues[i], pSlots[i], pColumn->dwType, pColumn->nRoutine == rUWide);
    }
    for (; pColumn != pFixedEnd; ++pColumn) {
        const int i = pColumn->nIndex;
        const SQLLEN ind = pColumn->pIndicators[nRow];
        CQueryVar& var = BlockValue(pValues, pLengths, *pColumn, ind);
        const Routine routine = static_cast<Routine>(pColumn->nRoutine);
        if (AFX_UNLIKELY(ind == SQL_NULL_DATA)) {
            pFlags[i] = AFX_SQL_FIELD_FLAG_NULL;
            StoreNullValue(var, routine);
            var.m_dwType = DBVT_NULL;
            continue;
        }
        pFlags[i] = 0;
        const BYTE* pCell = pColumn->pCells + nRow * static_cast<SQLULEN>(pColumn->cbCell);
        if (routine == rDouble) {
            std::memcpy(&var.m_dblVal, pCell, sizeof var.m_dblVal);
        } else {
            double d;
            std::memcpy(&d, pCell, sizeof d);
            var.m_fltVal = static_cast<float>(d);
        }
        var.m_dwType = pColumn->dwType;
    }
    SStampColumn* const pStamps = m_StampColumns.GetData();  /* hold the row's texts as the one-row fetch's slots do */
    for (; pColumn != pStampEnd; ++pColumn) {
        const int i = pColumn->nIndex;
        const SQLLEN ind = pColumn->pIndicators[nRow];
        pLengths[i] = ind;
        SStampColumn& stamp = pStamps[i];
        if (AFX_UNLIKELY(ind == SQL_NULL_DATA)) {
            pFlags[i] = AFX_SQL_FIELD_FLAG_NULL;
            stamp.strText.ReleaseBuffer(0);
            pValues[i].m_dwType = DBVT_NULL;
            continue;
        }
        pFlags[i] = 0;
        if (AFX_UNLIKELY(static_cast<SQLULEN>(ind) >= static_cast<SQLULEN>(pColumn->cbCell))) {
            CutCell(i, ind, pColumn->cbCell, stamp.strText);
        } else {
            std::memcpy(stamp.strText.GetBuffer(static_cast<int>(ind)),
                        pColumn->pCells + nRow * static_cast<SQLULEN>(pColumn->cbCell), static_cast<size_t>(ind));
            stamp.strText.ReleaseBuffer(static_cast<int>(ind));
        }
        if (AFX_UNLIKELY(stamp.nSource != sAsStored) && DriverTextInDoubt(stamp.strText, stamp.nSource))
            ResolveDriverText(i, nRow);
        SettleStamp(pValues[i], stamp);
    }
    for (; pColumn != pEnd; ++pColumn) {
        const int i = pColumn->nIndex;
        const SQLLEN ind = pColumn->pIndicators[nRow];
        CQueryVar& var = BlockValue(pValues, pLengths, *pColumn, ind);
        const bool bNull = ind == SQL_NULL_DATA;
        const SQLLEN cb = bNull ? 0 : ind;
        CString& text = *var.m_pstring;
        if (AFX_UNLIKELY(static_cast<SQLULEN>(cb) >= static_cast<SQLULEN>(pColumn->cbCell))) {
            CutCell(i, ind, pColumn->cbCell, text);
        } else {
            /* A text stops at its first NUL byte, as a one-row fetch reads it. */
            const char* pCell = reinterpret_cast<const char*>(pColumn->pCells + nRow * static_cast<SQLULEN>(pColumn->cbCell));
            const int nLength = static_cast<int>(strnlen(pCell, static_cast<size_t>(cb)));
            std::memcpy(text.GetBuffer(nLength), pCell, static_cast<size_t>(nLength));
            text.ReleaseBuffer(nLength);
        }
        pFlags[i] = bNull ? AFX_SQL_FIELD_FLAG_NULL : 0;
        var.m_dwType = bNull ? DBVT_NULL : pColumn->dwType;
    }
}

/*
** A text the driver cut at its cell, longer than the size it gave its
** column: read whole from the driver's row where the driver can read it
** again, else thrown.
*/
__attribute__((cold)) void CRowvane::CutCell(int nIndex, SQLLEN ind, SQLLEN cbCell, CString& text) const
{
    if (m_pDatabase->m_bRereadsBlockRows) {
        m_Block.ReadText(m_pDatabase, m_hstmt, nIndex, text);
        return;
    }
    char length[32] = "an unknown number of";
    if (ind != SQL_NO_TOTAL)
        std::snprintf(length, sizeof length, "%lld", static_cast<long long>(ind));
    CString message;
    message.Format("%s: column \"%s\" of this row holds %s bytes, more than the %lld its cell holds; one row per "
                   "fetch reads it.",
                   kBlockCutText, static_cast<LPCTSTR>(m_FieldInfos[nIndex].m_strName), length,
                   static_cast<long long>(cbCell - 1));
    AfxThrowDBStateException("22001", message);
}

BOOL CRowvane::IsBlockCut(const CDBException& e)
{
    return std::strncmp(e.m_strStateNativeOrigin, "State:22001,", 12) == 0 &&
           std::strncmp(e.m_strError, kBlockCutText, std::strlen(kBlockCutText)) == 0;
}

/*
** The edit state is set before the base call, whose exchanges read it, and
** follows the base's edit mode again when the base refuses.
*/
void CRowvane::AddNew()
{
    KeepFieldBindings();
    m_nEditState = 1;
    try {
        CRecordset::AddNew();
    } catch (...) {
        FollowEditMode();
        throw;
    }
    for (int i = 0; i < m_Fields.Columns(); ++i)
        m_Fields[i].SetNull();
    NotifySink(NOTIFY_ADDNEW, 0);
}

void CRowvane::Edit()
{
    KeepFieldBindings();
    m_nEditState = 2;
    try {
        CRecordset::Edit();
    } catch (...) {
        FollowEditMode();
        throw;
    }
    NotifySink(NOTIFY_EDIT, 0);
}

BOOL CRowvane::Update()
{
    ConformFields();
    KeepFieldBindings();
    const BOOL bResult = CRecordset::Update();
    m_nEditState = 0;
    SetFetchedTypes();
    NotifySink(NOTIFY_UPDATE, 0);
    return bResult;
}

/*
** The base ends a pending edit before it deletes the row as it was
** fetched: the edit is ended here as CancelUpdate ends it, unheard.
*/
void CRowvane::Delete()
{
    if (m_nEditState)
        RestoreEditedRow();
    KeepFieldBindings();
    CRecordset::Delete();
    NotifySink(NOTIFY_DELETE, 0);
}

void CRowvane::CancelUpdate()
{
    RestoreEditedRow();
    NotifySink(NOTIFY_CANCELUPDATE, 0);
}

/* ---- value access ---- */

/* An open recordset's values are bound: its row does not grow. */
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


/* ---- helpers ---- */

void CRowvane::ThrowTooManyMarkers(size_t nMarkers)
{
    CString strMessage;
    strMessage.Format("The SQL text has %zu parameter markers; a recordset takes at most %d.", nMarkers,
                      static_cast<int>(MAX_PARAMS));
    AfxThrowDBStateException("54000", strMessage);
}

/* The parameter row back to one value per marker, each typed one as its letter's type. */
void CRowvane::ConformParams()
{
    const int nParams = static_cast<int>(m_nParams);
    if (AFX_UNLIKELY(m_Params.m_values.GetSize() != nParams))
        m_Params.SetSize(nParams);
    for (int i = 0; i < nParams; ++i) {
        if (m_ParamTypes[i])
            ConformValue(m_Params[i], TagOfLetter(m_ParamTypes[i]));
    }
}

void CRowvane::ConformFields()
{
    const int nFields = std::min<int>(static_cast<int>(m_nFields), m_FieldInfos.GetSize());
    for (int i = 0; i < nFields; ++i)
        ConformField(i);
}

/* Value nIndex conformed to its column, as BindFields does while an edit is pending. */
void CRowvane::ConformField(int nIndex)
{
    const ColumnExchange column = KindExchange(m_ColumnKinds[nIndex]);
    if (IsWide(column.routine))
        ConformWide(nIndex);
    else if (column.routine == rStamp)
        ConformStamp(nIndex);
    else
        ConformValue(m_Fields[nIndex], column.dwType);
}

/* The fetched type of column nIndex, as the exchange gives it. */
void CRowvane::SetFetchedType(int nIndex)
{
    const ColumnExchange column = KindExchange(m_ColumnKinds[nIndex]);
    CQueryVar& var = m_Fields[nIndex];
    if (!IsWide(column.routine) && column.routine != rStamp) {
        GiveFetchedType(*this, var, column, nIndex);
        return;
    }
    if (IsFieldStatusNull(static_cast<DWORD>(nIndex)))
        var.SetNull();
    else if (column.routine == rStamp)
        SettleStamp(var, m_StampColumns[nIndex]);
    else
        StoreWide(var, m_WideSlots[nIndex], column.dwType, column.routine == rUWide);
}

void CRowvane::SetFetchedTypes()
{
    const int nFields = std::min<int>(static_cast<int>(m_nFields), m_FieldInfos.GetSize());
    for (int i = 0; i < nFields; ++i)
        SetFetchedType(i);
}

/* An edit being cancelled drops values the caller gave another type. */
void CRowvane::DiscardMismatchedFields()
{
    const int nFields = std::min<int>(static_cast<int>(m_nFields), m_FieldInfos.GetSize());
    for (int i = 0; i < nFields; ++i) {
        CQueryVar& var = m_Fields[i];
        const ColumnExchange column = KindExchange(m_ColumnKinds[i]);
        if (IsWide(column.routine) ? !WideAccepts(i) : !FieldTypeAccepted(var.m_dwType, column))
            var.SetNull();
    }
}

/* TRUE when value nIndex of an integer column conforms to it. */
bool CRowvane::WideAccepts(int nIndex)
{
    try {
        ConformWide(nIndex);
    } catch (CQueryVar::eException) {
        return false;
    }
    return true;
}

/* KeepFieldBindings when something changed: the row, an edit, a value's storage. */
__attribute__((noinline)) void CRowvane::RestoreFieldBindings()
{
    const int nFields = static_cast<int>(m_nFields);
    if (m_Fields.m_values.GetSize() != nFields)
        m_Fields.SetSize(nFields);
    if (m_nEditState) {
        for (int i = 0; i < nFields; ++i)
            ConformField(i);
    }
    KeepColumnsDescribed();
    if (FieldBindingsHold())
        return;
    GiveColumnStorage();
    m_bRebindColumns = TRUE;
}

/*
** Each value of a column read at its own storage gets its column's kind of
** storage back (a tag that no longer fits turns null), as the fix-up and
** the accessors expect of it.
*/
void CRowvane::GiveColumnStorage()
{
    CQueryVar* pValues = m_Fields.m_values.GetData();
    const DWORD* pKinds = m_ColumnKinds.GetData();
    const int nFields = std::min(static_cast<int>(m_nFields), m_Fields.m_values.GetSize());
    for (int i = 0; i < nFields; ++i) {
        const int nStorage = KindStorage(pKinds[i]);
        if (!SlotStorage(nStorage) && pValues[i].m_nStorage != nStorage)
            pValues[i].ChangeDataType(nStorage);
    }
}

/*
** TRUE while every value bound at its own storage has its column's kind of
** storage at the address bound to the column, a text with the room it was
** bound with: the check before each fetch, kept free of calls. The columns
** read through a slot of the recordset need none, as no caller reaches
** the slots. The check reads where each buffer is now rather than trusting
** that nothing moved it, so no call a caller makes on a value (a new kind,
** an assignment that grows a text, a swap of the field row) gets past it;
** a caller who writes into a text's buffer within its length changes only
** what the next fetch overwrites anyway.
*/
inline __attribute__((always_inline)) bool CRowvane::FieldBindingsHold() const
{
    const CQueryVar* pValues = m_Fields.m_values.GetData();
    const CFieldInfo* pInfos = m_rgFieldInfos;
    const SBoundColumn* pBound = m_BoundColumns.GetData();
    const SBoundColumn* pEnd = pBound + m_BoundColumns.GetSize();
    for (; pBound != pEnd; ++pBound) {
        const CQueryVar& var = pValues[pBound->nIndex];
        const void* pBoundAt = pInfos[pBound->nIndex].m_pvBindAddress;
        if (var.m_nStorage != pBound->nStorage || pBoundAt != BoundAddress(var, pBound->nStorage))
            return false;
        if (pBound->nStorage == CQueryVar::STORAGE_STRING && var.m_pstring->GetAllocLength() < pBound->nBoundRoom)
            return false;
    }
    return true;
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

/*
** The platform's Move and Requery cancel a pending edit; the field row
** then follows the fetched rows again.
*/
void CRowvane::EndPendingEdit()
{
    if (!m_nEditState)
        return;
    DiscardMismatchedFields();
    m_nEditState = 0;
}

/* The base's edit mode, in the codes of m_nEditState. */
void CRowvane::FollowEditMode()
{
    switch (GetEditMode()) {
    case CRecordset::addnew: m_nEditState = 1; break;
    case CRecordset::edit: m_nEditState = 2; break;
    default: m_nEditState = 0; break;
    }
}

/* Ends a pending edit, the fields given back their fetched values and types. */
void CRowvane::RestoreEditedRow()
{
    DiscardMismatchedFields();
    KeepFieldBindings();
    CRecordset::CancelUpdate();
    m_nEditState = 0;
    SetFetchedTypes();
}

/*
** A fetch or fix-up that failed has overwritten part of the row: no row is
** current (Edit and Delete refuse) and every field is null until the next
** move.
*/
__attribute__((cold)) void CRowvane::DropCurrentRow()
{
    m_bDeleted = TRUE;
    const int nFields = m_Fields.m_values.GetSize();
    CQueryVar* pValues = m_Fields.m_values.GetData();
    for (int i = 0; i < nFields; ++i)
        pValues[i].SetNull();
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


}  /* namespace Rowvane */
