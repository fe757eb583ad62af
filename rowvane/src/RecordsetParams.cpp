/*
** CRowvane: parameters and procedure calls. Each parameter conformed to
** its marker's letter and exchanged, and a call's outputs read back.
*/
#include "RecordsetParts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace Rowvane {

namespace {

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

/* One exchange call for a parameter's value through the routine. */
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

}  /* namespace */

/*
** A value about to be exchanged as dwType: a number of another number type
** is converted by value, any value bound for text becomes its text form,
** every other change of kind is refused. Null values stay as they are.
*/
void ConformValue(CQueryVar& var, DWORD dwType)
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

/* The parameter row back to one value per marker, each typed one as its letter's type. */
void CRowvane::ConformParams()
{
    const int nParams = static_cast<int>(m_nParams);
    if (m_Params.m_values.GetSize() != nParams)
        m_Params.SetSize(nParams);
    for (int i = 0; i < nParams; ++i) {
        if (m_ParamTypes[i])
            ConformValue(m_Params[i], TagOfLetter(m_ParamTypes[i]));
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

}  /* namespace Rowvane */
