#include "platform/GlobalMemory.h"

#include <atomic>
#include <cstring>
#include <new>

// The block header an HGLOBAL points to.
struct __HGLOBAL {
    SIZE_T nSize;
    unsigned nLocks;
    unsigned char* pData;  // NULL for a zero-byte block
};

namespace {

// Atomic: a test may set the limit while other threads allocate.
std::atomic<SIZE_T> g_nAllocLimit{0};

bool OverLimit(SIZE_T dwBytes)
{
    const SIZE_T nLimit = g_nAllocLimit.load(std::memory_order_relaxed);
    return nLimit != 0 && dwBytes > nLimit;
}

// dwBytes of data, zeroed on request; NULL when memory is short. The
// throwing operator new is used, so that a replacement of it sees every block.
unsigned char* NewData(SIZE_T dwBytes, bool bZero)
{
    unsigned char* pData;
    try {
        pData = new unsigned char[dwBytes];
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (bZero)
        std::memset(pData, 0, dwBytes);
    return pData;
}

HGLOBAL NewHeader(SIZE_T dwBytes)
{
    try {
        return new __HGLOBAL{dwBytes, 0, nullptr};
    } catch (const std::bad_alloc&) {
        return NULL;
    }
}

}  // namespace

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes)
{
    if (OverLimit(dwBytes))
        return NULL;
    HGLOBAL hMem = NewHeader(dwBytes);
    if (hMem == NULL || dwBytes == 0)
        return hMem;
    hMem->pData = NewData(dwBytes, (uFlags & GMEM_ZEROINIT) != 0);
    if (hMem->pData == nullptr) {
        delete hMem;
        return NULL;
    }
    return hMem;
}

HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags)
{
    if (hMem == NULL || OverLimit(dwBytes))
        return NULL;
    if (dwBytes == hMem->nSize)
        return hMem;
    unsigned char* pData = nullptr;
    if (dwBytes != 0) {
        pData = NewData(dwBytes, false);
        if (pData == nullptr)
            return NULL;
        const SIZE_T nKeep = dwBytes < hMem->nSize ? dwBytes : hMem->nSize;
        if (nKeep)
            std::memcpy(pData, hMem->pData, nKeep);
        if ((uFlags & GMEM_ZEROINIT) && dwBytes > nKeep)
            std::memset(pData + nKeep, 0, dwBytes - nKeep);
    }
    delete[] hMem->pData;
    hMem->pData = pData;
    hMem->nSize = dwBytes;
    return hMem;
}

void* GlobalLock(HGLOBAL hMem)
{
    if (hMem == NULL || hMem->pData == nullptr)
        return NULL;
    ++hMem->nLocks;
    return hMem->pData;
}

BOOL GlobalUnlock(HGLOBAL hMem)
{
    if (hMem == NULL || hMem->nLocks == 0)
        return FALSE;
    --hMem->nLocks;
    return hMem->nLocks != 0;
}

HGLOBAL GlobalFree(HGLOBAL hMem)
{
    if (hMem == NULL)
        return NULL;
    delete[] hMem->pData;
    delete hMem;
    return NULL;
}

SIZE_T GlobalSize(HGLOBAL hMem)
{
    return hMem ? hMem->nSize : 0;
}

SIZE_T GlobalSetAllocLimit(SIZE_T maxBytes)
{
    return g_nAllocLimit.exchange(maxBytes, std::memory_order_relaxed);
}
