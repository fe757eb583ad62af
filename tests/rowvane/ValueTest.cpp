// CQueryVar: storage ownership and reuse, assignment, copying.
#include <climits>

#include <gtest/gtest.h>

#include "support/Values.h"

using Rowvane::CQueryVar;
using testvalues::Bytes;
using testvalues::Probe;
using testvalues::SetBytes;

TEST(Value, DefaultIsNullWithDefaults)
{
    Probe v;
    EXPECT_EQ(v.m_dwType, static_cast<DWORD>(DBVT_NULL));
    EXPECT_EQ(v.Storage(), CQueryVar::STORAGE_NONE);
    EXPECT_EQ(v.GetDecimalDigits(), 2);
    EXPECT_STREQ(v.GetDateFormat(), "%d/%m/%Y %H:%M");
    EXPECT_STREQ(v.Buffer(), "");
    EXPECT_EQ(v.IsNull(), 1);
}

TEST(Value, ConstructorsGiveTagAndStorage)
{
    COleDateTime date = testvalues::Date(2003, 7, 4, 9, 30, 15);
    CLongBinary data;
    SetBytes(data, {1, 2, 3});
    struct Case {
        const char* name;
        Probe value;
        DWORD tag;
        int storage;
    };
    Case cases[] = {
        {"text", Probe("abc"), DBVT_STRING, CQueryVar::STORAGE_STRING},
        {"int", Probe(7), DBVT_LONG, CQueryVar::STORAGE_NONE},
        {"long", Probe(7L), DBVT_LONG, CQueryVar::STORAGE_NONE},
        {"short", Probe(static_cast<short>(7)), DBVT_SHORT, CQueryVar::STORAGE_NONE},
        {"float", Probe(1.5f), DBVT_SINGLE, CQueryVar::STORAGE_NONE},
        {"double", Probe(1.5), DBVT_DOUBLE, CQueryVar::STORAGE_NONE},
        {"date", Probe(date), DBVT_DATE, CQueryVar::STORAGE_DATE},
        {"binary", Probe(data), DBVT_BINARY, CQueryVar::STORAGE_BINARY},
    };
    for (Case& c : cases) {
        EXPECT_EQ(c.value.m_dwType, c.tag) << c.name;
        EXPECT_EQ(c.value.Storage(), c.storage) << c.name;
    }
    EXPECT_STREQ(*cases[0].value.m_pstring, "abc");
    // The date is stored as an ODBC timestamp; its fraction is zero because the source was set in
    // whole seconds.
    const TIMESTAMP_STRUCT& t = *cases[6].value.m_pdate;
    EXPECT_EQ(t.year, 2003);
    EXPECT_EQ(t.month, 7);
    EXPECT_EQ(t.day, 4);
    EXPECT_EQ(t.hour, 9);
    EXPECT_EQ(t.minute, 30);
    EXPECT_EQ(t.second, 15);
    EXPECT_EQ(t.fraction, 0u);
    EXPECT_EQ(Bytes(*cases[7].value.m_pbinary), (std::vector<unsigned char>{1, 2, 3}));
    // A different handle shows that the value owns a copy of the bytes and does not depend on the
    // source's block.
    EXPECT_NE(cases[7].value.m_pbinary->m_hData, data.m_hData);
}

// A long is kept in 32 bits: a value outside that range is refused and the
// value keeps what it held.
TEST(Value, LongOutside32BitsIsRefused)
{
    // Cut to 32 bits, 0x100000007 would become a plausible 7, hence the exception; -0x80000001 is
    // one below INT_MIN. The limits themselves are accepted.
    EXPECT_THROW(CQueryVar(0x100000007L), CQueryVar::eException);
    CQueryVar v("kept");
    EXPECT_THROW(v = -0x80000001L, CQueryVar::eException);
    EXPECT_STREQ(v, "kept");
    v = static_cast<long>(INT_MIN);
    EXPECT_EQ(static_cast<long>(v), static_cast<long>(INT_MIN));
    v = static_cast<long>(INT_MAX);
    EXPECT_EQ(static_cast<long>(v), static_cast<long>(INT_MAX));
}

// A null value keeps its storage object, so the bound address survives.
TEST(Value, StorageIsKeptAcrossSetNull)
{
    COleDateTime date = testvalues::Date(2001, 2, 3);
    CLongBinary data;
    SetBytes(data, {9, 8});
    Probe text("abc"), when(date), blob(data);
    for (Probe* v : {&text, &when, &blob}) {
        // The void* conversion gives the address of the storage object, the one a column binding
        // would hold, so it must not change while the value is null.
        void* before = *v;
        const int storage = v->Storage();
        *v = SQL_NULL;
        EXPECT_EQ(v->IsNull(), 1);
        EXPECT_EQ(*v == SQL_NULL, 1);
        EXPECT_EQ(*v != SQL_NULL, 0);
        EXPECT_EQ(SQL_NULL == *v, 1);
        EXPECT_EQ(SQL_NULL != *v, 0);
        EXPECT_EQ(static_cast<void*>(*v), before);
        EXPECT_EQ(v->Storage(), storage);
    }
    // Assigning the same kind again writes into the retained object.
    void* before = text;
    text = "longer text than before";
    // The text grows, yet the address stays, because it is that of the string object and not of
    // its characters.
    EXPECT_EQ(static_cast<void*>(text), before);
    EXPECT_STREQ(*text.m_pstring, "longer text than before");
    before = when;
    COleDateTime other = testvalues::Date(2010, 10, 10);
    when = other;
    EXPECT_EQ(static_cast<void*>(when), before);
    EXPECT_EQ(when.m_pdate->year, 2010);
}

TEST(Value, ScalarAddressIsTheUnion)
{
    CQueryVar v(5);
    // A scalar has no storage object, so its address is that of the union inside the value itself
    // and lasts only as long as the value does.
    EXPECT_EQ(static_cast<void*>(v), static_cast<void*>(&v.m_lVal));
    v.SetNull();
    EXPECT_EQ(static_cast<void*>(v), static_cast<void*>(&v.m_lVal));
}

TEST(Value, KindChangesReleaseAndSupply)
{
    Probe v("abc");
    // Switching to a scalar releases the string object and switching back supplies one, so an
    // address taken before the change must not be used after it.
    v = 5L;
    EXPECT_EQ(v.Storage(), CQueryVar::STORAGE_NONE);
    v = "new";
    EXPECT_EQ(v.Storage(), CQueryVar::STORAGE_STRING);
    EXPECT_STREQ(*v.m_pstring, "new");

    // A null CQueryVar releases what SetNull would keep.
    CQueryVar null;
    // Unlike assigning SQL_NULL, this ends the storage object, so an address bound earlier can no
    // longer be used.
    v = null;
    EXPECT_EQ(v.IsNull(), 1);
    EXPECT_EQ(v.Storage(), CQueryVar::STORAGE_NONE);
}

TEST(Value, BinaryAssignmentReusesOrResizesTheBlock)
{
    CLongBinary first, same, longer;
    SetBytes(first, {1, 2, 3});
    SetBytes(same, {4, 5, 6});
    SetBytes(longer, {7, 8, 9, 10, 11});
    CQueryVar v(first);
    // This refers to the value's own object, not a copy, and stays usable below because assigning
    // binary to binary keeps that object.
    CLongBinary& owned = v;
    const HGLOBAL block = owned.m_hData;

    v = same;
    EXPECT_EQ(owned.m_hData, block);
    EXPECT_EQ(Bytes(owned), (std::vector<unsigned char>{4, 5, 6}));

    v = longer;
    EXPECT_EQ(owned.m_hData, block);  // resized, same handle
    // The block is resized to the exact new length, here from 3 bytes to 5.
    EXPECT_EQ(GlobalSize(owned.m_hData), 5u);
    EXPECT_EQ(Bytes(owned), (std::vector<unsigned char>{7, 8, 9, 10, 11}));
    // The source keeps its bytes: they are copied, not handed over.
    EXPECT_EQ(Bytes(longer), (std::vector<unsigned char>{7, 8, 9, 10, 11}));

    CLongBinary empty;
    v = empty;
    EXPECT_EQ(owned.m_dwDataLength, 0u);
}

TEST(Value, AssignmentCopiesSettingsButNotText)
{
    CQueryVar source(1.25);
    source.SetDecimalDigits(4);
    source.SetDateFormat("%Y");
    Probe target(7);
    EXPECT_STREQ(static_cast<const char*>(target), "7");
    target = source;
    EXPECT_EQ(target.GetDecimalDigits(), 4);
    EXPECT_STREQ(target.GetDateFormat(), "%Y");
    // Settings travel with the value but the text buffer does not, so Buffer() shows "7" beside a
    // value of 1.25 until the next conversion.
    EXPECT_STREQ(target.Buffer(), "7");
    EXPECT_EQ(static_cast<double>(target), 1.25);
}

TEST(Value, CopiesAreIndependent)
{
    COleDateTime date = testvalues::Date(2003, 7, 4);
    CLongBinary data;
    SetBytes(data, {1, 2});
    CQueryVar text("abc"), when(date), blob(data);
    (void)static_cast<const char*>(text);

    Probe textCopy(text);
    EXPECT_STREQ(textCopy.Buffer(), "abc");  // the copy constructor copies the text buffer
    textCopy = "changed";
    EXPECT_STREQ(*text.m_pstring, "abc");
    {
        CQueryVar whenCopy(when), blobCopy(blob);
        EXPECT_NE(whenCopy.m_pdate, when.m_pdate);
        EXPECT_NE(blobCopy.m_pbinary, blob.m_pbinary);
        // The copies are changed and then destroyed at the end of this block; shared storage would
        // show up in the checks on when and blob after it.
        whenCopy.m_pdate->year = 1999;
        SetBytes(*blobCopy.m_pbinary, {});
    }
    EXPECT_EQ(when.m_pdate->year, 2003);
    EXPECT_EQ(Bytes(*blob.m_pbinary), (std::vector<unsigned char>{1, 2}));

    // A null source arrives without storage.
    text.SetNull();
    // The source still retains its string object after SetNull, but a copy of a null value gets
    // none.
    Probe nullCopy(text);
    EXPECT_EQ(nullCopy.IsNull(), 1);
    EXPECT_EQ(nullCopy.Storage(), CQueryVar::STORAGE_NONE);
}

TEST(Value, MoveTransfersStorage)
{
    Probe source("abc");
    source.SetDecimalDigits(5);
    void* storage = source;
    // The cast to an rvalue selects the move. The storage address goes along, so a binding to it
    // survives, and the source is left null and without storage.
    Probe moved(static_cast<CQueryVar&&>(source));
    EXPECT_EQ(static_cast<void*>(moved), storage);
    EXPECT_EQ(moved.GetDecimalDigits(), 5);
    EXPECT_EQ(source.IsNull(), 1);
    EXPECT_EQ(source.Storage(), CQueryVar::STORAGE_NONE);
}

TEST(Value, SelfAssignment)
{
    COleDateTime date = testvalues::Date(2003, 7, 4);
    CLongBinary data;
    SetBytes(data, {1, 2, 3});
    CQueryVar text("abc"), when(date), blob(data);
    // Through the reference, source and target are one object, so releasing the target's storage
    // before copying would destroy the data.
    CQueryVar& t = text;
    CQueryVar& w = when;
    CQueryVar& b = blob;
    text = t;
    when = w;
    blob = b;
    EXPECT_STREQ(*text.m_pstring, "abc");
    EXPECT_EQ(when.m_pdate->year, 2003);
    EXPECT_EQ(Bytes(*blob.m_pbinary), (std::vector<unsigned char>{1, 2, 3}));
    // Here the source is the binary object the value itself owns, so the copy must not free or
    // resize its block first.
    blob = static_cast<CLongBinary&>(blob);
    EXPECT_EQ(Bytes(*blob.m_pbinary), (std::vector<unsigned char>{1, 2, 3}));

    // A null value with retained storage releases it.
    Probe retained("abc");
    retained.SetNull();
    CQueryVar& r = retained;
    // Self-assignment of a null value is not a no-op: it follows the same rule as assigning
    // another null value.
    retained = r;
    EXPECT_EQ(retained.IsNull(), 1);
    EXPECT_EQ(retained.Storage(), CQueryVar::STORAGE_NONE);
}
