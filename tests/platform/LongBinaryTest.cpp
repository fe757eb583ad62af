/*
 * Checks that CLongBinary starts without data, frees the global block assigned to m_hData when
 * destroyed, and carries its own class record.
 */
#include <gtest/gtest.h>

#include "platform/GlobalMemory.h"
#include "platform/LongBinary.h"
#include "support/HeapCounter.h"

namespace {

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

}  // namespace
