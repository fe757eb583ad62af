/*
 * Binds a statement's parameters and result columns to typed values chosen at run time, and tells
 * registered sinks what happens to the recordset. Open strips the type letters from the '?'
 * markers, sizes the parameter row and lets the base class run the statement; the base reaches the
 * values through PreBindFields and DoFieldExchange. Because the platform keeps the addresses it
 * bound, Requery, Move and the editing calls go through KeepFieldBindings before the base call.
 * While m_nEditState is nonzero the field tags are the caller's; at 0 they follow the columns.
 * Sinks hear of an operation after the base call, but of Close before it.
 */
#include "rowvane/CRowvane.part.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

namespace Rowvane {

namespace {

// Set while BindFields reports one value's null state to the base, whose
// own exchange re-enters BindFields.
BOOL s_bInSetFieldNull = FALSE;

// The destructor clears the flag outright instead of restoring it, so two guards must not be
// nested; BindFields tests the flag before it makes one.
class CInSetFieldNull {
public:
    CInSetFieldNull() { s_bInSetFieldNull = TRUE; }
    ~CInSetFieldNull() { s_bInSetFieldNull = FALSE; }
};

// Order does not matter here, but a letter added needs its own case in TagOfLetter, where anything
// unlisted counts as binary.
const char kTypeLetters[] = "LFDIYCBTX";

// The exchange routine that serves a value.
enum Routine { rNone, rBool, rByte, rInt, rLong, rSingle, rDouble, rDate, rText, rBinary };

// The two members can disagree: a SQL_TINYINT column is exchanged as a byte but shown as
// DBVT_SHORT, and SetFetchedType does the widening.
struct ColumnExchange {
    Routine routine;
    DWORD dwType;  // the value type the column shows
};

DWORD TagOfLetter(char letter)
{
    switch (letter) {
    case 'B': return DBVT_BOOL;
    case 'Y': return DBVT_UCHAR;
    case 'I': return DBVT_SHORT;
    case 'L': return DBVT_LONG;
    case 'F': return DBVT_SINGLE;
    case 'D': return DBVT_DOUBLE;
    case 'T': return DBVT_DATE;
    case 'C': return DBVT_STRING;
    default: return DBVT_BINARY;  // 'X'
    }
}

int StorageOfTag(DWORD dwType)
{
    // Number tags and DBVT_NULL own no heap object, so they share STORAGE_NONE and live in the
    // union itself.
    switch (dwType) {
    case DBVT_DATE: return CQueryVar::STORAGE_DATE;
    case DBVT_STRING: return CQueryVar::STORAGE_STRING;
    case DBVT_BINARY: return CQueryVar::STORAGE_BINARY;
    default: return CQueryVar::STORAGE_NONE;
    }
}

Routine RoutineOfTag(DWORD dwType)
{
    switch (dwType) {
    // A null value has no type of its own; an untyped null parameter therefore travels through the
    // boolean routine, with its null state reported separately by SetParamNull.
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

// How a result column of an SQL type is exchanged. Exact numbers, large
// integers, wide and unknown types travel as text.
ColumnExchange ColumnOfType(SWORD nSQLType)
{
    switch (nSQLType) {
    case SQL_BIT: return {rBool, DBVT_BOOL};
    case SQL_TINYINT: return {rByte, DBVT_SHORT};
    case SQL_LONGVARBINARY:
    case SQL_VARBINARY:
    case SQL_BINARY: return {rBinary, DBVT_BINARY};
    case SQL_INTEGER: return {rLong, DBVT_LONG};
    case SQL_SMALLINT: return {rInt, DBVT_SHORT};
    case SQL_FLOAT:
    case SQL_DOUBLE: return {rDouble, DBVT_DOUBLE};
    case SQL_REAL: return {rSingle, DBVT_SINGLE};
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP: return {rDate, DBVT_DATE};
    default: return {rText, DBVT_STRING};
    }
}

// The routine must match the storage the value already has: the date, text and binary cases
// dereference the union's pointer, so callers switch the storage with ChangeDataType first or
// derive the routine from the value's own tag. RFX_Int works on the whole m_lVal, which is why
// callers widen a DBVT_SHORT value beforehand.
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
    case rText: CTamsel::RFX_Text(pFX, szName, *var.m_pstring, 255, SQL_VARCHAR, 0); break;
    case rBinary: RFX_LongBinary(pFX, szName, *var.m_pbinary); break;
    case rNone: break;
    }
}

// Relies on the number tags being consecutive, from DBVT_BOOL to DBVT_DOUBLE, with DBVT_NULL below
// them and dates, text and binary data above.
bool IsNumber(DWORD dwType)
{
    return dwType >= DBVT_BOOL && dwType <= DBVT_DOUBLE;
}

// A floating value as the integer T, truncated as a C++ conversion does;
// a value T cannot hold (or NaN) is refused rather than left undefined.
template <class T>
T FloatToInteger(double d)
{
    // The limits lie one beyond the range of T and are themselves excluded, so a fraction that
    // truncates into the range is accepted. For short they are -32769 and 32768: 32767.9 gives
    // 32767 and -32768.5 gives -32768, while 32768.0 is refused.
    const double lo = static_cast<double>(std::numeric_limits<T>::min()) - 1.0;
    const double hi = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
    // Written as a negated test because every comparison with NaN is false; the form d <= lo || d
    // >= hi would let NaN through to the cast.
    if (!(d > lo && d < hi))
        throw CQueryVar::eTypeMismatch;
    return static_cast<T>(d);
}

template <class T>
T FloatTo(double d)
{
    // Tested before the integral branch, since bool is an integral type too: 0.5 must become true,
    // not be truncated to 0.
    if constexpr (std::is_same_v<T, bool>) {
        return d != 0;
    } else if constexpr (std::is_integral_v<T>) {
        return FloatToInteger<T>(d);
    } else if constexpr (std::is_same_v<T, float>) {
        // Only a finite value beyond the float range is refused; infinities and NaN have a float
        // form and pass. Digits a float cannot hold are rounded away silently.
        if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
            throw CQueryVar::eTypeMismatch;
        return static_cast<float>(d);
    } else {
        return d;
    }
}

// The scalar held by var as T, converted by value.
template <class T>
T ScalarAs(const CQueryVar& var)
{
    // Integers narrow without a range check, so a DBVT_LONG of 300 becomes the byte 44, whereas
    // the floating cases go through FloatTo and may throw. The caller must have made sure that the
    // tag is a number, because the default case reads m_dblVal.
    switch (var.m_dwType) {
    case DBVT_BOOL: return static_cast<T>(var.m_boolVal != 0);
    case DBVT_UCHAR: return static_cast<T>(var.m_chVal);
    case DBVT_SHORT: return static_cast<T>(var.m_iVal);
    case DBVT_LONG: return static_cast<T>(var.m_lVal);
    case DBVT_SINGLE: return FloatTo<T>(var.m_fltVal);
    default: return FloatTo<T>(var.m_dblVal);
    }
}

// Converts a number held by var to the number type dwType, in place.
void ConvertNumber(CQueryVar& var, DWORD dwType)
{
    // Source and target share the union, so ScalarAs must have read the old member completely
    // before the new one is written. The tag changes last: ScalarAs depends on it, and a refused
    // conversion leaves both tag and content as they were.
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

}  // namespace

// A value about to be exchanged as dwType: a number of another number type
// is converted by value, any value bound for text becomes its text form,
// every other change of kind is refused. Null values stay as they are.
static void ConformValue(CQueryVar& var, DWORD dwType)
{
    if (var.IsNull() || var.m_dwType == dwType)
        return;
    if (dwType == DBVT_STRING) {
        // The cast formats the value into its own text buffer, which the assignment does not
        // touch, so the text survives the release of the old storage. A DBVT_LONG of 5 becomes the
        // string "5". The value's storage address changes here, so a bound column needs binding
        // again.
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
      m_nEditState(0),
      m_nSavedOpenType(CRecordset::forwardOnly),
      m_dwSavedOptions(CRecordset::readOnly),
      m_Sinks(10),
      m_nNotifyDepth(0),
      m_bSinksRemoved(FALSE)
{
    m_nParams = 0;
    m_nFields = 0;
}

CRowvane::CRowvane(CDatabase* pDatabase, const char* lpszSQL) : CRowvane(pDatabase)
{
    // The delegated constructor has finished by now, so if Open throws, the destructor still runs
    // and closes what was begun.
    Open(CRecordset::forwardOnly, lpszSQL,
         CRecordset::readOnly | CRecordset::noDirtyFieldCheck | CRecordset::executeDirect);
}

CRowvane::~CRowvane()
{
    // Sinks still registered hear NOTIFY_CLOSE from here. After an explicit Close the list has
    // been cleared, so the second pass reaches nobody unless a sink was advised in between.
    Close();
}

// Returns one character per marker, its type letter or a NUL when it has none, and copies the text
// without those letters. For "a=?L AND b=?" the types are 'L' and NUL and the stripped text is
// "a=? AND b=?". The result may contain NULs, so its size, not its C string length, is the number
// of markers. A null text counts as empty.
std::string CRowvane::ScanMarkers(const char* lpszSQL, CString& strStripped)
{
    enum { plain, literal, identifier, lineComment, blockComment } state = plain;
    std::string types;
    strStripped.Empty();
    for (const char* p = lpszSQL ? lpszSQL : ""; *p; ++p) {
        const char c = *p;
        strStripped += c;
        switch (state) {
        case plain:
            // A doubled quote needs no case of its own: the first closes the literal and the
            // second opens it again at once, so no marker can be seen between them. The same holds
            // for identifiers.
            if (c == '\'') {
                state = literal;
            } else if (c == '"') {
                state = identifier;
            } else if (c == '-' && p[1] == '-') {
                state = lineComment;
                strStripped += *++p;
            } else if (c == '/' && p[1] == '*') {
                state = blockComment;
                strStripped += *++p;
            } else if (c == '?') {
                // The test of p[1] comes first because strchr also finds the terminating NUL,
                // which would make a marker at the end of the text look typed and step past the
                // end.
                const bool bTyped = p[1] && std::strchr(kTypeLetters, p[1]);
                types += bTyped ? *++p : '\0';
            }
            break;
        case literal:
            if (c == '\'')
                state = plain;
            break;
        case identifier:
            if (c == '"')
                state = plain;
            break;
        case lineComment:
            if (c == '\n')
                state = plain;
            break;
        case blockComment:
            if (c == '*' && p[1] == '/') {
                strStripped += *++p;
                state = plain;
            }
            break;
        }
    }
    return types;
}

std::string CRowvane::MarkerTypes(const char* lpszSQL)
{
    CString strStripped;
    return ScanMarkers(lpszSQL, strStripped);
}

// ---- opening and closing ------------------------------------------------

BOOL CRowvane::Open(UINT nOpenType, LPCTSTR lpszSQL, DWORD dwOptions)
{
    // The arguments are kept as given, before any default or stripping, so that ReOpen can repeat
    // the call with the type letters still in the text.
    m_nSavedOpenType = nOpenType;
    m_strSavedSQL = lpszSQL ? lpszSQL : "";
    m_dwSavedOptions = dwOptions;
    // A field count of 0 is what makes PreBindFields read the column descriptions again for the
    // new statement.
    if (!IsOpen()) {
        m_nParams = 0;
        m_nFields = 0;
        m_Columns.RemoveAll();
    }

    m_strQuery = m_strSavedSQL;
    if (m_strQuery.IsEmpty())
        m_strQuery = GetDefaultSQL();
    CString strSQL;
    const std::string types = ScanMarkers(m_strQuery, strSQL);
    // Must come before the copy, as m_ParamTypes has a fixed size and the marker count depends on
    // the text.
    if (types.size() > MAX_PARAMS)
        ThrowTooManyMarkers(types.size());
    std::memcpy(m_ParamTypes, types.data(), types.size());
    m_nParams = static_cast<UINT>(types.size());
    m_Params.SetSize(static_cast<int>(m_nParams));
    // A parameter value that cannot take its marker's type throws here, before the base class has
    // been asked to do anything.
    ConformParams();

    // Sinks stay silent while the base opens, because calls it makes on the way could notify them
    // of a recordset whose column descriptors are not built yet. Both ways out undo the freeze,
    // and the sinks then get NOTIFY_OPEN, followed by NOTIFY_MOVE if there is a row.
    FreezeAllEvents(TRUE);
    BOOL bResult;
    try {
        bResult = CRecordset::Open(nOpenType, strSQL, dwOptions);
    } catch (...) {
        FreezeAllEvents(FALSE);
        throw;
    }
    FreezeAllEvents(FALSE);

    const int nColumns = GetODBCFieldCount();
    for (int i = 0; i < nColumns; ++i) {
        CQueryCol column(m_Fields[i], m_FieldInfos[i]);
        m_Columns.Add(column);
    }
    NotifySink(NOTIFY_OPEN, 0);
    if (!IsEOF())
        NotifySink(NOTIFY_MOVE, 0);
    return bResult;
}

void CRowvane::Close()
{
    // Sent first, so that sinks can still read the current record; afterwards the sink list is
    // cleared, and a sink that wants to hear a later Open has to be advised again.
    NotifySink(NOTIFY_CLOSE, 0);
    CRecordset::Close();
    m_nFields = 0;
    m_nParams = 0;
    m_Columns.RemoveAll();
    m_BoundFields.RemoveAll();
    ClearEventSinkList();
}

BOOL CRowvane::ReOpen(CDatabase* pDatabase)
{
    if (IsOpen())
        Close();
    m_pDatabase = pDatabase;
    // Open assigns to m_strSavedSQL, so it is given a separate string rather than a pointer into
    // the member it overwrites.
    const CString strSQL(m_strSavedSQL);
    return Open(m_nSavedOpenType, strSQL, m_dwSavedOptions);
}

BOOL CRowvane::Requery()
{
    // The caller may have resized the parameter row since Open, but the markers of the statement
    // have not changed, so their number wins.
    if (m_Params.Columns() != m_nParams)
        m_Params.SetSize(static_cast<int>(m_nParams));
    ConformParams();
    KeepFieldBindings();
    const BOOL bResult = CRecordset::Requery();
    NotifySink(NOTIFY_REQUERY, 0);
    return bResult;
}

// ---- exchange -------------------------------------------------------------

void CRowvane::PreBindFields()
{
    // Runs once per statement: the count stays nonzero until Close or the next Open of a closed
    // recordset. The rows are sized before binding since a later resize could move the values.
    if (m_nFields == 0) {
        m_nFields = static_cast<UINT>(GetODBCFieldCount());
        const int nFields = static_cast<int>(m_nFields);
        m_FieldInfos.SetSize(nFields);
        for (int i = 0; i < nFields; ++i)
            GetODBCFieldInfo(static_cast<short>(i), m_FieldInfos[i]);
        m_Fields.SetSize(nFields);
        m_BoundFields.SetSize(nFields);
    }
    AllocStatusArrays();
}

void CRowvane::DoFieldExchange(CFieldExchange* pFX)
{
    BindParams(pFX);
    BindFields(pFX);
}

void CRowvane::BindParams(CFieldExchange* pFX)
{
    ASSERT(m_Params.Columns() == m_nParams);
    const int nParams = static_cast<int>(m_nParams);
    for (int i = 0; i < nParams; ++i) {
        // A NUL entry means the marker had no letter; the value's current tag then decides the
        // type anew at each exchange.
        if (m_ParamTypes[i])
            BindTypedParam(pFX, i);
        else
            BindUntypedParam(pFX, i);
    }
}

void CRowvane::BindUntypedParam(CFieldExchange* pFX, int nIndex)
{
    CQueryVar& var = m_Params[nIndex];
    const Routine routine = RoutineOfTag(var.m_dwType);
    if (routine == rNone)
        return;
    pFX->SetFieldType(CFieldExchange::inputParam);
    SetParamNull(nIndex, var.IsNull());
    Exchange(pFX, "", var, routine);
}

// A typed parameter is sent as its letter's type. A null one goes with what
// its storage holds (0, an empty text, empty data), a null date as NULL;
// the fix-up after execution makes it null when the statement returns NULL.
void CRowvane::BindTypedParam(CFieldExchange* pFX, int nIndex)
{
    CQueryVar& var = m_Params[nIndex];
    const DWORD dwType = TagOfLetter(m_ParamTypes[nIndex]);
    const BOOL bWasNull = var.IsNull();
    // Comes before the tag is overwritten, because the conversion needs the old tag to know what
    // the value holds. Null values pass through it unchanged.
    ConformValue(var, dwType);
    const int nOldStorage = var.m_nStorage;
    var.m_dwType = dwType;
    var.ChangeDataType(StorageOfTag(dwType));
    // When an owned object has just been given up for a scalar, the union may still hold the bits
    // of its pointer. Clearing it makes a null number go out as 0.
    if (nOldStorage != var.m_nStorage && var.m_nStorage == CQueryVar::STORAGE_NONE)
        var.m_dblVal = 0;
    // The exchange reads all 32 bits of m_lVal, of which a short fills only half; the assignment
    // extends the sign, so -2 stays -2.
    if (dwType == DBVT_SHORT)
        var.m_lVal = var.m_iVal;

    pFX->SetFieldType(CFieldExchange::inoutParam);
    const UINT nOperation = pFX->m_nOperation;
    if (nOperation == CFieldExchange::BindParam)
        SetParamNull(nIndex, bWasNull && dwType == DBVT_DATE);
    Exchange(pFX, "", var, RoutineOfTag(dwType));
    // The tag was set to the marker's type only for the exchange. At fix-up the status returned by
    // the statement decides whether the value is null; in any other operation a value that was
    // null before becomes null again, keeping its storage so the bound address holds.
    if (nOperation == CFieldExchange::Fixup ? IsParamStatusNull(nIndex) : bWasNull)
        var.SetNull();
}

void CRowvane::BindFields(CFieldExchange* pFX)
{
    const int nFields = static_cast<int>(m_nFields);
    for (int i = 0; i < nFields; ++i) {
        CQueryVar& var = m_Fields[i];
        const CODBCFieldInfo& info = m_FieldInfos[i];
        const ColumnExchange column = ColumnOfType(info.m_nSQLType);
        // During an edit the value may be one the caller has assigned with another type; outside
        // an edit its content is about to be replaced, so only the storage has to fit.
        if (m_nEditState)
            ConformValue(var, column.dwType);
        var.ChangeDataType(StorageOfTag(column.dwType));
        // SetFieldNull finds the field by its address through another exchange, which enters this
        // method again; without the flag each level would call it once more. It has to follow
        // ChangeDataType, which settles the address.
        if (m_nEditState && !s_bInSetFieldNull) {
            CInSetFieldNull guard;
            SetFieldNull(static_cast<void*>(var), var.IsNull());
        }
        pFX->SetFieldType(CFieldExchange::outputColumn);
        if (column.routine == rInt && var.m_dwType == DBVT_SHORT)
            var.m_lVal = var.m_iVal;
        Exchange(pFX, info.m_strName, var, column.routine);
        // Remembers the address the platform now holds; KeepFieldBindings compares against it
        // later.
        if (pFX->m_nOperation == CFieldExchange::BindFieldToColumn)
            m_BoundFields[i] = static_cast<void*>(var);
        if (!m_nEditState)
            SetFetchedType(i);
    }
}

// ---- navigation and editing -------------------------------------------------

void CRowvane::Move(long nRows, WORD wFetchType)
{
    KeepFieldBindings();
    try {
        CRecordset::Move(nRows, wFetchType);
    } catch (CDBException* e) {
        // State 24000 is the ODBC code for an invalid cursor state, taken here as having no row to
        // move to; any other error goes on to the caller. If the recordset was already at its end
        // nothing has changed and no sink is told. Otherwise both ends are set, the fields are
        // fixed up and NOTIFY_MOVE follows.
        if (std::strncmp(e->m_strStateNativeOrigin, "State:24000", 11) != 0)
            throw;
        e->Delete();
        if (m_bEOF)
            return;
        m_bBOF = m_bEOF = TRUE;
        FixupAfterEnd();
    }
    NotifySink(NOTIFY_MOVE, 0);
}

void CRowvane::AddNew()
{
    KeepFieldBindings();
    // Set before the base call, so that exchanges made inside it already treat the field values as
    // the caller's. The later SetNull calls keep the storage, and with it the bound addresses.
    m_nEditState = 1;
    CRecordset::AddNew();
    for (int i = 0; i < m_Fields.Columns(); ++i)
        m_Fields[i].SetNull();
    NotifySink(NOTIFY_ADDNEW, 0);
}

void CRowvane::Edit()
{
    KeepFieldBindings();
    m_nEditState = 2;
    CRecordset::Edit();
    NotifySink(NOTIFY_EDIT, 0);
}

BOOL CRowvane::Update()
{
    // Runs while the edit is still pending: a value that cannot become its column's type throws
    // before the base sends anything. Conversion to text can move a value, so the bindings are
    // checked after it, not before.
    ConformFields();
    KeepFieldBindings();
    const BOOL bResult = CRecordset::Update();
    m_nEditState = 0;
    SetFetchedTypes();
    NotifySink(NOTIFY_UPDATE, 0);
    return bResult;
}

void CRowvane::Delete()
{
    KeepFieldBindings();
    CRecordset::Delete();
    NotifySink(NOTIFY_DELETE, 0);
}

void CRowvane::CancelUpdate()
{
    // Has to precede KeepFieldBindings, which converts values while an edit is pending. Text left
    // in an integer column would make it throw eTypeMismatch and so block the cancellation; made
    // null, the value passes.
    DiscardMismatchedFields();
    KeepFieldBindings();
    CRecordset::CancelUpdate();
    m_nEditState = 0;
    SetFetchedTypes();
    NotifySink(NOTIFY_CANCELUPDATE, 0);
}

// ---- value access -----------------------------------------------------------

CQueryVar& CRowvane::Field(int nIndex)
{
    // The range is checked only while the recordset is open; before that the index goes straight
    // to the row.
    if (IsOpen() && (nIndex < 0 || nIndex >= m_Fields.Columns()))
        throw CQueryVar::eOutOfRange;
    return m_Fields[nIndex];
}

CQueryVar& CRowvane::Field(const char* lpszName)
{
    const int nColumns = std::min<int>(GetODBCFieldCount(), m_FieldInfos.GetSize());
    for (int i = 0; i < nColumns; ++i) {
        // The comparison is exact, including case, and of several columns with the same name the
        // first one is returned.
        if (std::strcmp(m_FieldInfos[i].m_strName, lpszName) == 0)
            return m_Fields[i];
    }
    throw CQueryVar::eOutOfRange;
}

CQueryVar& CRowvane::Param(int nIndex)
{
    if (IsOpen() && (nIndex < 0 || nIndex >= m_Params.Columns()))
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
    for (int i = 0; i < m_Columns.GetSize(); ++i) {
        if (std::strcmp(m_Columns[i].Name(), lpszName) == 0)
            return m_Columns[i];
    }
    throw CQueryVar::eOutOfRange;
}

CRowvane::operator CStringArray&()
{
    // The reference returned is to the recordset's own array, so it is valid only as long as the
    // recordset.
    m_Fields = m_RowTexts;
    return m_RowTexts;
}

CQueryVariant& CRowvane::operator=(CQueryVariant& row)
{
    // The operand on the right is the one written: the row receives the recordset's fields and is
    // itself the result.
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

// ---- sinks --------------------------------------------------------------------

POSITION CRowvane::Advise(IRowvaneEventSink* pSink)
{
    // The unique_ptr owns the entry until the list has taken its pointer, so an exception from
    // AddTail does not leak it. The list then owns the entry, but never the sink.
    std::unique_ptr<SINKENTRY> pEntry(new (std::nothrow) SINKENTRY{pSink, 0});
    if (!pEntry)
        AfxThrowMemoryException();
    const POSITION pos = m_Sinks.AddTail(pEntry.get());
    pEntry.release();
    return pos;
}

void CRowvane::Unadvise(POSITION pos)
{
    if (m_nNotifyDepth > 0) {
        // A walk further up the stack may hold this position as its current or next one, so the
        // entry is only emptied; PurgeRemovedSinks unlinks it later.
        m_Sinks.GetAt(pos)->pSink = NULL;
        m_bSinksRemoved = TRUE;
        return;
    }
    delete m_Sinks.GetAt(pos);
    m_Sinks.RemoveAt(pos);
}

void CRowvane::FreezeEvents(POSITION pos, int nFreeze)
{
    // Replaces the count, whereas FreezeAllEvents adjusts it by one. After a value of 1 here,
    // freezing and thawing all goes 1, 2, 1 and leaves this sink frozen.
    m_Sinks.GetAt(pos)->nFreeze = nFreeze;
}

void CRowvane::FreezeAllEvents(int nFreeze)
{
    for (POSITION pos = m_Sinks.GetHeadPosition(); pos;) {
        SINKENTRY* pEntry = m_Sinks.GetNext(pos);
        // Calls must come in pairs, since any nonzero count silences the entry, a negative one
        // included.
        pEntry->nFreeze += nFreeze ? 1 : -1;
    }
}

void CRowvane::ClearEventSinkList()
{
    // Close can be called from a sink's own notification; the entries then outlive this call, and
    // the emptied pointers keep the rest of the walk from reaching any sink.
    if (m_nNotifyDepth > 0) {
        for (POSITION pos = m_Sinks.GetHeadPosition(); pos;)
            m_Sinks.GetNext(pos)->pSink = NULL;
        m_bSinksRemoved = TRUE;
        return;
    }
    for (POSITION pos = m_Sinks.GetHeadPosition(); pos;)
        delete m_Sinks.GetNext(pos);
    m_Sinks.RemoveAll();
}

namespace {

long Deliver(IRowvaneEventSink* pSink, int nNotification, POSITION pos, long lArg)
{
    switch (nNotification) {
    case CRowvane::NOTIFY_OPEN: return pSink->RSNotifyOpen(pos);
    case CRowvane::NOTIFY_CLOSE: return pSink->RSNotifyClose(pos);
    case CRowvane::NOTIFY_MOVE: return pSink->RSNotifyMove(pos);
    case CRowvane::NOTIFY_ADDNEW: return pSink->RSNotifyAddNew(pos);
    case CRowvane::NOTIFY_EDIT: return pSink->RSNotifyEdit(pos);
    case CRowvane::NOTIFY_UPDATE: return pSink->RSNotifyUpdate(pos);
    case CRowvane::NOTIFY_DELETE: return pSink->RSNotifyDelete(pos);
    case CRowvane::NOTIFY_CANCELUPDATE: return pSink->RSNotifyCancelUpdate(pos);
    case CRowvane::NOTIFY_REQUERY: return pSink->RSNotifyRequery(pos);
    case CRowvane::NOTIFY_FORMATCHANGED:
        return pSink->RSNotifyFormatChanged(pos, static_cast<unsigned char>(lArg & 0xFF));
    default: return 0;
    }
}

}  // namespace

// Entries removed while a walk runs are only emptied (pSink NULL); the
// outermost walk frees them when it ends, so no walk holds a freed position.
class CRowvane::CNotifyWalk {
public:
    explicit CNotifyWalk(CRowvane& rs) : m_rs(rs) { ++m_rs.m_nNotifyDepth; }
    ~CNotifyWalk()
    {
        // Being in a destructor, this also runs when a sink throws. If a sink's handler calls
        // Move, the inner walk takes the depth from 2 to 1 and frees nothing; the outer one
        // reaches 0 and purges.
        if (--m_rs.m_nNotifyDepth == 0 && m_rs.m_bSinksRemoved)
            m_rs.PurgeRemovedSinks();
    }

private:
    CRowvane& m_rs;
};

void CRowvane::NotifySink(ENOTIFICATION nNotification, long lArg)
{
    if (nNotification < NOTIFY_OPEN || nNotification > NOTIFY_FORMATCHANGED)
        return;
    CNotifyWalk walk(*this);
    // Sinks are called in order of registration. The position moves on before delivery, so a sink
    // added by a handler joins the tail and hears the same notification only if another entry was
    // still to come. Frozen and emptied entries are passed over without ending the walk; a nonzero
    // answer ends it.
    for (POSITION pos = m_Sinks.GetHeadPosition(); pos;) {
        const POSITION posEntry = pos;
        SINKENTRY* pEntry = m_Sinks.GetNext(pos);
        if (pEntry->nFreeze != 0 || pEntry->pSink == NULL)
            continue;
        if (Deliver(pEntry->pSink, nNotification, posEntry, lArg) != 0)
            break;
    }
}

void CRowvane::PurgeRemovedSinks()
{
    m_bSinksRemoved = FALSE;
    // GetNext has already stepped past the entry when it is removed, so the loop never reads a
    // freed position.
    for (POSITION pos = m_Sinks.GetHeadPosition(); pos;) {
        const POSITION posEntry = pos;
        SINKENTRY* pEntry = m_Sinks.GetNext(pos);
        if (pEntry->pSink == NULL) {
            delete pEntry;
            m_Sinks.RemoveAt(posEntry);
        }
    }
}

// ---- helpers ------------------------------------------------------------------

void CRowvane::ThrowTooManyMarkers(size_t nMarkers)
{
    CString strMessage;
    strMessage.Format("The SQL text has %zu parameter markers; a recordset takes at most %d.", nMarkers,
                      static_cast<int>(MAX_PARAMS));
    AfxThrowDBStateException("54000", strMessage);
}

void CRowvane::ConformParams()
{
    const int nParams = static_cast<int>(m_nParams);
    for (int i = 0; i < nParams; ++i) {
        // Untyped parameters are left alone, as they are sent with whatever type they hold.
        if (m_ParamTypes[i])
            ConformValue(m_Params[i], TagOfLetter(m_ParamTypes[i]));
    }
}

void CRowvane::ConformFields()
{
    const int nFields = std::min<int>(static_cast<int>(m_nFields), m_FieldInfos.GetSize());
    for (int i = 0; i < nFields; ++i)
        ConformValue(m_Fields[i], ColumnOfType(m_FieldInfos[i].m_nSQLType).dwType);
}

// The value's type after an exchange with no edit pending: its column's, or null.
void CRowvane::SetFetchedType(int nIndex)
{
    const ColumnExchange column = ColumnOfType(m_FieldInfos[nIndex].m_nSQLType);
    CQueryVar& var = m_Fields[nIndex];
    var.m_dwType = column.dwType;
    // The exchange wrote only the one byte of m_chVal; widening it rewrites the whole short, so a
    // fetched 200 reads as 200 whatever the other byte held. The null test follows, as it must
    // override the column's tag.
    if (column.routine == rByte)
        var.m_iVal = var.m_chVal;
    if (IsFieldStatusNull(static_cast<DWORD>(nIndex)))
        var.m_dwType = DBVT_NULL;
}

void CRowvane::SetFetchedTypes()
{
    const int nFields = std::min<int>(static_cast<int>(m_nFields), m_FieldInfos.GetSize());
    for (int i = 0; i < nFields; ++i)
        SetFetchedType(i);
}

// An edit being cancelled drops values the caller gave another type.
void CRowvane::DiscardMismatchedFields()
{
    const int nFields = std::min<int>(static_cast<int>(m_nFields), m_FieldInfos.GetSize());
    for (int i = 0; i < nFields; ++i) {
        CQueryVar& var = m_Fields[i];
        // A null value differs from the column's type as well, and setting it null again does no
        // harm.
        if (var.m_dwType != ColumnOfType(m_FieldInfos[i].m_nSQLType).dwType)
            var.SetNull();
    }
}

// The platform holds the addresses it bound. A caller who gave a column
// value another kind of storage, or resized the field row, has moved them:
// the row is put back to one value per column, the descriptors follow the
// values, and the columns are bound again before the platform uses them.
void CRowvane::KeepFieldBindings()
{
    if (!IsOpen() || m_nFields == 0)
        return;
    const int nFields = static_cast<int>(m_nFields);
    if (m_Fields.Columns() != nFields)
        m_Fields.SetSize(nFields);
    BOOL bMoved = FALSE;
    for (int i = 0; i < nFields; ++i) {
        CQueryVar& var = m_Fields[i];
        const DWORD dwType = ColumnOfType(m_FieldInfos[i].m_nSQLType).dwType;
        if (m_nEditState)
            ConformValue(var, dwType);
        // Suppose the caller put the number 5 into a text column. During an edit ConformValue has
        // turned it into "5"; otherwise an empty string object is supplied here. Either way the
        // object is a new one, its address differs from the one recorded in m_BoundFields, and the
        // columns are bound again.
        var.ChangeDataType(StorageOfTag(dwType));
        // A column descriptor refers to its value by address, so it is rebuilt when resizing has
        // moved the row.
        if (i < m_Columns.GetSize() && &m_Columns[i].Value() != &var)
            m_Columns[i] = CQueryCol(var, m_FieldInfos[i]);
        bMoved = bMoved || m_BoundFields[i] != static_cast<void*>(var);
    }
    if (!bMoved)
        return;
    // The guard keeps BindFields from calling SetFieldNull during this exchange, which is meant
    // only to hand over addresses. BindFields records the new ones in m_BoundFields, so the next
    // check finds nothing moved.
    CInSetFieldNull guard;
    CFieldExchange fx(CFieldExchange::BindFieldToColumn, this);
    fx.m_hstmt = m_hstmt;
    DoFieldExchange(&fx);
}

void CRowvane::FixupAfterEnd()
{
    ASSERT_VALID(this);
    ASSERT(m_hstmt != SQL_NULL_HSTMT);
    // Runs the fix-up exchange by hand, because the base call that failed in Move did not
    // complete; BindFields then sets the field tags from the null status.
    CFieldExchange fx(CFieldExchange::Fixup, this);
    fx.m_hstmt = m_hstmt;
    DoFieldExchange(&fx);
}

}  // namespace Rowvane
