/*
 * Pins down when a string may reallocate and when it must keep its buffer, then checks formatting,
 * conversion, comparison and searching. The buffer tests save the pointer before an operation and
 * compare it afterwards, because code that binds a string's memory to a driver depends on that
 * address. Contents are compared through a helper that goes by length, so bytes after an embedded
 * NUL count too.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support/HeapCounter.h"
#include "platform/String.h"

namespace {

std::string Bytes(const CString& s)
{
    return std::string(static_cast<LPCTSTR>(s), static_cast<size_t>(s.GetLength()));
}

TEST(CStringBuffer, ChangesThatFitKeepTheBufferAndAllocateNothing)
{
    REQUIRE_HEAP_COUNTER();
    CString s("a text long enough to leave room for the later values");
    LPCTSTR p = s;
    // Built before the counting scope opens, so its own allocation is not counted.
    const CString shorter("short");

    heapcount::Scope heap;
    s = "tiny";
    s = shorter;
    s = 'c';
    s = CString();
    s += "more";
    s += 'x';
    s += shorter;
    s.Empty();
    s.Format("%d-%s-%.2f", 42, "ab", 3.14159);
    // Read before the expectations below, which may allocate themselves.
    const size_t nAllocated = heap.Allocated();

    EXPECT_EQ(nAllocated, 0u);
    EXPECT_EQ(static_cast<LPCTSTR>(s), p);
    EXPECT_EQ(Bytes(s), "42-ab-3.14");
}

TEST(CStringBuffer, MoveAssignmentCopiesWhenItFitsAndTakesTheBufferOtherwise)
{
    CString target("room for twenty chars");
    LPCTSTR pTarget = target;
    // A short text is copied into the existing buffer, so the address stays. The longer source
    // further down does not fit, so its buffer is taken over and the source ends up empty.
    target = CString("fits");
    EXPECT_EQ(static_cast<LPCTSTR>(target), pTarget);
    EXPECT_EQ(Bytes(target), "fits");

    CString source("a source text that is longer than the target's buffer");
    LPCTSTR pSource = source;
    target = std::move(source);
    EXPECT_EQ(static_cast<LPCTSTR>(target), pSource);
    EXPECT_EQ(Bytes(target), "a source text that is longer than the target's buffer");
    EXPECT_TRUE(source.IsEmpty());
}

TEST(CStringBuffer, LockedBufferStaysWithItsStringAndAtItsAddress)
{
    CString bound;
    bound.GetBufferSetLength(255);
    LPTSTR pv = bound.LockBuffer();
    // The length was set to 255; -1 measures the text up to its terminator again. The buffer must
    // stay where it is, as pv is used for the write below.
    bound.ReleaseBuffer(-1);

    // A driver writes into the bound buffer; the fix-up pass then reads it.
    std::strcpy(pv, "from the driver");
    EXPECT_EQ(bound.GetBuffer(0), pv);
    bound.ReleaseBuffer(-1);
    EXPECT_EQ(Bytes(bound), "from the driver");

    // Both values fit into the 255 characters reserved above, so a locked string can take them
    // without moving.
    bound = CString('z', 200);
    bound.Format("%s", "formatted");
    EXPECT_EQ(static_cast<LPCTSTR>(bound), pv);

    // Moving from a locked string copies: the buffer stays bound to it.
    CString other = "x";
    other = std::move(bound);
    EXPECT_EQ(static_cast<LPCTSTR>(bound), pv);
    EXPECT_EQ(Bytes(bound), "formatted");
    EXPECT_EQ(Bytes(other), "formatted");
    bound.UnlockBuffer();

    CString empty1;
    CString empty2;
    // Empty strings must not share storage once locked, or a write through one pointer would show
    // up in the other string.
    EXPECT_NE(empty1.LockBuffer(), empty2.LockBuffer());
}

TEST(CStringBuffer, GetBufferSetLengthKeepsLeadingTextAndReleaseBufferFindsTheEnd)
{
    struct Case {
        const char* text;
        int nNewLength;
        const char* afterRelease;
    };
    // For "abc" and 10 the length is 10 until ReleaseBuffer(-1) finds the old terminator at 3. For
    // "abcdef" and 3 the terminator written at index 3 cuts the text.
    const Case cases[] = {
        {"abc", 10, "abc"},     // grows: the old terminator is still there
        {"abcdef", 3, "abc"},   // shrinks: cut to the new length
        {"", 255, ""},
        {"abc", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CString s(c.text);
        LPTSTR p = s.GetBufferSetLength(c.nNewLength);
        EXPECT_EQ(s.GetLength(), c.nNewLength);
        EXPECT_EQ(p[c.nNewLength], '\0');
        s.ReleaseBuffer(-1);
        EXPECT_EQ(Bytes(s), c.afterRelease);
    }

    CString s("xyz");
    LPTSTR p = s.GetBuffer(40);
    // The literal has 7 + 1 + 4 = 12 bytes. An explicit length keeps all of them, while
    // ReleaseBuffer without one stops at the NUL and leaves 7.
    std::memcpy(p, "written\0tail", 12);
    s.ReleaseBuffer(12);
    EXPECT_EQ(s.GetLength(), 12);
    s.ReleaseBuffer();
    EXPECT_EQ(Bytes(s), "written");
}

TEST(CStringFormat, ArgumentsMayPointIntoTheStringItself)
{
    CString s;
    // %% gives a percent sign and %d gives 2, so the string becomes "%.2f" and then serves as its
    // own format. The result must be complete before the old text is overwritten.
    s.Format("%%.%df", 2);
    EXPECT_EQ(Bytes(s), "%.2f");
    s.Format(s, 1.0 / 3);
    EXPECT_EQ(Bytes(s), "0.33");
    s.Format("%s|%s", static_cast<LPCTSTR>(s), static_cast<LPCTSTR>(s));
    EXPECT_EQ(Bytes(s), "0.33|0.33");
}

TEST(CStringFormat, LongResultsAreComplete)
{
    const std::string big(5000, 'q');
    CString s("small");
    s.Format("<%s>", big.c_str());
    EXPECT_EQ(Bytes(s), "<" + big + ">");

    // Once the buffer is large enough, long results reuse it as well.
    LPCTSTR p = s;
    s.Format("[%s]", big.c_str());
    EXPECT_EQ(static_cast<LPCTSTR>(s), p);
    EXPECT_EQ(Bytes(s), "[" + big + "]");
}

TEST(CStringText, ConstructionAndJoining)
{
    EXPECT_EQ(Bytes(CString('-', 3)), "---");
    EXPECT_EQ(Bytes(CString('-', 0)), "");
    EXPECT_EQ(Bytes(CString(static_cast<LPCTSTR>(nullptr))), "");
    EXPECT_EQ(Bytes(CString(reinterpret_cast<const unsigned char*>("uc"))), "uc");
    EXPECT_EQ(Bytes(CString("abcdef", 3)), "abc");

    const CString a("ab");
    EXPECT_EQ(Bytes(a + CString("cd")), "abcd");
    EXPECT_EQ(Bytes(a + "cd"), "abcd");
    EXPECT_EQ(Bytes("cd" + a), "cdab");
    EXPECT_EQ(Bytes(a + 'x'), "abx");
    EXPECT_EQ(Bytes('x' + a), "xab");

    CString grown;
    for (int i = 0; i < 1000; ++i)
        grown += static_cast<TCHAR>('a' + i % 26);
    ASSERT_EQ(grown.GetLength(), 1000);
    // 999 % 26 is 11, so the last character is 'l'.
    EXPECT_EQ(grown[999], 'a' + 999 % 26);

    CString self("echo");
    // Growing may move the buffer, so the appended text must not be read through a pointer to the
    // old one.
    self += self;
    EXPECT_EQ(Bytes(self), "echoecho");
}

TEST(CStringText, Utf16IsStoredAsUtf8)
{
    // The units take 1, 2 and 3 bytes, and the surrogate pair D83D DE00 is one character of 4
    // bytes, 10 in total.
    const unsigned short text[] = {'A', 0xE9, 0x20AC, 0xD83D, 0xDE00, 0};
    EXPECT_EQ(Bytes(CString(text)), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");

    // A surrogate without its partner becomes U+FFFD, and the text around it is kept.
    const unsigned short unpaired[] = {0xD800, 'x', 0xDC00, 0};
    EXPECT_EQ(Bytes(CString(unpaired)), "\xEF\xBF\xBDx\xEF\xBF\xBD");
    EXPECT_TRUE(CString(static_cast<const unsigned short*>(nullptr)).IsEmpty());
}

TEST(CStringText, EmbeddedNulCountsInLengthAndComparison)
{
    const CString withNul("a\0b", 3);
    EXPECT_EQ(withNul.GetLength(), 3);
    EXPECT_EQ(withNul.Find('b'), 2);
    EXPECT_NE(withNul, CString("a"));
    // The shorter string is a prefix of the longer one and sorts first; a comparison that stopped
    // at the NUL would call them equal.
    EXPECT_TRUE(CString("a") < withNul);

    CString copy;
    copy = withNul;
    copy += withNul;
    EXPECT_EQ(Bytes(copy), std::string("a\0ba\0b", 6));
}

TEST(CStringText, SearchCompareAndPieces)
{
    const CString s("hello world");
    EXPECT_EQ(s.Find('o'), 4);
    EXPECT_EQ(s.Find('z'), -1);
    EXPECT_EQ(s.Find("world"), 6);
    EXPECT_EQ(s.Find("xyz"), -1);
    EXPECT_EQ(s.ReverseFind('o'), 7);
    EXPECT_TRUE(s == "hello world");
    EXPECT_TRUE("hello world" == s);
    EXPECT_TRUE(s != "hello");
    EXPECT_LT(s.Compare("hello zzz"), 0);
    EXPECT_EQ(s.CompareNoCase("HELLO WORLD"), 0);
    EXPECT_EQ(s.GetAt(1), 'e');
    EXPECT_EQ(Bytes(s.Left(5)), "hello");
    EXPECT_EQ(Bytes(s.Right(5)), "world");
    // A count past the end is cut to what is there, and a start past the end gives an empty
    // string.
    EXPECT_EQ(Bytes(s.Mid(6, 100)), "world");
    EXPECT_EQ(Bytes(s.Mid(20)), "");

    CString t("  Mixed Case\t ");
    t.TrimRight();
    t.TrimLeft();
    EXPECT_EQ(Bytes(t), "Mixed Case");
    t.MakeUpper();
    EXPECT_EQ(Bytes(t), "MIXED CASE");
    t.MakeLower();
    t.SetAt(0, 'W');
    EXPECT_EQ(Bytes(t), "Wixed case");
}

}  // namespace
