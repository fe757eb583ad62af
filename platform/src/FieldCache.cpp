#include "FieldCache.h"

#include <cstring>

#include "platform/Assert.h"
#include "platform/GlobalMemory.h"
#include "platform/LongBinary.h"
#include "platform/RFX.h"

namespace fieldcache {

namespace {

template <class T>
T& As(const CFieldInfo& fi)
{
    return *static_cast<T*>(fi.m_pvDataCache);
}

bool SameTimestamp(const TIMESTAMP_STRUCT& a, const TIMESTAMP_STRUCT& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second && a.fraction == b.fraction;
}

// The data of a long binary value, valid until its block is resized or freed.
const BYTE* DataOf(const CLongBinary& lb)
{
    static const BYTE kEmpty = 0;
    if (!lb.m_hData || lb.m_dwDataLength == 0)
        return &kEmpty;
    const BYTE* p = static_cast<const BYTE*>(GlobalLock(lb.m_hData));
    GlobalUnlock(lb.m_hData);
    return p;
}

void CopyLongBinary(CLongBinary& dst, const CLongBinary& src)
{
    const SIZE_T cb = src.m_dwDataLength;
    if (cb > GlobalSize(dst.m_hData)) {
        HGLOBAL h = dst.m_hData ? GlobalReAlloc(dst.m_hData, cb, GMEM_MOVEABLE)
                                : GlobalAlloc(GMEM_MOVEABLE, cb);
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

bool SameLongBinary(const CLongBinary& a, const CLongBinary& b)
{
    return a.m_dwDataLength == b.m_dwDataLength &&
           std::memcmp(DataOf(a), DataOf(b), a.m_dwDataLength) == 0;
}

}  // namespace

void Alloc(CFieldInfo& fi, int nDataType)
{
    ASSERT(fi.m_pvDataCache == NULL);
    switch (nDataType) {
    case AFX_RFX_BOOL:
        fi.m_pvDataCache = new BOOL(0);
        break;
    case AFX_RFX_BYTE:
        fi.m_pvDataCache = new BYTE(0);
        break;
    case AFX_RFX_INT:
        fi.m_pvDataCache = new int(0);
        break;
    case AFX_RFX_LONG:
        fi.m_pvDataCache = new LONG(0);
        break;
    case AFX_RFX_SINGLE:
        fi.m_pvDataCache = new float(0);
        break;
    case AFX_RFX_DOUBLE:
        fi.m_pvDataCache = new double(0);
        break;
    case AFX_RFX_TIMESTAMP:
        fi.m_pvDataCache = new TIMESTAMP_STRUCT();
        break;
    case AFX_RFX_LONGBINARY:
        fi.m_pvDataCache = new CLongBinary;
        break;
    case AFX_RFX_TEXT:
        fi.m_pvDataCache = new CString;
        break;
    default:
        ASSERT(FALSE);
        return;
    }
    fi.m_nDataType = nDataType;
}

void Free(CFieldInfo& fi)
{
    switch (fi.m_nDataType) {
    case AFX_RFX_BOOL:
        delete &As<BOOL>(fi);
        break;
    case AFX_RFX_BYTE:
        delete &As<BYTE>(fi);
        break;
    case AFX_RFX_INT:
        delete &As<int>(fi);
        break;
    case AFX_RFX_LONG:
        delete &As<LONG>(fi);
        break;
    case AFX_RFX_SINGLE:
        delete &As<float>(fi);
        break;
    case AFX_RFX_DOUBLE:
        delete &As<double>(fi);
        break;
    case AFX_RFX_TIMESTAMP:
        delete &As<TIMESTAMP_STRUCT>(fi);
        break;
    case AFX_RFX_LONGBINARY:
        delete &As<CLongBinary>(fi);
        break;
    case AFX_RFX_TEXT:
        delete &As<CString>(fi);
        break;
    default:
        break;
    }
    fi.m_pvDataCache = NULL;
    fi.m_nDataType = AFX_RFX_NO_TYPE;
}

void Store(CFieldInfo& fi, const void* pv)
{
    switch (fi.m_nDataType) {
    case AFX_RFX_BOOL:
        As<BOOL>(fi) = *static_cast<const BOOL*>(pv);
        break;
    case AFX_RFX_BYTE:
        As<BYTE>(fi) = *static_cast<const BYTE*>(pv);
        break;
    case AFX_RFX_INT:
        As<int>(fi) = *static_cast<const int*>(pv);
        break;
    case AFX_RFX_LONG:
        As<LONG>(fi) = *static_cast<const LONG*>(pv);
        break;
    case AFX_RFX_SINGLE:
        As<float>(fi) = *static_cast<const float*>(pv);
        break;
    case AFX_RFX_DOUBLE:
        As<double>(fi) = *static_cast<const double*>(pv);
        break;
    case AFX_RFX_TIMESTAMP:
        As<TIMESTAMP_STRUCT>(fi) = *static_cast<const TIMESTAMP_STRUCT*>(pv);
        break;
    case AFX_RFX_LONGBINARY:
        CopyLongBinary(As<CLongBinary>(fi), *static_cast<const CLongBinary*>(pv));
        break;
    case AFX_RFX_TEXT:
        As<CString>(fi) = *static_cast<const CString*>(pv);
        break;
    default:
        ASSERT(FALSE);
        break;
    }
}

bool Differs(const CFieldInfo& fi, const void* pv)
{
    switch (fi.m_nDataType) {
    case AFX_RFX_BOOL:
        return (As<BOOL>(fi) != 0) != (*static_cast<const BOOL*>(pv) != 0);
    case AFX_RFX_BYTE:
        return As<BYTE>(fi) != *static_cast<const BYTE*>(pv);
    case AFX_RFX_INT:
        return As<int>(fi) != *static_cast<const int*>(pv);
    case AFX_RFX_LONG:
        return As<LONG>(fi) != *static_cast<const LONG*>(pv);
    case AFX_RFX_SINGLE:
        return std::memcmp(&As<float>(fi), pv, sizeof(float)) != 0;
    case AFX_RFX_DOUBLE:
        return std::memcmp(&As<double>(fi), pv, sizeof(double)) != 0;
    case AFX_RFX_TIMESTAMP:
        return !SameTimestamp(As<TIMESTAMP_STRUCT>(fi), *static_cast<const TIMESTAMP_STRUCT*>(pv));
    case AFX_RFX_LONGBINARY:
        return !SameLongBinary(As<CLongBinary>(fi), *static_cast<const CLongBinary*>(pv));
    case AFX_RFX_TEXT:
        return As<CString>(fi) != *static_cast<const CString*>(pv);
    default:
        return true;
    }
}

ParamData AsParam(const CFieldInfo& fi)
{
    const void* pv = fi.m_pvDataCache;
    switch (fi.m_nDataType) {
    case AFX_RFX_BOOL:
        return {SQL_C_SLONG, pv, sizeof(BOOL)};
    case AFX_RFX_BYTE:
        return {SQL_C_UTINYINT, pv, sizeof(BYTE)};
    case AFX_RFX_INT:
        return {SQL_C_SLONG, pv, sizeof(int)};
    case AFX_RFX_LONG:
        return {SQL_C_SLONG, pv, sizeof(LONG)};
    case AFX_RFX_SINGLE:
        return {SQL_C_FLOAT, pv, sizeof(float)};
    case AFX_RFX_DOUBLE:
        return {SQL_C_DOUBLE, pv, sizeof(double)};
    case AFX_RFX_TIMESTAMP:
        return {SQL_C_TIMESTAMP, pv, sizeof(TIMESTAMP_STRUCT)};
    case AFX_RFX_LONGBINARY: {
        const CLongBinary& lb = As<CLongBinary>(fi);
        return {SQL_C_BINARY, DataOf(lb), static_cast<SQLLEN>(lb.m_dwDataLength)};
    }
    case AFX_RFX_TEXT: {
        const CString& s = As<CString>(fi);
        return {SQL_C_CHAR, static_cast<LPCTSTR>(s), s.GetLength()};
    }
    default:
        ASSERT(FALSE);
        return {SQL_C_CHAR, "", 0};
    }
}

}  // namespace fieldcache

void AfxStoreField(CRecordset& rs, UINT nField, void* pvField)
{
    ASSERT(nField >= 1 && nField <= rs.m_nAllocatedFields);
    if (nField < 1 || nField > rs.m_nAllocatedFields)
        return;
    CFieldInfo& fi = rs.m_rgFieldInfos[nField - 1];
    fi.m_bStatus = rs.GetFieldStatus(nField - 1);
    if (fi.m_pvDataCache)
        fieldcache::Store(fi, pvField);
}
