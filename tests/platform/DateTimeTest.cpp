/*
 * Checks COleDateTime from its field setter through to its formatted text. Tables of dates go
 * through SetDateTime and the status and field getters are read back, once for rejected input and
 * once for accepted input. Further tests pin the serial value, where 30 December 1899 is day 0, as
 * well as the ordering around that day, the strftime patterns and the clock. The Text helper turns
 * each formatted CString into a std::string so that gtest compares and prints its characters.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/DateTime.h"

namespace {

std::string Text(const CString& s)
{
    // The length comes from the CString itself, so the copy does not depend on finding a
    // terminator.
    return std::string(static_cast<LPCTSTR>(s), static_cast<size_t>(s.GetLength()));
}

struct DateCase {
    int y, mo, d, h, mi, s;
};

TEST(COleDateTime, FieldsOutOfRangeMakeTheDateInvalid)
{
    // Most rows break a single limit: years 99 and 10000 lie just outside 100 to 9999, and hour
    // 24, minute 60 and second 60 are each one too many. 1900 has no 29 February because it
    // divides by 100 but not by 400.
    const DateCase cases[] = {
        {99, 12, 31, 0, 0, 0},  {10000, 1, 1, 0, 0, 0}, {2003, 0, 1, 0, 0, 0},
        {2003, 13, 1, 0, 0, 0}, {2003, 4, 31, 0, 0, 0}, {2003, 2, 29, 0, 0, 0},
        {1900, 2, 29, 0, 0, 0}, {2003, 1, 0, 0, 0, 0},  {2003, 1, 1, 24, 0, 0},
        {2003, 1, 1, 0, 60, 0}, {2003, 1, 1, 0, 0, 60}, {2003, 1, 1, -1, 0, 0},
        {0, 0, 0, 0, 0, 0},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << "-" << c.mo << "-" << c.d << " " << c.h
                                        << ":" << c.mi << ":" << c.s);
        // The date starts out valid, so the invalid status and the -1 fields below can only come
        // from the failed SetDateTime.
        COleDateTime date(2001, 1, 1, 0, 0, 0);
        EXPECT_EQ(date.SetDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s), 1);
        EXPECT_EQ(date.GetStatus(), COleDateTime::invalid);
        EXPECT_EQ(date.GetYear(), -1);
        EXPECT_EQ(date.GetMonth(), -1);
        EXPECT_EQ(date.GetDay(), -1);
        EXPECT_EQ(date.GetHour(), -1);
        EXPECT_EQ(date.GetMinute(), -1);
        EXPECT_EQ(date.GetSecond(), -1);
        EXPECT_EQ(date.GetDayOfWeek(), -1);
        EXPECT_EQ(Text(date.Format("%Y")), "Invalid DateTime");
    }
}

TEST(COleDateTime, ValidDatesReadBackTheirFields)
{
    // The rows cover both ends of the year range, a leap day, and times of day on and before day
    // 0, where the serial value turns negative. Times such as 23:59:59 also show that no second is
    // lost when a fraction of a day is turned back into fields.
    const DateCase cases[] = {
        {100, 1, 1, 0, 0, 0},     {9999, 12, 31, 23, 59, 59}, {2000, 2, 29, 12, 0, 0},
        {1899, 12, 30, 0, 0, 0},  {1899, 12, 29, 6, 0, 0},    {1899, 12, 29, 23, 59, 59},
        {1800, 6, 15, 13, 45, 30}, {1970, 1, 1, 0, 0, 1},     {2003, 7, 4, 9, 30, 15},
        {2024, 12, 31, 23, 59, 59},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << "-" << c.mo << "-" << c.d << " " << c.h
                                        << ":" << c.mi << ":" << c.s);
        COleDateTime date;
        ASSERT_EQ(date.SetDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s), 0);
        EXPECT_EQ(date.GetStatus(), COleDateTime::valid);
        EXPECT_EQ(date.GetYear(), c.y);
        EXPECT_EQ(date.GetMonth(), c.mo);
        EXPECT_EQ(date.GetDay(), c.d);
        EXPECT_EQ(date.GetHour(), c.h);
        EXPECT_EQ(date.GetMinute(), c.mi);
        EXPECT_EQ(date.GetSecond(), c.s);
        const COleDateTime copy = date;
        EXPECT_TRUE(copy == date);
    }
}

TEST(COleDateTime, DayNumbersAndSerialValue)
{
    const COleDateTime friday(2003, 7, 4, 9, 30, 15);
    // Days of the week count from Sunday as 1, so Friday is 6. The first six months of 2003 have
    // 181 days, which makes 4 July day 185.
    EXPECT_EQ(friday.GetDayOfWeek(), 6);
    EXPECT_EQ(friday.GetDayOfYear(), 185);
    EXPECT_EQ(COleDateTime(2000, 12, 31, 0, 0, 0).GetDayOfYear(), 366);
    EXPECT_EQ(COleDateTime(1899, 12, 30, 0, 0, 0).GetDayOfWeek(), 7);
    EXPECT_EQ(COleDateTime(1800, 1, 5, 0, 0, 0).GetDayOfWeek(), 1);

    EXPECT_DOUBLE_EQ(static_cast<DATE>(COleDateTime(1900, 1, 1, 0, 0, 0)), 2.0);
    EXPECT_DOUBLE_EQ(static_cast<DATE>(COleDateTime(1899, 12, 30, 18, 0, 0)), 0.75);
    // Before day 0 the whole part carries the sign and the fraction still counts forward from
    // midnight: 29 December is -1 and 06:00 is a quarter of a day, giving -1.25 rather than -0.75.
    EXPECT_DOUBLE_EQ(static_cast<DATE>(COleDateTime(1899, 12, 29, 6, 0, 0)), -1.25);
    const COleDateTime fromSerial(DATE(37806.5));
    EXPECT_EQ(fromSerial.GetYear(), 2003);
    EXPECT_EQ(fromSerial.GetHour(), 12);
    // A serial value past the year 9999 is not clamped; the object is built with the invalid
    // status.
    EXPECT_EQ(COleDateTime(DATE(1e9)).GetStatus(), COleDateTime::invalid);
}

TEST(COleDateTime, OrderHoldsAcrossTheEpoch)
{
    const COleDateTime morning(1899, 12, 29, 6, 0, 0);
    const COleDateTime evening(1899, 12, 29, 18, 0, 0);
    const COleDateTime epoch(1899, 12, 30, 0, 0, 0);
    const COleDateTime later(2003, 7, 4, 0, 0, 0);
    // The serial values here are -1.25 and -1.75, so comparing them as plain numbers would put the
    // evening first. The comparison has to follow time, not the stored number.
    EXPECT_TRUE(morning < evening);
    EXPECT_TRUE(evening < epoch);
    EXPECT_TRUE(epoch < later);
    EXPECT_TRUE(later > morning);
    EXPECT_TRUE(morning <= morning);
    EXPECT_TRUE(morning != evening);

    COleDateTime nulled = later;
    // The status takes part in equality, so a null date does not equal the date it was copied
    // from.
    nulled.SetStatus(COleDateTime::null);
    EXPECT_FALSE(nulled == later);
}

TEST(COleDateTime, FormatUsesStrftimePatterns)
{
    const COleDateTime date(2003, 7, 4, 9, 30, 15);
    EXPECT_EQ(Text(date.Format("%d/%m/%Y %H:%M")), "04/07/2003 09:30");
    EXPECT_EQ(Text(date.Format("%Y-%m-%d")), "2003-07-04");
    EXPECT_EQ(Text(date.Format("%A %j %S")), "Friday 185 15");
    EXPECT_EQ(Text(date.Format("")), "");
    // A year below 1000 is written without a leading zero.
    EXPECT_EQ(Text(COleDateTime(150, 3, 1, 0, 0, 0).Format("%Y-%m-%d")), "150-03-01");

    std::string pattern;
    std::string expected;
    // A hundred repeats give 1100 characters of output, which checks that long results are neither
    // cut off nor dropped.
    for (int i = 0; i < 100; ++i) {
        pattern += "%Y-%m-%d ";
        expected += "2003-07-04 ";
    }
    EXPECT_EQ(Text(date.Format(pattern.c_str())), expected);

    COleDateTime nulled = date;
    nulled.SetStatus(COleDateTime::null);
    // A null date formats as empty text, unlike an invalid one, which gives a fixed message.
    EXPECT_EQ(Text(nulled.Format("%Y")), "");
}

TEST(COleDateTime, CurrentTimeIsValid)
{
    const COleDateTime now = COleDateTime::GetCurrentTime();
    EXPECT_EQ(now.GetStatus(), COleDateTime::valid);
    EXPECT_GE(now.GetYear(), 2024);
}

}  // namespace
