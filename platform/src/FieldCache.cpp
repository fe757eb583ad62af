/*
 * Keeps a typed copy of a field's value behind an untyped pointer, to detect changes and to send
 * the old value as a parameter. The field's cache type code selects a row of kTypes, whose
 * functions create, free, fill, compare and expose the copy. Alloc must come first, since the
 * other functions find their row through the code it records. The two Afx functions at the end
 * take one-based field numbers and apply this to a recordset's field array.
 */
#include "FieldCache.h"

#include <cstring>

#include "platform/Assert.h"
#include "platform/GlobalMemory.h"
#include "platform/LongBinary.h"
#include "platform/RFX.h"

namespace fieldcache {

namespace {

// The data of a long binary value, valid until its block is resized or freed.
const BYTE* DataOf(const CLongBinary& lb)
{
    // An empty value still yields a readable address, so memcmp and parameter binding get no null
    // pointer.
    static const BYTE kEmpty = 0;
    if (!lb.m_hData || lb.m_dwDataLength == 0)
        return &kEmpty;
    const BYTE* p = static_cast<const BYTE*>(GlobalLock(lb.m_hData));
    // The pointer outlives the unlock because GlobalMemory.cpp moves a block's data only in
    // GlobalReAlloc.
    GlobalUnlock(lb.m_hData);
    return p;
}

template <class T>
void CopyValue(T& dst, const T& src)
{
    dst = src;
}

// Copies the bytes into dst's own block, so later changes to the source do not reach the cache.
// The block grows when needed and never shrinks: storing 100 bytes after 400 keeps the 400-byte
// block and sets the length to 100.
void CopyValue(CLongBinary& dst, const CLongBinary& src)
{
    const SIZE_T cb = src.m_dwDataLength;
    if (cb > GlobalSize(dst.m_hData)) {
        HGLOBAL h = dst.m_hData ? GlobalReAlloc(dst.m_hData, cb, GMEM_MOVEABLE)
                                : GlobalAlloc(GMEM_MOVEABLE, cb);
        // Tested before the assignment: after a failed GlobalReAlloc the old block still belongs
        // to dst.
        if (!h)
            AfxThrowMemoryException();
        dst.m_hData = h;
    }
    if (cb > 0) {
        std::memcpy(GlobalLock(dst.m_hData), DataOf(src), cb);
        GlobalUnlock(dst.m_hData);
    }
    dst.m_dwDataLength = src.m_dwDataLength;
}

// Booleans are cached by their truth, 0 or 1, as the WHERE clause sends them.
void CopyTruth(BOOL& dst, const BOOL& src) { dst = src ? TRUE : FALSE; }

template <class T>
bool Equal(const T& a, const T& b)
{
    return a == b;
}

// Booleans compare by truth: any nonzero value is TRUE.
bool SameTruth(const BOOL& a, const BOOL& b) { return (a != 0) == (b != 0); }

// Floating-point values compare by their bits: an unchanged NaN is no
// change, and -0 differs from 0.
template <class T>
bool SameBits(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

bool SameTimestamp(const TIMESTAMP_STRUCT& a, const TIMESTAMP_STRUCT& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second && a.fraction == b.fraction;
}

// The lengths are compared first, so memcmp never reads past the shorter value.
bool SameLongBinary(const CLongBinary& a, const CLongBinary& b)
{
    return a.m_dwDataLength == b.m_dwDataLength &&
           std::memcmp(DataOf(a), DataOf(b), a.m_dwDataLength) == 0;
}

template <class T>
ParamData ParamOf(const T& value, SQLSMALLINT nCType)
{
    return {nCType, &value, sizeof(T)};
}

// The parameter points at the cached bytes themselves, so storing a longer value can invalidate
// it.
ParamData ParamOf(const CLongBinary& lb, SQLSMALLINT nCType)
{
    return {nCType, DataOf(lb), static_cast<SQLLEN>(lb.m_dwDataLength)};
}

ParamData ParamOf(const CString& s, SQLSMALLINT nCType)
{
    return {nCType, static_cast<LPCTSTR>(s), s.GetLength()};
}

// What the cache does for one cache type code.
struct CacheType {
    int nDataType;
    void* (*pfnNew)();
    void (*pfnDelete)(void* pCache);
    void (*pfnStore)(void* pCache, const void* pv);
    bool (*pfnSame)(const void* pCache, const void* pv);
    ParamData (*pfnAsParam)(const void* pCache);
};

// The cache of a T, sent as a parameter of C type kCType, compared by
// kSame, stored by kCopy.
template <class T, SQLSMALLINT kCType, bool (*kSame)(const T&, const T&),
          void (*kCopy)(T&, const T&) = CopyValue>
constexpr CacheType Of(int nDataType)
{
    // Each lambda casts the untyped pointer back to T, so a cache must be used with the row that
    // created it. A new scalar starts at zero.
    return {nDataType,
            []() -> void* { return new T(); },
            [](void* pCache) { delete static_cast<T*>(pCache); },
            [](void* pCache, const void* pv) { kCopy(*static_cast<T*>(pCache), *static_cast<const T*>(pv)); },
            [](const void* pCache, const void* pv) {
                return kSame(*static_cast<const T*>(pCache), *static_cast<const T*>(pv));
            },
            [](const void* pCache) { return ParamOf(*static_cast<const T*>(pCache), kCType); }};
}

// BOOL is sent as a full SQL_C_SLONG, matching the 0 or 1 that CopyTruth stores.
const CacheType kTypes[] = {
    Of<BOOL, SQL_C_SLONG, SameTruth, CopyTruth>(AFX_RFX_BOOL),
    Of<BYTE, SQL_C_UTINYINT, Equal<BYTE>>(AFX_RFX_BYTE),
    Of<int, SQL_C_SLONG, Equal<int>>(AFX_RFX_INT),
    Of<LONG, SQL_C_SLONG, Equal<LONG>>(AFX_RFX_LONG),
    Of<int64_t, SQL_C_SBIGINT, Equal<int64_t>>(AFX_RFX_BIGINT),
    Of<uint64_t, SQL_C_UBIGINT, Equal<uint64_t>>(AFX_RFX_UBIGINT),
    Of<float, SQL_C_FLOAT, SameBits<float>>(AFX_RFX_SINGLE),
    Of<double, SQL_C_DOUBLE, SameBits<double>>(AFX_RFX_DOUBLE),
    Of<TIMESTAMP_STRUCT, SQL_C_TIMESTAMP, SameTimestamp>(AFX_RFX_TIMESTAMP),
    Of<CLongBinary, SQL_C_BINARY, SameLongBinary>(AFX_RFX_LONGBINARY),
    Of<CString, SQL_C_CHAR, Equal<CString>>(AFX_RFX_TEXT),
};

// The row of nDataType, or NULL for a code without a cache.
const CacheType* Find(int nDataType)
{
    for (const CacheType& type : kTypes) {
        if (type.nDataType == nDataType)
            return &type;
    }
    return NULL;
}

}  // namespace

// A cache left by an allocation pass that threw half-way is freed first.
void Alloc(CFieldInfo& fi, int nDataType)
{
    if (fi.m_pvDataCache)
        Free(fi);
    // An unknown code leaves the field without a cache, which Differs then reports as changed.
    const CacheType* pType = Find(nDataType);
    ASSERT(pType != NULL);
    if (!pType)
        return;
    fi.m_pvDataCache = pType->pfnNew();
    fi.m_nDataType = nDataType;
}

// Calling it twice does no harm: the reset code no longer matches a row that would delete the
// pointer again.
void Free(CFieldInfo& fi)
{
    if (const CacheType* pType = Find(fi.m_nDataType))
        pType->pfnDelete(fi.m_pvDataCache);
    fi.m_pvDataCache = NULL;
    fi.m_nDataType = AFX_RFX_NO_TYPE;
}

void Store(CFieldInfo& fi, const void* pv)
{
    const CacheType* pType = Find(fi.m_nDataType);
    ASSERT(pType != NULL);
    if (pType)
        pType->pfnStore(fi.m_pvDataCache, pv);
}

bool Differs(const CFieldInfo& fi, const void* pv)
{
    const CacheType* pType = Find(fi.m_nDataType);
    // Without a type there is nothing to compare with, so the field counts as changed and no edit
    // is missed.
    return !pType || !pType->pfnSame(fi.m_pvDataCache, pv);
}

ParamData AsParam(const CFieldInfo& fi)
{
    const CacheType* pType = Find(fi.m_nDataType);
    ASSERT(pType != NULL);
    if (!pType)
        return {SQL_C_CHAR, "", 0};
    return pType->pfnAsParam(fi.m_pvDataCache);
}

}  // namespace fieldcache

void AfxAllocFieldCache(CRecordset& rs, UINT nField, int nDataType)
{
    ASSERT(nField >= 1 && nField <= rs.m_nAllocatedFields);
    if (nField < 1 || nField > rs.m_nAllocatedFields)
        return;
    fieldcache::Alloc(rs.m_rgFieldInfos[nField - 1], nDataType);
}

// Saves the status together with the value, since change detection compares the null flag and
// LoadField restores both. A field without a cache keeps only its status.
void AfxStoreField(CRecordset& rs, UINT nField, void* pvField)
{
    ASSERT(nField >= 1 && nField <= rs.m_nAllocatedFields);
    if (nField < 1 || nField > rs.m_nAllocatedFields)
        return;
    // Field numbers start at 1 and the array at 0, so field 3 is element 2.
    CFieldInfo& fi = rs.m_rgFieldInfos[nField - 1];
    fi.m_bStatus = rs.GetFieldStatus(nField - 1);
    if (fi.m_pvDataCache)
        fieldcache::Store(fi, pvField);
}
