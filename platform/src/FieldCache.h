// Internal: the edit cache of one bound field (CFieldInfo::m_pvDataCache),
// whose kind is its cache type code (AFX_RFX_...).
#pragma once

#include "platform/Recordset.h"

namespace fieldcache {

// Makes an empty cache of nDataType for a field without one.
void Alloc(CFieldInfo& fi, int nDataType);
// Frees the cache and forgets its type.
void Free(CFieldInfo& fi);
// Copies the variable at pv (a CString* or CLongBinary* for those types).
void Store(CFieldInfo& fi, const void* pv);
// TRUE when the variable at pv differs from the cached value.
bool Differs(const CFieldInfo& fi, const void* pv);

// The cached value as an ODBC input parameter: C type, data and length.
// The data stays valid while the cache does.
struct ParamData {
    SQLSMALLINT nCType;
    const void* pv;
    SQLLEN cb;
};
ParamData AsParam(const CFieldInfo& fi);

}  // namespace fieldcache
