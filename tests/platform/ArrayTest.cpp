/*
 * Checks CArray with elements that count their own live objects, copies and moves. Fill appends
 * numbered elements and Values turns the contents into a plain vector, so a test can compare the
 * whole array at once. The counters are static and outlive a test, so a test calls Reset before
 * the step it counts. Other cases compare buffer addresses or hand the array a reference into its
 * own storage.
 */
#include <vector>

#include <gtest/gtest.h>

#include "platform/Array.h"
#include "support/Counted.h"

namespace {

using containertest::CopiedOnGrowth;
using containertest::Movable;

template <class T>
std::vector<int> Values(const CArray<T, const T&>& array)
{
    std::vector<int> values;
    for (int i = 0; i < array.GetSize(); ++i)
        values.push_back(array.ElementAt(i).value);
    return values;
}

template <class T>
void Fill(CArray<T, const T&>& array, int n)
{
    T item;
    for (int i = 0; i < n; ++i) {
        item.value = i;
        const int nIndex = array.Add(item);
        // A failed ASSERT_EQ leaves only Fill, so the calling test still goes on.
        ASSERT_EQ(nIndex, array.GetUpperBound());
    }
}

TEST(CArray, ElementsLiveExactlyWhileInTheArray)
{
    Movable::Reset();
    {
        CArray<Movable, const Movable&> array;
        EXPECT_EQ(array.GetSize(), 0);
        EXPECT_EQ(array.GetUpperBound(), -1);
        array.SetSize(5);
        EXPECT_EQ(Movable::live, 5);
        array.SetSize(2);
        EXPECT_EQ(Movable::live, 2);
        // The local item in Fill is gone when it returns, so 2 kept and 100 added elements give
        // 102 live ones.
        Fill(array, 100);
        EXPECT_EQ(array.GetSize(), 102);
        EXPECT_EQ(Movable::live, 102);
        array.RemoveAt(10, 50);
        EXPECT_EQ(array.GetSize(), 52);
        EXPECT_EQ(Movable::live, 52);
        array.RemoveAll();
        EXPECT_EQ(Movable::live, 0);
        array.SetSize(7, 3);
        EXPECT_EQ(Movable::live, 7);
    }
    EXPECT_EQ(Movable::live, 0);
}

TEST(CArray, GrowthMovesOnlyWhenTheMoveCannotThrow)
{
    Movable::Reset();
    {
        CArray<Movable, const Movable&> array;
        Fill(array, 50);
        EXPECT_GT(Movable::moves, 0);
        EXPECT_EQ(Movable::copies, 0);
        EXPECT_EQ(Values(array)[49], 49);
    }
    CopiedOnGrowth::Reset();
    {
        CArray<CopiedOnGrowth, const CopiedOnGrowth&> array;
        Fill(array, 50);
        EXPECT_EQ(CopiedOnGrowth::moves, 0);
        EXPECT_GT(CopiedOnGrowth::copies, 0);
        EXPECT_EQ(Values(array)[49], 49);
    }
    EXPECT_EQ(CopiedOnGrowth::live, 0);
}

TEST(CArray, GrowthKeepsSpareRoom)
{
    CArray<int, int> array;
    // Size 0 with a growth step of 16: the first Add makes room for 16 elements, the next 15 fill
    // it without moving the buffer, and the 17th forces a new one.
    array.SetSize(0, 16);
    array.Add(1);
    const int* pData = array.GetData();
    for (int i = 1; i < 16; ++i)
        array.Add(i);
    EXPECT_EQ(array.GetData(), pData);
    array.Add(16);
    EXPECT_NE(array.GetData(), pData);
}

TEST(CArray, AddingAnElementOfTheSameArraySurvivesReallocation)
{
    CArray<Movable, const Movable&> array;
    array.SetSize(1);
    array[0].value = 7;
    // The argument refers into the buffer that Add may replace, so its value must survive the
    // reallocation.
    for (int i = 0; i < 40; ++i)
        array.Add(array[i]);
    for (int i = 0; i < array.GetSize(); ++i)
        EXPECT_EQ(array[i].value, 7);

    array.InsertAt(0, array[40], 3);
    EXPECT_EQ(array.GetSize(), 44);
    array.SetAtGrow(60, array[0]);
    EXPECT_EQ(array.GetSize(), 61);
    EXPECT_EQ(array[60].value, 7);
    EXPECT_EQ(array[59].value, 0);
}

TEST(CArray, InsertRemoveAndAccess)
{
    CArray<Movable, const Movable&> array;
    Fill(array, 5);  // 0 1 2 3 4
    Movable item;
    item.value = 9;
    array.InsertAt(2, item, 2);
    EXPECT_EQ(Values(array), (std::vector<int>{0, 1, 9, 9, 2, 3, 4}));
    // Index 9 is past the seven elements, so 7 and 8 are filled with default elements of value 0.
    array.InsertAt(9, item);
    EXPECT_EQ(Values(array), (std::vector<int>{0, 1, 9, 9, 2, 3, 4, 0, 0, 9}));
    array.RemoveAt(0);
    array.RemoveAt(6, 3);
    EXPECT_EQ(Values(array), (std::vector<int>{1, 9, 9, 2, 3, 4}));

    Movable::Reset();
    const Movable copy = array.GetAt(3);
    EXPECT_EQ(copy.value, 2);
    EXPECT_EQ(Movable::copies, 1);
    item.value = 5;
    array.SetAt(3, item);
    array.ElementAt(4).value = 6;
    EXPECT_EQ(Values(array), (std::vector<int>{1, 9, 9, 5, 6, 4}));
}

}  // namespace
