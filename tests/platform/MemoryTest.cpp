/*
 * Covers the types that own memory and how they give it back: global memory blocks, CLongBinary,
 * CDBVariant and exceptions thrown by pointer. Ownership nests, since a variant may own a
 * CLongBinary that in turn owns a global block, and one destructor must release the whole chain.
 * The ownership tests place their objects in an inner scope, check that something is allocated,
 * and then expect a live count of 0 once the scope has ended.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "HeapCounter.h"
#include "platform/DBVariant.h"
#include "platform/Exception.h"
#include "platform/GlobalMemory.h"
#include "platform/LongBinary.h"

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
    // An empty block is told apart from a failed allocation by its handle, which is not null even
    // though locking it gives no address.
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
    // Locks are counted. This one makes two, so one unlock leaves the block locked and the next
    // releases it.
    EXPECT_TRUE(GlobalLock(h) != nullptr);
    EXPECT_TRUE(GlobalUnlock(h));   // still locked once
    EXPECT_FALSE(GlobalUnlock(h));  // now unlocked

    ASSERT_EQ(GlobalReAlloc(h, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
    EXPECT_EQ(GlobalSize(h), 4096u);
    // Reallocation keeps the handle but may move the bytes, so the old pointer must not be used
    // after it.
    p = static_cast<unsigned char*>(GlobalLock(h));
    EXPECT_TRUE(AllBytesAre(p, 16, 0xAB));
    EXPECT_TRUE(AllBytesAre(p + 16, 4096 - 16, 0));
    GlobalUnlock(h);

    // Shrinking keeps as many leading bytes as still fit, here 4 of the 16 that were filled.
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

    // Setting the limit returns the former one, so 0 here shows that none was in force. A request
    // for exactly 100 bytes still passes.
    EXPECT_EQ(GlobalSetAllocLimit(100), 0u);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 101), nullptr);
    EXPECT_EQ(GlobalReAlloc(h, 101, GMEM_MOVEABLE), nullptr);
    HGLOBAL small = GlobalAlloc(GMEM_MOVEABLE, 100);
    EXPECT_NE(small, nullptr);
    EXPECT_EQ(GlobalSetAllocLimit(0), 100u);

    // The refused reallocation to 101 bytes must leave the old block, its size and its contents
    // usable.
    EXPECT_EQ(GlobalSize(h), 64u);
    EXPECT_TRUE(AllBytesAre(GlobalLock(h), 64, 0x5A));
    GlobalUnlock(h);
    GlobalFree(h);
    GlobalFree(small);
}

TEST(CLongBinary, StartsEmptyAndFreesItsBlock)
{
    REQUIRE_HEAP_COUNTER();
    heapcount::Scope heap;
    {
        CLongBinary binary;
        EXPECT_EQ(binary.m_hData, nullptr);
        EXPECT_EQ(binary.m_dwDataLength, 0u);
        binary.m_hData = GlobalAlloc(GMEM_MOVEABLE, 1000);
        binary.m_dwDataLength = 1000;
        ASSERT_GT(heap.Live(), 0);
        binary.AssertValid();
    }
    EXPECT_EQ(heap.Live(), 0);

    CLongBinary binary;
    EXPECT_TRUE(binary.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_STREQ(binary.GetRuntimeClass()->m_lpszClassName, "CLongBinary");
    EXPECT_EQ(binary.GetRuntimeClass()->m_nObjectSize, static_cast<int>(sizeof(CLongBinary)));
}

TEST(CDBVariant, DestructionReleasesTheObjectOfItsTag)
{
    REQUIRE_HEAP_COUNTER();
    heapcount::Scope heap;
    {
        CDBVariant text;
        EXPECT_EQ(text.m_dwType, static_cast<DWORD>(DBVT_NULL));
        // The variant takes ownership of the string, and m_dwType tells it which member to
        // release. Pointer and tag therefore have to be set together.
        text.m_pstring = new CString("a text long enough for its own buffer");
        text.m_dwType = DBVT_STRING;

        CDBVariant date;
        date.m_pdate = new TIMESTAMP_STRUCT();
        date.m_dwType = DBVT_DATE;

        CDBVariant binary;
        // Two levels are released here: the variant deletes the CLongBinary, whose destructor
        // frees the global block.
        binary.m_pbinary = new CLongBinary;
        binary.m_pbinary->m_hData = GlobalAlloc(GMEM_MOVEABLE, 32);
        binary.m_dwType = DBVT_BINARY;

        CDBVariant scalar;
        // The members share storage, so the number occupies the same bytes as the pointers. The
        // tag keeps destruction from treating -5 as an address.
        scalar.m_lVal = -5;
        scalar.m_dwType = DBVT_LONG;
        ASSERT_GT(heap.Live(), 0);
    }
    EXPECT_EQ(heap.Live(), 0);

    CDBVariant cleared;
    cleared.m_pstring = new CString("x");
    cleared.m_dwType = DBVT_STRING;
    // Clear releases the string at once and resets both tag and pointer, so the destructor that
    // runs later finds nothing to free.
    cleared.Clear();
    EXPECT_EQ(cleared.m_dwType, static_cast<DWORD>(DBVT_NULL));
    EXPECT_EQ(cleared.m_pstring, nullptr);
}

TEST(CDBVariant, UnionLayoutMatchesTheTaggedWidths)
{
    EXPECT_EQ(sizeof(CDBVariant().m_boolVal), 4u);
    EXPECT_EQ(sizeof(CDBVariant().m_lVal), 4u);
    CDBVariant value;
    // The narrower members read the low end of the same bytes on a little-endian machine: 0x78
    // from one byte and 0x5678 from two.
    value.m_lVal = 0x12345678;
    EXPECT_EQ(value.m_chVal, 0x78);
    EXPECT_EQ(value.m_iVal, 0x5678);
}

TEST(CMemoryException, ThrownByPointerAndDeleteLeavesTheStaticObject)
{
    CException* caught = nullptr;
    try {
        AfxThrowMemoryException();
    } catch (CException* e) {
        caught = e;
    }
    ASSERT_NE(caught, nullptr);
    EXPECT_TRUE(caught->IsKindOf(RUNTIME_CLASS(CMemoryException)));
    // The small buffer forces the message to be cut: seven characters fit before the terminator.
    char message[8];
    EXPECT_TRUE(caught->GetErrorMessage(message, sizeof message));
    EXPECT_STREQ(message, "Out of ");
    caught->Delete();

    try {
        AfxThrowMemoryException();
    } catch (CException* e) {
        // The address matches the earlier one because both throws use a single static object,
        // which Delete does not free.
        EXPECT_EQ(e, caught);
        e->Delete();
    }
}

TEST(CMemoryException, HeapExceptionsAreFreedByDelete)
{
    REQUIRE_HEAP_COUNTER();
    heapcount::Scope heap;
    // This exception comes from new, so here Delete must really free it. The base class has no
    // message and returns false.
    CException* e = new CException;
    EXPECT_FALSE(e->GetErrorMessage(nullptr, 0));
    e->Delete();
    EXPECT_EQ(heap.Live(), 0);
}

}  // namespace
