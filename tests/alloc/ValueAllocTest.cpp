// Values reuse their storage and their text buffer: no heap allocation once
// a value holds storage of the right kind and its buffer is big enough.
#include <functional>

#include <gtest/gtest.h>

#include "support/HeapCounter.h"
#include "support/Values.h"

using Rowvane::CQueryVar;

namespace {

using Fill = std::function<void(CQueryVar&)>;

}  // namespace

// Assignments of the kind the value already owns, also while null, allocate nothing.
TEST(ValueAlloc, SameKindAllocatesNothing)
{
    COleDateTime date = testvalues::Date(2003, 7, 4), other = testvalues::Date(2004, 8, 5);
    CLongBinary bytes, sameLength;
    testvalues::SetBytes(bytes, {1, 2, 3, 4});
    testvalues::SetBytes(sameLength, {5, 6, 7, 8});
    struct Case {
        const char* name;
        Fill first, again;
    };
    const Case cases[] = {
        {"string", [](CQueryVar& v) { v = "a first text"; }, [](CQueryVar& v) { v = "shorter"; }},
        {"date", [&](CQueryVar& v) { v = date; }, [&](CQueryVar& v) { v = other; }},
        {"binary", [&](CQueryVar& v) { v = bytes; }, [&](CQueryVar& v) { v = sameLength; }},
        {"scalar", [](CQueryVar& v) { v = 5; }, [](CQueryVar& v) { v = 2.5; }},
    };
    for (const Case& c : cases) {
        CQueryVar v, source;
        c.first(v);
        c.again(source);
        heapcount::Scope scope;
        v = SQL_NULL;
        c.again(v);
        v.SetNull();
        c.first(v);
        v = source;
        EXPECT_EQ(scope.Allocated(), 0u) << c.name;
    }
    // A change of kind does supply new storage.
    CQueryVar v(5);
    heapcount::Scope scope;
    v = "text";
    EXPECT_GT(scope.Allocated(), 0u);
}

// After the first text conversion, converting again writes into the same buffer.
TEST(ValueAlloc, TextReusesTheBuffer)
{
    COleDateTime date = testvalues::Date(2003, 7, 4, 9, 30, 15);
    CLongBinary bytes;
    testvalues::SetBytes(bytes, {0xDE, 0xAD, 0xBE, 0xEF});
    struct Case {
        const char* name;
        Fill fill;
    };
    const Case cases[] = {
        {"bool", [](CQueryVar& v) { v = 0; v.m_dwType = DBVT_BOOL; v.m_boolVal = 1; }},
        {"uchar", [](CQueryVar& v) { v = static_cast<unsigned char>('x'); }},
        {"short", [](CQueryVar& v) { v = static_cast<short>(-123); }},
        {"long", [](CQueryVar& v) { v = 1234567; }},
        {"single", [](CQueryVar& v) { v = 1.25f; }},
        {"double", [](CQueryVar& v) { v = 12345.678; }},
        {"date", [&](CQueryVar& v) { v = date; }},
        {"string", [](CQueryVar& v) { v = "some text"; }},
        {"binary", [&](CQueryVar& v) { v = bytes; }},
    };
    for (const Case& c : cases) {
        CQueryVar v;
        c.fill(v);
        const char* first = v;
        heapcount::Scope scope;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(static_cast<const char*>(v), first) << c.name;
        EXPECT_EQ(scope.Allocated(), 0u) << c.name;
    }
}

// A change of kind whose new object cannot be had leaves the value as it
// was: old tag, old storage, old content.
TEST(ValueAlloc, FailedChangeOfKindLeavesTheValueAsItWas)
{
    REQUIRE_HEAP_COUNTER();
    COleDateTime date = testvalues::Date(2003, 7, 4);
    CLongBinary bytes;
    testvalues::SetBytes(bytes, {1, 2, 3});
    CQueryVar dateValue(date);
    struct Case {
        const char* name;
        Fill before, change;
        const char* text;
    };
    const Case cases[] = {
        {"number to text", [](CQueryVar& v) { v = 5; }, [](CQueryVar& v) { v = "text"; }, "5"},
        {"text to date", [](CQueryVar& v) { v = "kept"; }, [&](CQueryVar& v) { v = date; }, "kept"},
        {"date to binary", [&](CQueryVar& v) { v = date; }, [&](CQueryVar& v) { v = bytes; }, "04/07/2003 00:00"},
        {"binary to text", [&](CQueryVar& v) { v = bytes; }, [](CQueryVar& v) { v = "text"; }, "0x010203"},
        {"text to a copied date", [](CQueryVar& v) { v = "kept"; },
         [&](CQueryVar& v) { v = dateValue; }, "kept"},
    };
    for (const Case& c : cases) {
        testvalues::Probe v;
        c.before(v);
        const DWORD dwType = v.m_dwType;
        const int nStorage = v.Storage();
        const void* pStorage = static_cast<void*>(v);
        bool bThrew = false;
        heapcount::FailNextAllocation();
        try {
            c.change(v);
        } catch (const std::bad_alloc&) {
            bThrew = true;
        }
        ASSERT_TRUE(bThrew) << c.name;
        EXPECT_EQ(v.m_dwType, dwType) << c.name;
        EXPECT_EQ(v.Storage(), nStorage) << c.name;
        EXPECT_EQ(static_cast<void*>(v), pStorage) << c.name;
        EXPECT_STREQ(v, c.text) << c.name;
    }
}
