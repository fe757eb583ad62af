/*
 * Checks that exceptions thrown by pointer are released through Delete, whether they are the
 * shared memory exception or one made with new.
 */
#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "support/HeapCounter.h"

namespace {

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
    // Eight bytes hold seven characters and the terminator, so the message is cut to "Out of ".
    char message[8];
    EXPECT_TRUE(caught->GetErrorMessage(message, sizeof message));
    EXPECT_STREQ(message, "Out of ");
    caught->Delete();

    try {
        AfxThrowMemoryException();
    } catch (CException* e) {
        // The same address is thrown again, so Delete must have left that object usable.
        EXPECT_EQ(e, caught);
        e->Delete();
    }
}

TEST(CMemoryException, HeapExceptionsAreFreedByDelete)
{
    REQUIRE_HEAP_COUNTER();
    heapcount::Scope heap;
    CException* e = new CException;
    EXPECT_FALSE(e->GetErrorMessage(nullptr, 0));
    e->Delete();
    EXPECT_EQ(heap.Live(), 0);
}

}  // namespace
