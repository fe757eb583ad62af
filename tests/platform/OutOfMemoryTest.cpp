/*
 * Checks that a failed heap allocation leaves strings, containers and global blocks as they were.
 * Each step arms a single failure and then runs an operation that has to allocate. Strings and
 * containers report it by throwing the memory exception, whereas the global memory functions
 * return null.
 */
#include <string>

#include <gtest/gtest.h>

#include "support/HeapCounter.h"
#include "platform/Array.h"
#include "platform/Exception.h"
#include "platform/GlobalMemory.h"
#include "platform/List.h"
#include "platform/String.h"

namespace {

// Runs the action with the next heap allocation failing; true when it threw
// the platform's memory exception.
template <class Action>
bool ThrowsMemoryException(Action action)
{
    // The failure is armed right before the action, so the action's own first allocation is the
    // one that fails.
    heapcount::FailNextAllocation();
    try {
        action();
    } catch (CException* e) {
        const bool bMemory = e->IsKindOf(RUNTIME_CLASS(CMemoryException));
        // The type is read before Delete, since the exception must not be touched afterwards.
        e->Delete();
        return bMemory;
    }
    return false;
}

TEST(OutOfMemory, StringKeepsItsTextWhenGrowthFails)
{
    REQUIRE_HEAP_COUNTER();
    CString s("short");
    // At 100 characters the text cannot fit the storage of "short", so each operation below must
    // allocate.
    const std::string longText(100, 'l');
    EXPECT_TRUE(ThrowsMemoryException([&] { s = longText.c_str(); }));
    EXPECT_STREQ(s, "short");
    EXPECT_TRUE(ThrowsMemoryException([&] { s += longText.c_str(); }));
    EXPECT_TRUE(ThrowsMemoryException([&] { s.GetBufferSetLength(500); }));
    EXPECT_TRUE(ThrowsMemoryException([&] { s.Format("%s", longText.c_str()); }));
    EXPECT_STREQ(s, "short");
    EXPECT_EQ(s.GetLength(), 5);
}

TEST(OutOfMemory, ContainersStayUnchangedWhenGrowthFails)
{
    REQUIRE_HEAP_COUNTER();
    CArray<int, int> array;
    array.Add(1);
    EXPECT_TRUE(ThrowsMemoryException([&] { array.SetSize(100); }));
    EXPECT_EQ(array.GetSize(), 1);
    EXPECT_EQ(array[0], 1);

    CList<int, int> list;
    list.AddTail(1);
    EXPECT_TRUE(ThrowsMemoryException([&] { list.AddTail(2); }));
    EXPECT_EQ(list.GetCount(), 1);
}

TEST(OutOfMemory, GlobalAllocReportsFailureWithNull)
{
    REQUIRE_HEAP_COUNTER();
    heapcount::FailNextAllocation();
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 16), nullptr);

    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_NE(h, nullptr);
    heapcount::FailNextAllocation();
    EXPECT_EQ(GlobalReAlloc(h, 32, GMEM_MOVEABLE), nullptr);
    // The old 16-byte block survives the failed growth, and its handle still has to be freed.
    EXPECT_EQ(GlobalSize(h), 16u);
    GlobalFree(h);
}

}  // namespace
