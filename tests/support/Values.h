// Helpers for values: a probe of a value's storage, long binary bytes, dates.
#pragma once

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <rowvane/Rowvane.h>

namespace testvalues {

// Exposes the storage kind and text buffer of a value.
class Probe : public Rowvane::CQueryVar {
public:
    using CQueryVar::CQueryVar;
    using CQueryVar::operator=;
    Probe() = default;
    Probe(const CQueryVar& other) : CQueryVar(other) {}
    Probe(CQueryVar&& other) noexcept : CQueryVar(std::move(other)) {}
    int Storage() const { return m_nStorage; }
    const char* Buffer() const { return m_strText; }
};

// Fills data with a fresh block holding the bytes (no block when empty).
inline void SetBytes(CLongBinary& data, const std::vector<unsigned char>& bytes)
{
    GlobalFree(data.m_hData);
    data.m_hData = NULL;
    data.m_dwDataLength = static_cast<DWORD>(bytes.size());
    if (bytes.empty())
        return;
    data.m_hData = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(data.m_hData), bytes.data(), bytes.size());
    GlobalUnlock(data.m_hData);
}

inline std::vector<unsigned char> Bytes(CLongBinary& data)
{
    std::vector<unsigned char> bytes(data.m_dwDataLength);
    if (bytes.empty())
        return bytes;
    std::memcpy(bytes.data(), GlobalLock(data.m_hData), bytes.size());
    GlobalUnlock(data.m_hData);
    return bytes;
}

// A whole number however the engine types it: MariaDB's integer
// expressions are BIGINT, which arrive as text.
inline long Whole(Rowvane::CQueryVar& v)
{
    if (v.m_dwType == DBVT_STRING)
        return std::strtol(static_cast<const char*>(v), NULL, 10);
    return static_cast<long>(v);
}

inline COleDateTime Date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return COleDateTime(y, mo, d, h, mi, s);
}

}  // namespace testvalues
