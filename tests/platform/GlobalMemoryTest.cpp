/*
 * Checks the global memory functions through their handles: allocation, size, locking,
 * reallocation, freeing and the allocation limit. The handle stays the same for the life of a
 * block, while the address is obtained by locking and must be fetched again after a reallocation.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "platform/GlobalMemory.h"

namespace {

bool AllBytesAre(const void* p, size_t n, unsigned char value)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
        if (bytes[i] != value)
            return false;
    }
    return true;
}

TEST(GlobalMemory, EmptyBlockHasAHandleButNoAddress)
{
    // A size of zero still gives a real handle, so null from GlobalAlloc can mean failure alone;
    // the lock is what returns null here.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalLock(NULL), nullptr);
    EXPECT_EQ(GlobalSize(NULL), 0u);

    // An empty block grows like any other.
    ASSERT_EQ(GlobalReAlloc(h, 8, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
    void* p = GlobalLock(h);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AllBytesAre(p, 8, 0));
    GlobalUnlock(h);
    ASSERT_EQ(GlobalReAlloc(h, 0, GMEM_MOVEABLE), h);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_EQ(GlobalFree(NULL), nullptr);
}

TEST(GlobalMemory, ReallocationKeepsTheHandleAndTheLeadingBytes)
{
    HGLOBAL h = GlobalAlloc(GHND, 16);
    ASSERT_NE(h, nullptr);
    unsigned char* p = static_cast<unsigned char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AllBytesAre(p, 16, 0));
    std::memset(p, 0xAB, 16);
    // This is the second lock on the block. GlobalUnlock returns true while a lock remains, so the
    // first unlock gives true and the second false.
    EXPECT_TRUE(GlobalLock(h) != nullptr);
    EXPECT_TRUE(GlobalUnlock(h));   // still locked once
    EXPECT_FALSE(GlobalUnlock(h));  // now unlocked

    ASSERT_EQ(GlobalReAlloc(h, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
    EXPECT_EQ(GlobalSize(h), 4096u);
    // The address is fetched again because growing from 16 to 4096 bytes may move the block. Only
    // the bytes after the first 16 are zeroed.
    p = static_cast<unsigned char*>(GlobalLock(h));
    EXPECT_TRUE(AllBytesAre(p, 16, 0xAB));
    EXPECT_TRUE(AllBytesAre(p + 16, 4096 - 16, 0));
    GlobalUnlock(h);

    ASSERT_EQ(GlobalReAlloc(h, 4, GMEM_MOVEABLE), h);
    EXPECT_EQ(GlobalSize(h), 4u);
    EXPECT_TRUE(AllBytesAre(GlobalLock(h), 4, 0xAB));
    GlobalUnlock(h);
    GlobalFree(h);
}

TEST(GlobalMemory, AllocationLimitFailsLargeRequestsAndKeepsTheOldBlock)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 64);
    ASSERT_NE(h, nullptr);
    std::memset(GlobalLock(h), 0x5A, 64);
    GlobalUnlock(h);

    // The limit is inclusive: 101 bytes fail and 100 succeed. The call returns the previous limit,
    // and 0 means none.
    EXPECT_EQ(GlobalSetAllocLimit(100), 0u);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 101), nullptr);
    EXPECT_EQ(GlobalReAlloc(h, 101, GMEM_MOVEABLE), nullptr);
    HGLOBAL small = GlobalAlloc(GMEM_MOVEABLE, 100);
    EXPECT_NE(small, nullptr);
    // The limit applies to the whole process, so it is lifted before other tests allocate.
    EXPECT_EQ(GlobalSetAllocLimit(0), 100u);

    EXPECT_EQ(GlobalSize(h), 64u);
    EXPECT_TRUE(AllBytesAre(GlobalLock(h), 64, 0x5A));
    GlobalUnlock(h);
    GlobalFree(h);
    GlobalFree(small);
}

}  // namespace
