/*
 * Checks that a CDBVariant frees the object its type tag names, both on destruction and on Clear,
 * and that its scalar members share storage. The first test fills variants by hand and compares
 * the live heap count after their scope ends.
 */
#include <gtest/gtest.h>

#include "platform/DBVariant.h"
#include "platform/GlobalMemory.h"
#include "platform/LongBinary.h"
#include "support/HeapCounter.h"

namespace {

TEST(CDBVariant, DestructionReleasesTheObjectOfItsTag)
{
    REQUIRE_HEAP_COUNTER();
    heapcount::Scope heap;
    {
        CDBVariant text;
        EXPECT_EQ(text.m_dwType, static_cast<DWORD>(DBVT_NULL));
        text.m_pstring = new CString("a text long enough for its own buffer");
        // Setting the tag hands the string over to the variant, which deletes it by this tag.
        text.m_dwType = DBVT_STRING;

        CDBVariant date;
        date.m_pdate = new TIMESTAMP_STRUCT();
        date.m_dwType = DBVT_DATE;

        CDBVariant binary;
        binary.m_pbinary = new CLongBinary;
        binary.m_pbinary->m_hData = GlobalAlloc(GMEM_MOVEABLE, 32);
        binary.m_dwType = DBVT_BINARY;

        CDBVariant scalar;
        scalar.m_lVal = -5;
        // A scalar tag owns nothing, so the destructor must not free anything for it.
        scalar.m_dwType = DBVT_LONG;
        ASSERT_GT(heap.Live(), 0);
    }
    EXPECT_EQ(heap.Live(), 0);

    CDBVariant cleared;
    cleared.m_pstring = new CString("x");
    cleared.m_dwType = DBVT_STRING;
    cleared.Clear();
    EXPECT_EQ(cleared.m_dwType, static_cast<DWORD>(DBVT_NULL));
    EXPECT_EQ(cleared.m_pstring, nullptr);
}

TEST(CDBVariant, UnionLayoutMatchesTheTaggedWidths)
{
    EXPECT_EQ(sizeof(CDBVariant().m_boolVal), 4u);
    EXPECT_EQ(sizeof(CDBVariant().m_lVal), 4u);
    CDBVariant value;
    value.m_lVal = 0x12345678;
    // The narrow members read the low bytes of the long, which holds on a little-endian machine.
    EXPECT_EQ(value.m_chVal, 0x78);
    EXPECT_EQ(value.m_iVal, 0x5678);
}

}  // namespace
