// Movable global memory blocks. A handle names a block header of its own;
// the block's data may move on reallocation while the handle stays.
#pragma once

#include "platform/Types.h"

typedef size_t SIZE_T;

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// A new block of dwBytes (zeroed with GMEM_ZEROINIT), owned by the caller
// until GlobalFree; NULL when memory is short. A zero-byte block has a handle
// but no data.
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// Resizes the block, keeping its leading bytes (new bytes zeroed with
// GMEM_ZEROINIT). Returns hMem, or NULL on failure with the block intact.
HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
// The block's data address, valid until the block is resized or freed;
// NULL for a null handle and for a zero-byte block. Counts a lock.
void* GlobalLock(HGLOBAL hMem);
// Drops a lock; TRUE while the block stays locked.
BOOL GlobalUnlock(HGLOBAL hMem);
// Frees the block and its handle. NULL on success (also for a null handle).
HGLOBAL GlobalFree(HGLOBAL hMem);
// The block's size in bytes; 0 for a null handle.
SIZE_T GlobalSize(HGLOBAL hMem);

// Fault injection: allocations and reallocations of more than maxBytes fail,
// in every thread. 0 means no limit. Returns the previous limit.
SIZE_T GlobalSetAllocLimit(SIZE_T maxBytes);
