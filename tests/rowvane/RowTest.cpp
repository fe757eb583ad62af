// CQueryVariant: construction, growth, settings, copying into arrays and rows.
#include <gtest/gtest.h>

#include "support/Values.h"

using Rowvane::CQueryVar;
using Rowvane::CQueryVariant;

TEST(Row, ConstructorsHoldOneValue)
{
    COleDateTime date = testvalues::Date(2003, 7, 4);
    CLongBinary data;
    testvalues::SetBytes(data, {1, 2});
    CQueryVariant null, text("abc"), i(42), l(43L), s(static_cast<short>(44)), f(1.5f), d(2.5),
        when(date), blob(data);
    // The cases refer to the rows instead of copying them, so the tags checked belong to the very
    // objects converted below.
    struct Case {
        CQueryVariant& row;
        DWORD tag;
    };
    // int and long share DBVT_LONG, while short keeps a tag of its own.
    const Case cases[] = {{null, DBVT_NULL},  {text, DBVT_STRING}, {i, DBVT_LONG},
                          {l, DBVT_LONG},     {s, DBVT_SHORT},     {f, DBVT_SINGLE},
                          {d, DBVT_DOUBLE},   {when, DBVT_DATE},   {blob, DBVT_BINARY}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.row.Columns(), 1);
        EXPECT_EQ(c.row[0].m_dwType, c.tag);
    }
    EXPECT_EQ(static_cast<int>(i), 42);
    EXPECT_STREQ(static_cast<const char*>(text), "abc");
    const CString blobText = blob;
    EXPECT_STREQ(blobText, "0x0102");
    EXPECT_EQ(static_cast<COleDateTime&>(when).GetDay(), 4);
    EXPECT_THROW((void)static_cast<int>(null), CQueryVar::eException);
}

TEST(Row, ConversionsReadValueZeroOnly)
{
    CQueryVariant row(7);
    row[1] = "text";
    row[2] = 9.5;
    EXPECT_EQ(static_cast<long>(row), 7L);
    EXPECT_EQ(static_cast<double>(row), 7.0);
    // A stored long reads as a double but is refused as a float, so the source type decides which
    // conversions exist.
    EXPECT_THROW((void)static_cast<float>(row), CQueryVar::eException);
    EXPECT_STREQ(static_cast<const char*>(row), "7");
}

TEST(Row, GrowthTakesTheRowSettings)
{
    CQueryVariant row(1);
    // Indexing alone can grow a row; index 0 already exists, so the count stays 1.
    row[0];
    EXPECT_EQ(row.Columns(), 1);

    row.SetDecimalDigits(4);
    row.SetDateFormat("%Y");
    // One access creates values 1 to 4, all null. The loop below stays within these five, so
    // nothing grows again and the reference holds.
    CQueryVar& last = row[4];
    EXPECT_EQ(row.Columns(), 5);
    EXPECT_EQ(last.IsNull(), 1);
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(row[i].IsNull(), 1);
        EXPECT_EQ(row[i].GetDecimalDigits(), 4);
        EXPECT_STREQ(row[i].GetDateFormat(), "%Y");
    }
}

// Values move when the row grows; their storage objects stay where they are.
TEST(Row, GrowthKeepsStorageAddresses)
{
    CQueryVariant row("abc");
    row[0].SetNull();
    // The storage pointer is kept, not a reference to the value, because growing to 1001 values
    // moves the values themselves. It must survive both the growth and the new string.
    void* storage = row[0];
    row[1000];
    EXPECT_EQ(static_cast<void*>(row[0]), storage);
    row[0] = "def";
    EXPECT_EQ(static_cast<void*>(row[0]), storage);
}

TEST(Row, SettingsReachEveryValue)
{
    CQueryVariant row(1.0);
    row[2] = 2.0;
    // The setter returns the row's previous setting: first the default 2, then the 5 just given.
    EXPECT_EQ(row.SetDecimalDigits(5), 2);
    EXPECT_EQ(row.SetDecimalDigits(3), 5);
    EXPECT_STREQ(row.SetDateFormat("%H"), "%d/%m/%Y %H:%M");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(row[i].GetDecimalDigits(), 3);
        EXPECT_STREQ(row[i].GetDateFormat(), "%H");
    }
    // The row answers with its own setting, not a value's.
    row[0].SetDecimalDigits(9);
    EXPECT_EQ(row.SetDecimalDigits(1), 3);
}

// The previous row pattern outlives the call and can be handed back.
TEST(Row, PreviousPatternStaysValid)
{
    CQueryVariant row(1);
    const char* previous = row.SetDateFormat("%Y");
    row[3];
    EXPECT_STREQ(previous, "%d/%m/%Y %H:%M");
    EXPECT_STREQ(row.SetDateFormat(previous), "%Y");
    EXPECT_STREQ(row[3].GetDateFormat(), "%d/%m/%Y %H:%M");
    // The inner call runs first: value 0 takes "%M" and returns its old pattern, which the outer
    // call then gives to the whole row, replacing "%M" again.
    row.SetDateFormat(row[0].SetDateFormat("%M"));
    EXPECT_STREQ(row[0].GetDateFormat(), "%d/%m/%Y %H:%M");
    EXPECT_STREQ(row[3].GetDateFormat(), "%d/%m/%Y %H:%M");
}

TEST(Row, IndexOutOfRangeThrows)
{
    CQueryVariant row(1);
    // A row holds at most 65535 values, so 65534 is the last index and 65535 the first one
    // refused. A refused index must not grow the row.
    for (int index : {-1, -100000, 65535, 1 << 30}) {
        try {
            row[index];
            ADD_FAILURE() << index;
        } catch (CQueryVar::eException e) {
            EXPECT_EQ(e, CQueryVar::eOutOfRange) << index;
        }
        EXPECT_EQ(row.Columns(), 1) << index;
    }
    EXPECT_EQ(static_cast<int>(row), 1);
    row[65534] = 5;
    EXPECT_EQ(row.Columns(), 65535);
    EXPECT_EQ(static_cast<int>(row[65534]), 5);
}

TEST(Row, NullValueTextStaysValid)
{
    CQueryVariant fresh;
    const char* text = fresh;
    EXPECT_STREQ(text, "");
    const CString freshText = fresh;
    EXPECT_STREQ(freshText, "");

    CQueryVariant row(12);
    (void)static_cast<const char*>(row);
    row[0].SetNull();
    // The null value still yields "12", the text made before SetNull, and storing 99 does not
    // rewrite it through this pointer.
    const char* nullText = row;
    row[0] = 99;
    EXPECT_STREQ(nullText, "12");
}

TEST(Row, WritesIntoAStringArray)
{
    CQueryVariant row(7);
    row[1] = "abc";
    row[2] = 2.5;
    row[2].SetDecimalDigits(1);
    CStringArray strings;
    // The array starts longer than the row, so the copy has to shrink it from 5 to 3 and lose the
    // stale entry.
    strings.SetSize(5);
    strings[4] = "stale";
    row[1].SetNull();
    row[1] = "abc";
    row = strings;  // runs from the row into the array
    ASSERT_EQ(strings.GetSize(), 3);
    EXPECT_STREQ(strings[0], "7");
    EXPECT_STREQ(strings[1], "abc");
    EXPECT_STREQ(strings[2], "2.5");
    EXPECT_EQ(row.Columns(), 3);
    EXPECT_EQ(row[1].m_dwType, static_cast<DWORD>(DBVT_STRING));
    EXPECT_STREQ(*row[1].m_pstring, "abc");
}

TEST(Row, AssignmentCopiesValuesAndSettings)
{
    CQueryVariant source(1);
    source[1] = "two";
    source.SetDecimalDigits(4);
    source.SetDateFormat("%Y");
    CQueryVariant target(0.5);
    // Five values in the target make the assignment shrink it to the source's two.
    target[4] = 5;
    target = source;
    ASSERT_EQ(target.Columns(), 2);
    EXPECT_EQ(static_cast<int>(target[0]), 1);
    EXPECT_STREQ(*target[1].m_pstring, "two");
    // Each row owns its string: equal text at different addresses shows a deep copy.
    EXPECT_NE(target[1].m_pstring, source[1].m_pstring);
    EXPECT_EQ(target[1].GetDecimalDigits(), 4);
    // New values take the copied row settings.
    EXPECT_EQ(target[2].GetDecimalDigits(), 4);
    EXPECT_STREQ(target[2].GetDateFormat(), "%Y");
}
