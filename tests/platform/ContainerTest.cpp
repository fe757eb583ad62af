/*
 * Tests the array, list and string array containers for contents, element lifetime and behaviour
 * when an element throws. Counted elements keep static totals of live objects, copies and moves,
 * which the tests clear with Reset and compare after each operation. Values and Walk flatten an
 * array or a list into a vector for comparison with an expected sequence. Picky elements refuse
 * negative values on assignment, to check that a failed insertion changes nothing.
 */
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Array.h"
#include "platform/List.h"
#include "platform/StringArray.h"

namespace {

// Counts live objects and how relocations were made.
template <bool kNoexceptMove>
struct Counted {
    static int live;
    static int copies;
    static int moves;
    int value = 0;

    Counted() { ++live; }
    Counted(const Counted& other) : value(other.value) { ++live; ++copies; }
    Counted(Counted&& other) noexcept(kNoexceptMove) : value(other.value) { ++live; ++moves; }
    ~Counted() { --live; }
    // Assignments leave all counters alone: they create no object, so copies and moves count
    // constructions only.
    Counted& operator=(const Counted& other) { value = other.value; return *this; }
    Counted& operator=(Counted&& other) noexcept { value = other.value; return *this; }
    bool operator==(const Counted& other) const { return value == other.value; }

    // Clears live as well, so objects that already exist at this point will take it below zero
    // when they die. A test that reads live must call this before it creates its elements.
    static void Reset() { live = copies = moves = 0; }
};
template <bool k> int Counted<k>::live = 0;
template <bool k> int Counted<k>::copies = 0;
template <bool k> int Counted<k>::moves = 0;

using Movable = Counted<true>;
using CopiedOnGrowth = Counted<false>;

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
        // ASSERT_EQ needs a function that returns void, and on failure it leaves Fill but not the
        // test that called it.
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
        Fill(array, 100);
        EXPECT_EQ(array.GetSize(), 102);
        EXPECT_EQ(Movable::live, 102);
        // Removes elements 10 to 59: 102 less 50 leaves 52, and the live count has to fall with
        // the size.
        array.RemoveAt(10, 50);
        EXPECT_EQ(array.GetSize(), 52);
        EXPECT_EQ(Movable::live, 52);
        array.RemoveAll();
        EXPECT_EQ(Movable::live, 0);
        // The second argument is the growth step; spare room it may bring must not hold
        // constructed elements, so only 7 are live.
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
        // No copy construction at all, although Add takes a const reference: the new element gets
        // its value by assignment, which isn't counted.
        EXPECT_EQ(Movable::copies, 0);
        EXPECT_EQ(Values(array)[49], 49);
    }
    CopiedOnGrowth::Reset();
    {
        CArray<CopiedOnGrowth, const CopiedOnGrowth&> array;
        Fill(array, 50);
        // A move that throws halfway through a relocation would leave the old buffer damaged, so
        // elements with such a move are copied instead.
        EXPECT_EQ(CopiedOnGrowth::moves, 0);
        EXPECT_GT(CopiedOnGrowth::copies, 0);
        EXPECT_EQ(Values(array)[49], 49);
    }
    EXPECT_EQ(CopiedOnGrowth::live, 0);
}

TEST(CArray, GrowthKeepsSpareRoom)
{
    CArray<int, int> array;
    // Growth by 16 keeps one buffer for elements 1 to 16, so its address may change only with the
    // 17th.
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
    // At step i the array has i + 1 elements and array[i] is the last one. Whenever the buffer is
    // full, the argument lies in memory that the call itself replaces.
    for (int i = 0; i < 40; ++i)
        array.Add(array[i]);
    for (int i = 0; i < array.GetSize(); ++i)
        EXPECT_EQ(array[i].value, 7);

    // The source element moves from index 40 to 43 during this insertion, so its value has to be
    // secured before the shift.
    array.InsertAt(0, array[40], 3);
    EXPECT_EQ(array.GetSize(), 44);
    // Growing from 44 to 61 elements leaves 44 to 59 with the default value 0; only index 60
    // receives the 7.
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
    array.InsertAt(9, item);
    EXPECT_EQ(Values(array), (std::vector<int>{0, 1, 9, 9, 2, 3, 4, 0, 0, 9}));
    array.RemoveAt(0);
    // After the first removal nine elements are left, and indexes 6 to 8 are the two fillers and
    // the trailing 9.
    array.RemoveAt(6, 3);
    EXPECT_EQ(Values(array), (std::vector<int>{1, 9, 9, 2, 3, 4}));

    Movable::Reset();
    // GetAt returns by value, which costs exactly one copy; ElementAt below gives a reference, so
    // writing through it changes the array.
    const Movable copy = array.GetAt(3);
    EXPECT_EQ(copy.value, 2);
    EXPECT_EQ(Movable::copies, 1);
    item.value = 5;
    array.SetAt(3, item);
    array.ElementAt(4).value = 6;
    EXPECT_EQ(Values(array), (std::vector<int>{1, 9, 9, 5, 6, 4}));
}

// Assignment that throws on a chosen value.
struct Picky {
    int value = 0;
    Picky& operator=(const Picky& other)
    {
        if (other.value < 0)
            throw std::runtime_error("refused");
        value = other.value;
        return *this;
    }
};

TEST(CList, AddWhoseAssignmentThrowsLeavesTheListUnchanged)
{
    CList<Picky, const Picky&> list;
    Picky good{1};
    Picky bad{-1};
    list.AddTail(good);
    // The new node must not be linked, nor the count raised, before its value has been assigned;
    // otherwise the list would keep a half-made element.
    EXPECT_THROW(list.AddTail(bad), std::runtime_error);
    EXPECT_THROW(list.AddHead(bad), std::runtime_error);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetHead().value, 1);
}

std::vector<int> Walk(const CList<int, int>& list)
{
    std::vector<int> values;
    // GetNext returns the element at pos and moves pos on, to null after the tail, which ends the
    // loop.
    for (POSITION pos = list.GetHeadPosition(); pos;)
        values.push_back(list.GetNext(pos));
    return values;
}

TEST(CList, PositionsStayValidUntilTheirElementIsRemoved)
{
    CList<int, int> list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    std::vector<POSITION> positions;
    for (int i = 0; i < 10; ++i)
        positions.push_back(list.AddTail(i));

    // Remove the even elements while walking.
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        // The position is saved because GetNext moves pos on first. Removing the saved one then
        // can't invalidate the position the walk continues from.
        POSITION current = pos;
        if (list.GetNext(pos) % 2 == 0)
            list.RemoveAt(current);
    }
    EXPECT_EQ(Walk(list), (std::vector<int>{1, 3, 5, 7, 9}));
    EXPECT_EQ(list.GetCount(), 5);
    // Removing the neighbours 6 and 8 must leave this position usable.
    EXPECT_EQ(list.GetAt(positions[7]), 7);
    list.SetAt(positions[7], 70);
    list.RemoveAt(positions[9]);
    EXPECT_EQ(list.GetTail(), 70);
    EXPECT_EQ(list.GetTailPosition(), positions[7]);

    POSITION back = list.GetTailPosition();
    std::vector<int> reversed;
    while (back)
        reversed.push_back(list.GetPrev(back));
    EXPECT_EQ(reversed, (std::vector<int>{70, 5, 3, 1}));
}

TEST(CList, HeadTailInsertAndFind)
{
    CList<int, int> list;
    list.AddTail(2);
    list.AddHead(1);
    POSITION three = list.AddTail(3);
    list.InsertBefore(three, 25);
    list.InsertAfter(three, 4);
    EXPECT_EQ(Walk(list), (std::vector<int>{1, 2, 25, 3, 4}));
    EXPECT_EQ(list.Find(3), three);
    // The search starts after the given position, so the element at three itself isn't found
    // again.
    EXPECT_EQ(list.Find(3, three), nullptr);
    EXPECT_EQ(list.Find(99), nullptr);
    EXPECT_EQ(list.GetAt(list.FindIndex(2)), 25);
    // Five elements have indexes 0 to 4, so index 5 gives null.
    EXPECT_EQ(list.FindIndex(5), nullptr);
    EXPECT_EQ(list.RemoveHead(), 1);
    EXPECT_EQ(list.RemoveTail(), 4);
    EXPECT_EQ(Walk(list), (std::vector<int>{2, 25, 3}));
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetTailPosition(), nullptr);
    list.AddHead(8);
    EXPECT_EQ(Walk(list), (std::vector<int>{8}));
}

TEST(CList, ElementsAreDestroyedWithTheirNodes)
{
    Movable::Reset();
    {
        CList<Movable, const Movable&> list;
        Movable item;
        for (int i = 0; i < 5; ++i)
            list.AddTail(item);
        list.RemoveAt(list.GetHeadPosition());
        // The local item and the four nodes that are left.
        EXPECT_EQ(Movable::live, 1 + 4);
    }
    EXPECT_EQ(Movable::live, 0);
}

TEST(CStringArray, ResizeAddAndIndex)
{
    CStringArray array;
    array.SetSize(3);
    EXPECT_EQ(array.GetSize(), 3);
    array[0] = "zero";
    array.SetAt(2, "two");
    EXPECT_EQ(array.Add("three"), 3);
    // The explicit length keeps the zero byte inside the text; a plain C string would end after
    // the a.
    EXPECT_EQ(array.Add(CString("a\0b", 3)), 4);
    EXPECT_EQ(array.GetAt(4).GetLength(), 3);
    EXPECT_TRUE(array[1].IsEmpty());
    EXPECT_TRUE(array.GetAt(2) == "two");
    EXPECT_TRUE(array.ElementAt(3) == "three");
    array.RemoveAt(0);
    EXPECT_TRUE(array[2] == "three");
    array.SetSize(1);
    EXPECT_EQ(array.GetUpperBound(), 0);
    array.RemoveAll();
    EXPECT_EQ(array.GetSize(), 0);
    EXPECT_TRUE(array.IsKindOf(RUNTIME_CLASS(CObject)));
}

}  // namespace
