/*
 * Checks that a string array keeps its elements at the right indexes while it grows, shrinks and
 * is emptied, and that stored strings keep embedded NULs.
 */
#include <gtest/gtest.h>

#include "platform/StringArray.h"

namespace {

TEST(CStringArray, ResizeAddAndIndex)
{
    CStringArray array;
    array.SetSize(3);
    EXPECT_EQ(array.GetSize(), 3);
    array[0] = "zero";
    array.SetAt(2, "two");
    EXPECT_EQ(array.Add("three"), 3);
    EXPECT_EQ(array.Add(CString("a\0b", 3)), 4);
    EXPECT_EQ(array.GetAt(4).GetLength(), 3);
    EXPECT_TRUE(array[1].IsEmpty());
    EXPECT_TRUE(array.GetAt(2) == "two");
    EXPECT_TRUE(array.ElementAt(3) == "three");
    // Removal shifts later elements down, so "three" moves from index 3 to 2.
    array.RemoveAt(0);
    EXPECT_TRUE(array[2] == "three");
    array.SetSize(1);
    EXPECT_EQ(array.GetUpperBound(), 0);
    array.RemoveAll();
    EXPECT_EQ(array.GetSize(), 0);
    EXPECT_TRUE(array.IsKindOf(RUNTIME_CLASS(CObject)));
}

}  // namespace
