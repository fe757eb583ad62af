/*
 * Tests CList through its positions: adding, inserting, finding, removing and walking in both
 * directions. A position belongs to its element and stays usable until that element is removed,
 * whatever happens to the others. Two helper element types check what happens when an assignment
 * throws and that each removed node destroys its element.
 */
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "platform/List.h"
#include "support/Counted.h"

namespace {

using containertest::Movable;

// Assignment that throws on a chosen value.
struct Picky {
    int value = 0;
    Picky& operator=(const Picky& other)
    {
        // The check comes before the assignment, so a refused value leaves the target as it was.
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
    // The element is assigned while its node is being added, so a throw there must not leave a
    // half-added node in the list or in the count.
    EXPECT_THROW(list.AddTail(bad), std::runtime_error);
    EXPECT_THROW(list.AddHead(bad), std::runtime_error);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetHead().value, 1);
}

std::vector<int> Walk(const CList<int, int>& list)
{
    std::vector<int> values;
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
        // GetNext moves pos on to the following element, so the old position is kept for RemoveAt
        // and the walk never continues from a removed node.
        POSITION current = pos;
        if (list.GetNext(pos) % 2 == 0)
            list.RemoveAt(current);
    }
    EXPECT_EQ(Walk(list), (std::vector<int>{1, 3, 5, 7, 9}));
    EXPECT_EQ(list.GetCount(), 5);
    EXPECT_EQ(list.GetAt(positions[7]), 7);
    list.SetAt(positions[7], 70);
    list.RemoveAt(positions[9]);
    EXPECT_EQ(list.GetTail(), 70);
    // With 9 removed, the element added as 7 becomes the tail, still at its original position.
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
    // A search with a starting position begins after it, so the element at that position is not
    // found again.
    EXPECT_EQ(list.Find(3, three), nullptr);
    EXPECT_EQ(list.Find(99), nullptr);
    EXPECT_EQ(list.GetAt(list.FindIndex(2)), 25);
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
        // The count is the local item plus the four elements left of five.
        EXPECT_EQ(Movable::live, 1 + 4);
    }
    EXPECT_EQ(Movable::live, 0);
}

}  // namespace
