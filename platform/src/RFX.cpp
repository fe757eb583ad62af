/*
 * Moves values between a recordset's member variables and ODBC, one call per field for whichever
 * operation the exchange object is running. Each scalar routine picks a traits type and enters
 * ExchangeScalar, whose switch handles binding, fix-up after a fetch, change marking, SQL
 * building, caching and dumping. Long binary values follow the same switch, but are read in pieces
 * after the fetch instead of being bound. Variables, length buffers and status flags are shared
 * across these passes, so a bound variable must stay at its address while the statement uses it.
 */
#include "platform/RFX.h"

#include <cstdio>
#include <cstring>
#include <ostream>

#include "FieldCache.h"
#include "TimestampCheck.h"
#include "platform/Assert.h"
#include "platform/Recordset.h"

// The value 1 has its nonzero byte first only in little-endian order; otherwise the driver would
// read 0 for TRUE.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "a BOOL parameter is sent through its first byte");

namespace {

// Per routine: C and SQL type, cache code, null value, and the value's
// treatment after a fetch and before it is sent. BOOL, int and LONG are
// the same C++ type here, so the traits are chosen by name.
template <class T>
struct ScalarTraits {
    // These defaults do nothing; a traits type that needs a step declares its own of the same
    // name, which hides the one here.
    static void AfterFetch(T&) {}
    static void BeforeSend(T&, bool) {}
    static void CheckParam(const T&) {}
};

struct BoolTraits : ScalarTraits<BOOL> {
    static constexpr SQLSMALLINT kCType = SQL_C_BIT;
    static constexpr SQLSMALLINT kSQLType = SQL_BIT;
    static constexpr SQLULEN kColSize = 1;
    static constexpr int kCache = AFX_RFX_BOOL;
    static BOOL PseudoNull() { return AFX_RFX_BOOL_PSEUDO_NULL; }
    static bool IsPseudoNull(BOOL v) { return v == AFX_RFX_BOOL_PSEUDO_NULL; }
    static void Dump(std::ostream& os, BOOL v) { os << v; }
    // The driver writes one byte (SQL_C_BIT, SQL_C_UTINYINT): the value reads 0 or 1.
    static void AfterFetch(BOOL& v)
    {
        // The upper bytes keep whatever the variable held before the fetch. With 0x00000100 in
        // memory the first byte is 0, so the result is FALSE although the whole integer is not
        // zero.
        unsigned char b;
        std::memcpy(&b, &v, 1);
        v = b ? TRUE : FALSE;
    }
    // A parameter reads 0 or 1 in its first byte. A field's null value is
    // kept, so that the field stays null.
    static void BeforeSend(BOOL& v, bool bParam)
    {
        if (bParam || !IsPseudoNull(v))
            v = v ? TRUE : FALSE;
    }
};

struct ByteTraits : ScalarTraits<BYTE> {
    static constexpr SQLSMALLINT kCType = SQL_C_UTINYINT;
    static constexpr SQLSMALLINT kSQLType = SQL_TINYINT;
    // For the integer traits, the column size is the digit count of the largest value: 255 has 3
    // digits.
    static constexpr SQLULEN kColSize = 3;
    static constexpr int kCache = AFX_RFX_BYTE;
    static BYTE PseudoNull() { return AFX_RFX_BYTE_PSEUDO_NULL; }
    static bool IsPseudoNull(BYTE v) { return v == AFX_RFX_BYTE_PSEUDO_NULL; }
    static void Dump(std::ostream& os, BYTE v) { os << static_cast<unsigned>(v); }
};

struct IntTraits : ScalarTraits<int> {
    static constexpr SQLSMALLINT kCType = SQL_C_SLONG;
    static constexpr SQLSMALLINT kSQLType = SQL_INTEGER;
    static constexpr SQLULEN kColSize = 10;
    static constexpr int kCache = AFX_RFX_INT;
    static int PseudoNull() { return AFX_RFX_INT_PSEUDO_NULL; }
    static bool IsPseudoNull(int v) { return v == AFX_RFX_INT_PSEUDO_NULL; }
    static void Dump(std::ostream& os, int v) { os << v; }
};

// Differs from IntTraits only in the cache code.
struct LongTraits : IntTraits {
    static constexpr int kCache = AFX_RFX_LONG;
};

struct BigIntTraits : ScalarTraits<int64_t> {
    static constexpr SQLSMALLINT kCType = SQL_C_SBIGINT;
    static constexpr SQLSMALLINT kSQLType = SQL_BIGINT;
    static constexpr SQLULEN kColSize = 19;
    static constexpr int kCache = AFX_RFX_BIGINT;
    static int64_t PseudoNull() { return AFX_RFX_BIGINT_PSEUDO_NULL; }
    static bool IsPseudoNull(int64_t v) { return v == AFX_RFX_BIGINT_PSEUDO_NULL; }
    static void Dump(std::ostream& os, int64_t v) { os << v; }
};

struct UBigIntTraits : ScalarTraits<uint64_t> {
    static constexpr SQLSMALLINT kCType = SQL_C_UBIGINT;
    static constexpr SQLSMALLINT kSQLType = SQL_BIGINT;
    // The largest unsigned 64-bit value has 20 digits, one more than the largest signed one.
    static constexpr SQLULEN kColSize = 20;
    static constexpr int kCache = AFX_RFX_UBIGINT;
    static uint64_t PseudoNull() { return AFX_RFX_UBIGINT_PSEUDO_NULL; }
    static bool IsPseudoNull(uint64_t v) { return v == AFX_RFX_UBIGINT_PSEUDO_NULL; }
    static void Dump(std::ostream& os, uint64_t v) { os << v; }
};

struct SingleTraits : ScalarTraits<float> {
    static constexpr SQLSMALLINT kCType = SQL_C_FLOAT;
    static constexpr SQLSMALLINT kSQLType = SQL_REAL;
    static constexpr SQLULEN kColSize = 7;
    static constexpr int kCache = AFX_RFX_SINGLE;
    static float PseudoNull() { return AFX_RFX_SINGLE_PSEUDO_NULL; }
    static bool IsPseudoNull(float v) { return v == AFX_RFX_SINGLE_PSEUDO_NULL; }
    static void Dump(std::ostream& os, float v) { os << v; }
};

struct DoubleTraits : ScalarTraits<double> {
    static constexpr SQLSMALLINT kCType = SQL_C_DOUBLE;
    static constexpr SQLSMALLINT kSQLType = SQL_DOUBLE;
    static constexpr SQLULEN kColSize = 15;
    static constexpr int kCache = AFX_RFX_DOUBLE;
    static double PseudoNull() { return AFX_RFX_DOUBLE_PSEUDO_NULL; }
    static bool IsPseudoNull(double v) { return v == AFX_RFX_DOUBLE_PSEUDO_NULL; }
    static void Dump(std::ostream& os, double v) { os << v; }
};

struct DateTraits : ScalarTraits<TIMESTAMP_STRUCT> {
    static constexpr SQLSMALLINT kCType = SQL_C_TIMESTAMP;
    static constexpr SQLSMALLINT kSQLType = SQL_TIMESTAMP;
    // Counts the characters of the full text form: 19 for date and time, 1 for the point and 9 for
    // the fraction.
    static constexpr SQLULEN kColSize = 29;
    static constexpr int kCache = AFX_RFX_TIMESTAMP;
    // All zeros cannot clash with a real date, because month and day start at 1.
    static TIMESTAMP_STRUCT PseudoNull() { return TIMESTAMP_STRUCT(); }
    static bool IsPseudoNull(const TIMESTAMP_STRUCT& v)
    {
        return v.year == 0 && v.month == 0 && v.day == 0 && v.hour == 0 && v.minute == 0 &&
               v.second == 0 && v.fraction == 0;
    }
    static void CheckParam(const TIMESTAMP_STRUCT& v) { odbcsupport::CheckTimestamp(v, true, true); }
    static void Dump(std::ostream& os, const TIMESTAMP_STRUCT& v)
    {
        char text[48];
        std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u.%09u", v.year, v.month,
                      v.day, v.hour, v.minute, v.second, static_cast<unsigned>(v.fraction));
        os << text;
    }
};

// Parameters of the input/output and output kinds: a NULL result marks the
// parameter null.
template <class T, class Tr>
void FixupParam(CFieldExchange* pFX, UINT nField, T& value, const SQLLEN* plLength)
{
    // On NULL the variable is left as it is and only the status records the null.
    if (*plLength == SQL_NULL_DATA)
        pFX->m_prs->SetNullParamStatus(nField - 1);
    else
        Tr::AfterFetch(value);
}

// Works on an untyped address, so the recordset can set a field to null without knowing its type.
// Returns the length to record: the size of T, or SQL_NULL_DATA after writing the null value. With
// bNull FALSE the variable is untouched.
template <class T, class Tr>
SQLLEN ScalarNull(void* pv, BOOL bNull)
{
    if (!bNull)
        return static_cast<SQLLEN>(sizeof(T));
    *static_cast<T*>(pv) = Tr::PseudoNull();
    return SQL_NULL_DATA;
}

// Runs the current operation on one scalar field or parameter. Field numbers are one-based, while
// the status, length and info arrays are indexed from 0.
template <class T, class Tr>
void ExchangeScalar(CFieldExchange* pFX, LPCTSTR szName, T& value)
{
    ASSERT(pFX != NULL && szName != NULL);
    UINT nField = 0;
    if (!pFX->IsFieldType(&nField)) {
        // A parameter turned down by IsFieldType can still carry a number, and after execution its
        // result needs fixing up. Input parameters are skipped because nothing comes back in them.
        if (pFX->m_nOperation == CFieldExchange::Fixup &&
            pFX->m_nFieldType != CFieldExchange::inputParam && nField > 0)
            FixupParam<T, Tr>(pFX, nField, value,
                       pFX->m_prs->GetFieldLengthBuffer(nField - 1, pFX->m_nFieldType));
        return;
    }
    CRecordset* prs = pFX->m_prs;
    SQLLEN* plLength = prs->GetFieldLengthBuffer(nField - 1, pFX->m_nFieldType);
    switch (pFX->m_nOperation) {
    case CFieldExchange::BindParam: {
        // Normalized before binding, because the driver reads the variable itself at execution.
        Tr::BeforeSend(value, true);
        *plLength = prs->IsParamStatusNull(nField - 1) ? SQL_NULL_DATA : static_cast<SQLLEN>(sizeof(T));
        // A null parameter is not checked: an all-zero date would fail the calendar check although
        // its content is never sent.
        if (*plLength != SQL_NULL_DATA)
            Tr::CheckParam(value);
        const SQLRETURN rc = prs->BindParameter(
            pFX->m_hstmt, nField, static_cast<SQLSMALLINT>(pFX->m_nFieldType), Tr::kCType,
            Tr::kSQLType, Tr::kColSize, 0, &value, sizeof(T), plLength);
        // Only SQL_SUCCESS is accepted here, not SQL_SUCCESS_WITH_INFO as well.
        AfxCheckSQL(rc, prs->m_pDatabase, pFX->m_hstmt, {SQL_SUCCESS});
        prs->MapParam(&value, nField);
        return;
    }
    case CFieldExchange::BindFieldToColumn: {
        // A boolean column is fetched as an unsigned byte: a driver may write
        // no indicator for SQL_C_BIT, leaving a NULL of an earlier row.
        const SQLSMALLINT nCType = Tr::kCType == SQL_C_BIT ? SQL_C_UTINYINT : Tr::kCType;
        const SQLRETURN rc = SQLBindCol(prs->m_hstmt, static_cast<SQLUSMALLINT>(nField), nCType,
                                        &value, sizeof(T), plLength);
        AfxCheckSQL(rc, prs->m_pDatabase, prs->m_hstmt);
        prs->m_rgFieldInfos[nField - 1].m_pvBindAddress = &value;
        // Registers the variable with its null function, so that the field can later be found by
        // address.
        prs->MapField(&value, nField, &ScalarNull<T, Tr>);
        return;
    }
    case CFieldExchange::Fixup:
        // The driver writes only the indicator for a NULL column, so the variable would otherwise
        // keep the previous row's value.
        if (*plLength == SQL_NULL_DATA) {
            prs->SetNullFieldStatus(nField - 1);
            value = Tr::PseudoNull();
        } else {
            Tr::AfterFetch(value);
        }
        return;
    // A field is null while its status says so and it still holds the null
    // value; a value given after SetFieldNull(pv, FALSE) is written as it
    // is, also when it equals the null value.
    case CFieldExchange::MarkForAddNew:
        // A field that is null by status and still holds its null value is not marked dirty.
        pFX->MarkIfSet(nField, !Tr::IsPseudoNull(value));
        return;
    case CFieldExchange::MarkForUpdate:
        // Must precede the comparison in Default, which looks at the null flag. If a field was
        // loaded as NULL and the program assigns 5, the flag is cleared here, differs from the
        // saved one, and the field becomes dirty.
        if (!Tr::IsPseudoNull(value))
            prs->ClearNullFieldStatus(nField - 1);
        // A boolean reads 0 or 1 afterwards, written or not.
        Tr::BeforeSend(value, false);
        pFX->Default(szName, &value, plLength, Tr::kCType, sizeof(T), Tr::kColSize);
        return;
    case CFieldExchange::Name:
    case CFieldExchange::NameValue:
    case CFieldExchange::Value:
        // A boolean becomes 0 or 1 in place, then goes to the builder as SQL_C_SLONG, which reads
        // the whole integer as the cached value does.
        Tr::BeforeSend(value, false);
        *plLength = prs->IsFieldStatusNull(nField - 1) ? SQL_NULL_DATA : static_cast<SQLLEN>(sizeof(T));
        pFX->Default(szName, &value, plLength, Tr::kCType == SQL_C_BIT ? SQL_C_SLONG : Tr::kCType,
                     sizeof(T), Tr::kColSize);
        return;
    case CFieldExchange::SetFieldNull:
        pFX->SetNullState(nField, &value, &ScalarNull<T, Tr>);
        return;
    case CFieldExchange::StoreField:
        AfxStoreField(*prs, nField, &value);
        return;
    case CFieldExchange::LoadField: {
        const CFieldInfo& fi = prs->m_rgFieldInfos[nField - 1];
        // The saved status goes back first, because the test below reads it to decide whether
        // there is a value to restore.
        prs->SetFieldStatus(nField - 1, fi.m_bStatus);
        if (prs->IsFieldStatusNull(nField - 1)) {
            *plLength = SQL_NULL_DATA;
        } else {
            if (fi.m_pvDataCache)
                value = *static_cast<const T*>(fi.m_pvDataCache);
            *plLength = sizeof(T);
        }
        return;
    }
    case CFieldExchange::AllocCache:
        // Records the routine's own cache code, which later selects the comparison and the
        // parameter type.
        fieldcache::Alloc(prs->m_rgFieldInfos[nField - 1], Tr::kCache);
        return;
    case CFieldExchange::DumpField:
        if (pFX->m_pdcDump) {
            *pFX->m_pdcDump << "\n" << szName << " = ";
            Tr::Dump(*pFX->m_pdcDump, value);
        }
        return;
    default:
        pFX->Default(szName, &value, plLength, Tr::kCType, sizeof(T), Tr::kColSize);
        return;
    }
}

}  // namespace

void RFX_Bool(CFieldExchange* pFX, LPCTSTR szName, BOOL& value)
{
    ExchangeScalar<BOOL, BoolTraits>(pFX, szName, value);
}

void RFX_Byte(CFieldExchange* pFX, LPCTSTR szName, BYTE& value)
{
    ExchangeScalar<BYTE, ByteTraits>(pFX, szName, value);
}

// Shares everything with RFX_Long except the cache code.
void RFX_Int(CFieldExchange* pFX, LPCTSTR szName, int& value)
{
    ExchangeScalar<int, IntTraits>(pFX, szName, value);
}

void RFX_Long(CFieldExchange* pFX, LPCTSTR szName, LONG& value)
{
    ExchangeScalar<LONG, LongTraits>(pFX, szName, value);
}

void RFX_BigInt(CFieldExchange* pFX, LPCTSTR szName, int64_t& value)
{
    ExchangeScalar<int64_t, BigIntTraits>(pFX, szName, value);
}

// Binds with an unsigned C type but the signed SQL_BIGINT, as ODBC has no separate unsigned SQL
// type.
void RFX_UBigInt(CFieldExchange* pFX, LPCTSTR szName, uint64_t& value)
{
    ExchangeScalar<uint64_t, UBigIntTraits>(pFX, szName, value);
}

void RFX_Single(CFieldExchange* pFX, LPCTSTR szName, float& value)
{
    ExchangeScalar<float, SingleTraits>(pFX, szName, value);
}

void RFX_Double(CFieldExchange* pFX, LPCTSTR szName, double& value)
{
    ExchangeScalar<double, DoubleTraits>(pFX, szName, value);
}

// The only scalar routine whose parameters are checked before they are sent; an impossible date
// throws when bound.
void RFX_Date(CFieldExchange* pFX, LPCTSTR szName, TIMESTAMP_STRUCT& value)
{
    ExchangeScalar<TIMESTAMP_STRUCT, DateTraits>(pFX, szName, value);
}

namespace {

// Stands in for the data of an empty value, so callers get an address that is not null. It must
// never be written to.
const BYTE kNoData = 0;

// The block's data; valid until the block is resized or freed.
BYTE* LockedData(CLongBinary& value)
{
    // The length decides, not the block: a block kept from an earlier value counts as empty while
    // the length is 0.
    if (!value.m_hData || value.m_dwDataLength == 0)
        return const_cast<BYTE*>(&kNoData);
    BYTE* p = static_cast<BYTE*>(GlobalLock(value.m_hData));
    // The lock is released at once, since the data stays in place until the block is resized or
    // freed.
    GlobalUnlock(value.m_hData);
    return p;
}

// Makes value's block hold at least cb bytes, keeping its data.
void Reserve(CLongBinary& value, SIZE_T cb)
{
    // A block that is already large enough is kept, so repeated reads of similar sizes do not
    // allocate again.
    if (value.m_hData && GlobalSize(value.m_hData) >= cb)
        return;
    HGLOBAL h = value.m_hData ? GlobalReAlloc(value.m_hData, cb, GMEM_MOVEABLE)
                              : GlobalAlloc(GMEM_MOVEABLE, cb);
    // Checked before the handle is replaced, so a failure leaves value with its old block.
    if (!h)
        AfxThrowMemoryException();
    value.m_hData = h;
}

// Reads column nField of the current row whole into value's block.
void ReadLongBinary(CFieldExchange* pFX, UINT nField, CLongBinary& value, SQLLEN* plLength)
{
    CRecordset* prs = pFX->m_prs;
    const SIZE_T kFirstChunk = 256;
    // Starts with the whole block left from an earlier row, or with 256 bytes when there is none
    // or it has no size.
    Reserve(value, value.m_hData && GlobalSize(value.m_hData) > 0 ? GlobalSize(value.m_hData) : kFirstChunk);
    SIZE_T got = 0;
    // Each pass reads into the free end of the block. For 1000 bytes and a 256-byte block, the
    // first call fills 256 and reports 1000, so 744 remain and the block grows to 1000; the second
    // call returns 744 with SQL_SUCCESS and ends the loop.
    for (;;) {
        const SIZE_T room = GlobalSize(value.m_hData) - got;
        BYTE* p = static_cast<BYTE*>(GlobalLock(value.m_hData));
        SQLLEN ind = 0;
        const SQLRETURN rc = SQLGetData(prs->m_hstmt, static_cast<SQLUSMALLINT>(nField),
                                        SQL_C_BINARY, p + got, static_cast<SQLLEN>(room), &ind);
        GlobalUnlock(value.m_hData);
        // The earlier calls already delivered everything, and got holds the total.
        if (rc == SQL_NO_DATA)
            break;
        AfxCheckSQL(rc, prs->m_pDatabase, prs->m_hstmt);
        // Only the length is cleared; the block stays for the next row.
        if (ind == SQL_NULL_DATA) {
            *plLength = SQL_NULL_DATA;
            prs->SetNullFieldStatus(nField - 1);
            value.m_dwDataLength = 0;
            return;
        }
        // On success ind is the size of this last piece, not of the whole value.
        if (rc == SQL_SUCCESS) {
            got += static_cast<SIZE_T>(ind);
            break;
        }
        // Truncated: this chunk filled the room; ind is the rest, or unknown.
        got += room;
        // With an unknown total the block doubles: 256, 512, 1024. Otherwise ind counts the bytes
        // left before this call, so the piece just read is subtracted.
        const SIZE_T rest = ind == SQL_NO_TOTAL ? got : static_cast<SIZE_T>(ind) - room;
        // At least one more byte is reserved, so the next call never gets an empty buffer.
        Reserve(value, got + (rest > 0 ? rest : 1));
    }
    value.m_dwDataLength = static_cast<DWORD>(got);
    *plLength = static_cast<SQLLEN>(got);
}

// The long binary counterpart of ScalarNull. A null value is just a length of 0; the block is kept
// for reuse.
SQLLEN LongBinaryNull(void* pv, BOOL bNull)
{
    CLongBinary& value = *static_cast<CLongBinary*>(pv);
    if (bNull)
        value.m_dwDataLength = 0;
    return bNull ? SQL_NULL_DATA : static_cast<SQLLEN>(value.m_dwDataLength);
}

}  // namespace

// Follows the operations of ExchangeScalar for data of any length. A length of 0 plays the part of
// the null value, so an empty field is told from a null one by its status alone.
void RFX_LongBinary(CFieldExchange* pFX, LPCTSTR szName, CLongBinary& value)
{
    ASSERT(pFX != NULL && szName != NULL);
    UINT nField = 0;
    if (!pFX->IsFieldType(&nField)) {
        if (pFX->m_nOperation == CFieldExchange::Fixup &&
            pFX->m_nFieldType != CFieldExchange::inputParam && nField > 0 &&
            *pFX->m_prs->GetFieldLengthBuffer(nField - 1, pFX->m_nFieldType) == SQL_NULL_DATA)
            pFX->m_prs->SetNullParamStatus(nField - 1);
        return;
    }
    CRecordset* prs = pFX->m_prs;
    SQLLEN* plLength = prs->GetFieldLengthBuffer(nField - 1, pFX->m_nFieldType);
    // Taken on entry, so it does not reflect what the fix-up reads afterwards.
    const SQLLEN cb = static_cast<SQLLEN>(value.m_dwDataLength);
    switch (pFX->m_nOperation) {
    case CFieldExchange::BindParam: {
        *plLength = prs->IsParamStatusNull(nField - 1) ? SQL_NULL_DATA : cb;
        // The driver gets the address of the bytes, not of value, so the block must not be resized
        // or freed before the execution. An empty value declares a column size of 1 because
        // drivers may refuse 0.
        const SQLRETURN rc = prs->BindParameter(
            pFX->m_hstmt, nField, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY,
            cb > 0 ? static_cast<SQLULEN>(cb) : 1, 0, LockedData(value), cb, plLength);
        AfxCheckSQL(rc, prs->m_pDatabase, pFX->m_hstmt, {SQL_SUCCESS});
        prs->MapParam(&value, nField);
        return;
    }
    case CFieldExchange::BindFieldToColumn:
        // Long data is not bound: the fix-up reads it with SQLGetData.
        prs->m_rgFieldInfos[nField - 1].m_pvBindAddress = &value;
        prs->MapField(&value, nField, &LongBinaryNull);
        return;
    case CFieldExchange::Fixup:
        // Unless the driver supports SQLGetData in any column and order, ODBC allows it only for
        // columns after the last bound one, in ascending order.
        ReadLongBinary(pFX, nField, value, plLength);
        return;
    case CFieldExchange::MarkForAddNew:
        // An empty value whose null status was cleared beforehand is still marked, and so written
        // as empty.
        pFX->MarkIfSet(nField, value.m_dwDataLength > 0);
        return;
    case CFieldExchange::MarkForUpdate:
        if (value.m_dwDataLength > 0)
            prs->ClearNullFieldStatus(nField - 1);
        // Passes the object itself, because the cache comparison expects a CLongBinary; the SQL
        // cases below pass its bytes instead.
        pFX->Default(szName, &value, plLength, SQL_C_BINARY, cb, cb);
        return;
    case CFieldExchange::Name:
    case CFieldExchange::NameValue:
    case CFieldExchange::Value:
        *plLength = prs->IsFieldStatusNull(nField - 1) ? SQL_NULL_DATA : cb;
        pFX->Default(szName, LockedData(value), plLength, SQL_C_BINARY, cb, cb);
        return;
    case CFieldExchange::SetFieldNull:
        pFX->SetNullState(nField, &value, &LongBinaryNull);
        return;
    case CFieldExchange::StoreField:
        AfxStoreField(*prs, nField, &value);
        return;
    case CFieldExchange::LoadField: {
        const CFieldInfo& fi = prs->m_rgFieldInfos[nField - 1];
        prs->SetFieldStatus(nField - 1, fi.m_bStatus);
        if (prs->IsFieldStatusNull(nField - 1)) {
            *plLength = SQL_NULL_DATA;
            return;
        }
        if (fi.m_pvDataCache) {
            const CLongBinary& cached = *static_cast<const CLongBinary*>(fi.m_pvDataCache);
            // Copies into value's own block rather than sharing the handle, so the cache and the
            // variable can each be changed and freed alone.
            Reserve(value, cached.m_dwDataLength);
            // The length must be set before the copy: while it is 0, LockedData returns the shared
            // placeholder byte and memcpy would write there.
            value.m_dwDataLength = cached.m_dwDataLength;
            if (cached.m_dwDataLength > 0)
                std::memcpy(LockedData(value), LockedData(const_cast<CLongBinary&>(cached)),
                            cached.m_dwDataLength);
        }
        *plLength = static_cast<SQLLEN>(value.m_dwDataLength);
        return;
    }
    case CFieldExchange::AllocCache:
        fieldcache::Alloc(prs->m_rgFieldInfos[nField - 1], AFX_RFX_LONGBINARY);
        return;
    case CFieldExchange::DumpField:
        // Prints only the size, for example "<1000 bytes>", not the content.
        if (pFX->m_pdcDump)
            *pFX->m_pdcDump << "\n" << szName << " = <" << value.m_dwDataLength << " bytes>";
        return;
    default:
        pFX->Default(szName, LockedData(value), plLength, SQL_C_BINARY, cb, cb);
        return;
    }
}
