// Dates and times as the text of their column's type: a text is read only
// when it is exactly a real date and time of that form, and a date is
// written in that form, read back the same.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <platform/DBException.h>
#include <platform/TimestampText.h>

namespace {

// One case: a text, the column type it is read as, whether the read succeeds, and the full
// structure expected afterwards.
struct Text {
    SQLSMALLINT nSQLType;
    const char* text;
    bool bRead;
    TIMESTAMP_STRUCT ts;  // what a read leaves, from a blank of 2000-01-01 01:01:01.000000001
};

// No part is zero, so a part that was left alone can be told from one that was set to 0.
const TIMESTAMP_STRUCT kBlank = {2000, 1, 1, 1, 1, 1, 1};

TEST(TimestampText, ReadsOnlyARealDateAndTimeInTheFormOfItsType)
{
    // A date type leaves the time parts at 1, a time type leaves the date at 2000-01-01, and a
    // timestamp without a time sets the time to 0. Fractions are in nanoseconds, so .5 is
    // 500000000, and a tenth digit is refused. 1900 has no 29 February, being divisible by 100 but
    // not by 400.
    const Text texts[] = {
        {SQL_TYPE_TIMESTAMP, "2024-02-29 23:59:59", true, {2024, 2, 29, 23, 59, 59, 0}},
        {SQL_TIMESTAMP, "0001-01-01 00:00:00.5", true, {1, 1, 1, 0, 0, 0, 500000000}},
        {SQL_TIMESTAMP, "9999-12-31 23:59:59.123456789", true, {9999, 12, 31, 23, 59, 59, 123456789}},
        {SQL_TIMESTAMP, "2026-01-02 03:04:05.120", true, {2026, 1, 2, 3, 4, 5, 120000000}},
        {SQL_TIMESTAMP, "2026-01-02", true, {2026, 1, 2, 0, 0, 0, 0}},
        {SQL_TIMESTAMP, "2026-01-02 03:04:05.1234567891", false, kBlank},
        {SQL_TIMESTAMP, "2026-01-02 03:04:05.", false, kBlank},
        {SQL_TIMESTAMP, "2026-01-02T03:04:05", false, kBlank},
        {SQL_TIMESTAMP, "2026-01-02 03:04:05+02:00", false, kBlank},
        {SQL_TIMESTAMP, "2026-01-02 03:04", false, kBlank},
        {SQL_TIMESTAMP, "2023-02-29 00:00:00", false, kBlank},
        {SQL_TIMESTAMP, "1900-02-29 00:00:00", false, kBlank},
        {SQL_TIMESTAMP, "0000-01-01 00:00:00", false, kBlank},
        {SQL_TIMESTAMP, "10000-01-01 00:00:00", false, kBlank},
        {SQL_TIMESTAMP, "2024-13-01 00:00:00", false, kBlank},
        {SQL_TIMESTAMP, "0000-00-00 00:00:00", false, kBlank},
        {SQL_TIMESTAMP, "2024-01-01 24:00:00", false, kBlank},
        {SQL_TIMESTAMP, "4713-01-01 00:00:00 BC", false, kBlank},
        {SQL_TIMESTAMP, "12:34:56", false, kBlank},
        {SQL_TIMESTAMP, "infinity", false, kBlank},
        {SQL_TIMESTAMP, "", false, kBlank},
        {SQL_DATE, "2024-02-29", true, {2024, 2, 29, 1, 1, 1, 1}},
        {SQL_TYPE_DATE, "2024-02-29 00:00:00.000", true, {2024, 2, 29, 1, 1, 1, 1}},
        {SQL_DATE, "2024-02-29 00:00:01", false, kBlank},
        {SQL_DATE, "2024-2-29", false, kBlank},
        {SQL_DATE, "-2024-02-29", false, kBlank},
        {SQL_TIME, "23:59:59.5", true, {2000, 1, 1, 23, 59, 59, 500000000}},
        {SQL_TYPE_TIME, "00:00:00", true, {2000, 1, 1, 0, 0, 0, 0}},
        {SQL_TIME, "24:00:00", false, kBlank},
        {SQL_TIME, "838:59:59", false, kBlank},
        {SQL_TIME, "-01:30:00", false, kBlank},
        {SQL_TIME, "12:60:00", false, kBlank},
        {SQL_TIME, "12:34", false, kBlank},
        {SQL_TIME, "2003-07-04 09:30:15.000", false, kBlank},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(std::to_string(t.nSQLType) + " \"" + t.text + "\"");
        TIMESTAMP_STRUCT ts = kBlank;
        // A refused text must leave ts as it was, which is why the failing cases expect kBlank.
        EXPECT_EQ(AfxParseTimestamp(t.text, static_cast<int>(std::strlen(t.text)), t.nSQLType, ts), t.bRead);
        // The structure is six 2-byte parts and a 4-byte fraction, 16 bytes without padding, so
        // comparing the bytes compares the values.
        EXPECT_EQ(std::memcmp(&ts, &t.ts, sizeof ts), 0)
            << ts.year << "-" << ts.month << "-" << ts.day << " " << ts.hour << ":" << ts.minute << ":" << ts.second
            << "." << ts.fraction;
    }
}

// The text read stops at its length: what follows it is not looked at.
TEST(TimestampText, ReadsNoFurtherThanItsLength)
{
    TIMESTAMP_STRUCT ts = kBlank;
    // 19 characters are exactly the date, the space and the time, so the xyz behind them does not
    // count.
    EXPECT_TRUE(AfxParseTimestamp("2024-02-29 10:00:00xyz", 19, SQL_TIMESTAMP, ts));
    EXPECT_EQ(ts.hour, 10);
    // With 18 the last digit is cut off, and seconds of one digit are not accepted.
    EXPECT_FALSE(AfxParseTimestamp("2024-02-29 10:00:00", 18, SQL_TIMESTAMP, ts));
}

TEST(TimestampText, WritesTheFormOfItsTypeAndReadsItBack)
{
    // The fraction is a quarter of a second and is written as .25, without its trailing zeros.
    const TIMESTAMP_STRUCT ts = {2003, 7, 4, 9, 30, 15, 250000000};
    const struct {
        SQLSMALLINT nSQLType;
        const char* text;
    } forms[] = {{SQL_TIMESTAMP, "2003-07-04 09:30:15.25"}, {SQL_DATE, "2003-07-04"}, {SQL_TYPE_TIME, "09:30:15.25"}};
    for (const auto& form : forms) {
        SCOPED_TRACE(form.text);
        char text[AFX_TIMESTAMP_TEXT_ROOM];
        // The returned length does not count the terminator.
        EXPECT_EQ(AfxFormatTimestamp(ts, form.nSQLType, text), static_cast<int>(std::strlen(form.text)));
        EXPECT_STREQ(text, form.text);
        // Starts as a copy, because a date or a time reads back only its own parts. The others
        // must keep their values for the comparison of the whole structure.
        TIMESTAMP_STRUCT read = ts;
        EXPECT_TRUE(AfxParseTimestamp(text, static_cast<int>(std::strlen(text)), form.nSQLType, read));
        EXPECT_EQ(std::memcmp(&read, &ts, sizeof ts), 0);
    }
    char text[AFX_TIMESTAMP_TEXT_ROOM];
    // The longest text has 19 characters up to the seconds, the point and 9 digits: 29, and the
    // buffer needs one more for the terminator.
    const TIMESTAMP_STRUCT longest = {9999, 12, 31, 23, 59, 59, 999999999};
    // The comma operator formats first and then yields the buffer. The parentheses keep the macro
    // from taking that comma as the end of an argument.
    EXPECT_STREQ((AfxFormatTimestamp(longest, SQL_TIMESTAMP, text), text), "9999-12-31 23:59:59.999999999");
}

// A date that is none is refused as it is sent: only the parts its type holds count.
TEST(TimestampText, RefusesToWriteADateThatIsNone)
{
    char text[AFX_TIMESTAMP_TEXT_ROOM];
    // Each value has one bad part: 2023 is no leap year, so the first has no such day, and the
    // second has the hour 24.
    const TIMESTAMP_STRUCT badDay = {2023, 2, 29, 12, 0, 0, 0};
    const TIMESTAMP_STRUCT badHour = {2023, 2, 28, 24, 0, 0, 0};
    for (const auto& [ts, nSQLType] : {std::pair{badDay, SQL_TIMESTAMP}, std::pair{badDay, SQL_DATE},
                                       std::pair{badHour, SQL_TIME}}) {
        // Stays empty when nothing is thrown, and the check for 22008, ODBC's datetime field
        // overflow, then fails.
        std::string state;
        try {
            AfxFormatTimestamp(ts, static_cast<SQLSMALLINT>(nSQLType), text);
        } catch (CDBException* e) {
            state = static_cast<LPCTSTR>(e->m_strStateNativeOrigin);
            e->Delete();
        }
        EXPECT_EQ(state.rfind("State:22008", 0), 0u) << nSQLType;
    }
    // The same two values are written without complaint when the type leaves out their bad part.
    EXPECT_STREQ((AfxFormatTimestamp(badDay, SQL_TIME, text), text), "12:00:00");
    EXPECT_STREQ((AfxFormatTimestamp(badHour, SQL_DATE, text), text), "2023-02-28");
}

}  // namespace
