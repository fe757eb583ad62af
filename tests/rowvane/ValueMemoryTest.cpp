// A global block that cannot be had during a binary copy raises the memory
// exception and leaves the value null and destructible.
#include <gtest/gtest.h>

#include <platform/Exception.h>

#include "support/Values.h"

using Rowvane::CQueryVar;
using testvalues::Bytes;
using testvalues::Probe;
using testvalues::SetBytes;

namespace {

// Lowers the global-memory limit for one test.
class AllocLimit {
public:
    explicit AllocLimit(SIZE_T bytes) : m_previous(GlobalSetAllocLimit(bytes)) {}
    ~AllocLimit() { GlobalSetAllocLimit(m_previous); }

private:
    SIZE_T m_previous;
};

// Runs f, expecting CMemoryException*; frees it.
template <class F>
void ExpectMemoryException(F f)
{
    try {
        f();
        ADD_FAILURE() << "no exception";
    } catch (CMemoryException* e) {
        e->Delete();
    }
}

}  // namespace

class BinaryMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetBytes(small, {1, 2, 3});
        SetBytes(big, std::vector<unsigned char>(4096, 7));
    }
    CLongBinary small, big;
};

TEST_F(BinaryMemory, FreshBlockFails)
{
    Probe v("text");
    {
        AllocLimit limit(1024);
        ExpectMemoryException([&] { v = big; });
    }
    EXPECT_EQ(v.IsNull(), 1);
    EXPECT_EQ(v.Storage(), CQueryVar::STORAGE_BINARY);
    EXPECT_EQ(v.m_pbinary->m_hData, nullptr);
    EXPECT_EQ(v.m_pbinary->m_dwDataLength, 0u);
    v = big;
    EXPECT_EQ(Bytes(*v.m_pbinary), Bytes(big));
}

TEST_F(BinaryMemory, ResizeFailsKeepingTheOldBlock)
{
    Probe v(small);
    {
        AllocLimit limit(1024);
        ExpectMemoryException([&] { v = big; });
    }
    EXPECT_EQ(v.IsNull(), 1);
    EXPECT_EQ(Bytes(*v.m_pbinary), Bytes(small));
    CQueryVar source(big);
    {
        AllocLimit limit(1024);
        ExpectMemoryException([&] { v = source; });
    }
    EXPECT_EQ(v.IsNull(), 1);
}

TEST_F(BinaryMemory, ConstructorsFailWithoutLeaking)
{
    CQueryVar source(big);
    AllocLimit limit(1024);
    ExpectMemoryException([&] { CQueryVar v(big); });
    ExpectMemoryException([&] { CQueryVar copy(source); });
}

// A binary object that has no block yet (as the exchange supplies it) gets one.
TEST_F(BinaryMemory, RetainedObjectWithoutBlock)
{
    CLongBinary empty;
    Probe v(empty);
    v.SetNull();
    v = small;
    EXPECT_EQ(Bytes(*v.m_pbinary), Bytes(small));
}
