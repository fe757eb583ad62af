// CQueryVar: numeric conversions, text forms, dates, binary data and settings.
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/Values.h"

using Rowvane::CQueryVar;
using Rowvane::CQueryVariant;
using testvalues::Probe;
using testvalues::SetBytes;

namespace {

using Fill = std::function<void(CQueryVar&)>;

// Forces a type tag onto v. Assigning 0 first makes v a long without a storage object, so no
// string, date or binary object is left behind under the new tag; a caller that needs a value sets
// the matching union member afterwards.
void Tagged(CQueryVar& v, DWORD tag)
{
    v = 0;
    v.m_dwType = tag;
}

// The number a conversion gives, or nothing when it throws eTypeMismatch.
template <class T>
std::optional<double> Convert(CQueryVar& v)
{
    try {
        // The inner cast picks the value's own conversion operator for T; widening the result to
        // double lets one optional type hold the outcome for the six target types.
        return static_cast<double>(static_cast<T>(v));
    } catch (CQueryVar::eException e) {
        EXPECT_EQ(e, CQueryVar::eTypeMismatch);
        return std::nullopt;
    }
}

}  // namespace

TEST(Conversion, NumericMatrix)
{
    const std::optional<double> T;  // eTypeMismatch
    COleDateTime date = testvalues::Date(2003, 7, 4);
    CLongBinary data;
    SetBytes(data, {1});
    struct Row {
        const char* name;
        Fill setup;
        std::optional<double> uc, i, l, s, f, d;
    };
    // Narrowing to unsigned char keeps the low eight bits: -1 gives 255, -5 gives 251, and 70000
    // gives 112, because 70000 - 273 * 256 = 112. A long is refused for short and float but
    // accepted for double, and a floating value is refused for the integer types. Text is not
    // parsed, so "12" gives no number.
    const Row rows[] = {
        {"bool -1", [](CQueryVar& v) { Tagged(v, DBVT_BOOL); v.m_boolVal = -1; },
         255, -1, -1, -1, -1, -1},
        {"uchar 200", [](CQueryVar& v) { v = static_cast<unsigned char>(200); },
         200, 200, 200, 200, 200, 200},
        {"short -5", [](CQueryVar& v) { v = static_cast<short>(-5); }, 251, -5, -5, -5, -5, -5},
        {"long 70000", [](CQueryVar& v) { v = 70000L; }, 112, 70000, 70000, T, T, 70000},
        {"single 0.5", [](CQueryVar& v) { v = 0.5f; }, T, T, T, T, 0.5, 0.5},
        {"double 3.25", [](CQueryVar& v) { v = 3.25; }, T, T, T, T, T, 3.25},
        {"null", [](CQueryVar& v) { v = SQL_NULL; }, T, T, T, T, T, T},
        {"date", [&](CQueryVar& v) { v = date; }, T, T, T, T, T, T},
        {"string 12", [](CQueryVar& v) { v = "12"; }, T, T, T, T, T, T},
        {"binary", [&](CQueryVar& v) { v = data; }, T, T, T, T, T, T},
        {"tag 42", [](CQueryVar& v) { Tagged(v, 42); }, T, T, T, T, T, T},
    };
    for (const Row& row : rows) {
        // A fresh value per row keeps the tag and storage of one row out of the next.
        CQueryVar v;
        row.setup(v);
        EXPECT_EQ(Convert<unsigned char>(v), row.uc) << row.name;
        EXPECT_EQ(Convert<int>(v), row.i) << row.name;
        EXPECT_EQ(Convert<long>(v), row.l) << row.name;
        EXPECT_EQ(Convert<short>(v), row.s) << row.name;
        EXPECT_EQ(Convert<float>(v), row.f) << row.name;
        EXPECT_EQ(Convert<double>(v), row.d) << row.name;
    }
}

TEST(Conversion, TextForms)
{
    COleDateTime date = testvalues::Date(2003, 7, 4, 9, 30, 15);
    CLongBinary bytes, empty;
    SetBytes(bytes, {0x00, 0x0F, 0xFF});
    struct Case {
        const char* name;
        Fill setup;
        short digits;
        const char* pattern;
        const char* text;
    };
    const char* kDefault = "%d/%m/%Y %H:%M";
    // An unsigned char is written as a character, so 65 gives "A" and 0 gives an empty string,
    // while a bool of -1 gives "1". Digits round rather than cut: 3.14159 with four digits gives
    // 3.1416, and 0.75 with none gives 1.
    const Case cases[] = {
        {"bool -1", [](CQueryVar& v) { Tagged(v, DBVT_BOOL); v.m_boolVal = -1; }, 2, kDefault, "1"},
        {"bool 0", [](CQueryVar& v) { Tagged(v, DBVT_BOOL); v.m_boolVal = 0; }, 2, kDefault, "0"},
        {"uchar 65", [](CQueryVar& v) { v = static_cast<unsigned char>(65); }, 2, kDefault, "A"},
        {"uchar 0", [](CQueryVar& v) { v = static_cast<unsigned char>(0); }, 2, kDefault, ""},
        {"short -5", [](CQueryVar& v) { v = static_cast<short>(-5); }, 2, kDefault, "-5"},
        {"long", [](CQueryVar& v) { v = -70000L; }, 2, kDefault, "-70000"},
        {"double", [](CQueryVar& v) { v = 3.14159; }, 2, kDefault, "3.14"},
        {"double 4", [](CQueryVar& v) { v = 3.14159; }, 4, kDefault, "3.1416"},
        {"double 1/3", [](CQueryVar& v) { v = 1.0 / 3; }, 2, kDefault, "0.33"},
        {"single", [](CQueryVar& v) { v = 0.5f; }, 2, kDefault, "0.50"},
        {"single 0", [](CQueryVar& v) { v = 0.75f; }, 0, kDefault, "1"},
        {"date", [&](CQueryVar& v) { v = date; }, 2, kDefault, "04/07/2003 09:30"},
        {"date iso", [&](CQueryVar& v) { v = date; }, 2, "%Y-%m-%d", "2003-07-04"},
        {"string", [](CQueryVar& v) { v = "a\tb"; }, 2, kDefault, "a\tb"},
        {"binary", [&](CQueryVar& v) { v = bytes; }, 2, kDefault, "0x000fff"},
        {"binary empty", [&](CQueryVar& v) { v = empty; }, 2, kDefault, "0x"},
    };
    for (const Case& c : cases) {
        CQueryVar v;
        c.setup(v);
        // Both settings have to be in place before the cast, which uses them to build the text.
        v.SetDecimalDigits(c.digits);
        v.SetDateFormat(c.pattern);
        EXPECT_STREQ(static_cast<const char*>(v), c.text) << c.name;
    }
}

// Dates are written into the value's buffer; the text must be the date class's own.
TEST(Conversion, DateTextMatchesTheDateClass)
{
    COleDateTime date = testvalues::Date(1999, 12, 31, 23, 5, 9);
    const char* patterns[] = {"%d/%m/%Y %H:%M", "%a %A %b %B %j %U %w %y", "%I %p %S", "%c",
                              "%x %X", "plain", "%%", ""};
    CQueryVar v(date);
    for (const char* pattern : patterns) {
        v.SetDateFormat(pattern);
        // The expected text comes from Format itself, since %c, %x and %X depend on the locale.
        EXPECT_STREQ(static_cast<const char*>(v), date.Format(pattern)) << pattern;
    }
    // A date block the date class cannot represent gets the date class's text.
    std::memset(v.m_pdate, 0, sizeof *v.m_pdate);
    COleDateTime invalid;
    invalid.SetDateTime(0, 0, 0, 0, 0, 0);
    // Month 0 and day 0 make no valid date. The loop ended with an empty pattern, which v still
    // holds, hence the empty pattern passed to Format here.
    EXPECT_STREQ(static_cast<const char*>(v), invalid.Format(""));
}

TEST(Conversion, HexLengthLimit)
{
    CLongBinary data;
    // 32767 bytes at two digits each plus the "0x" prefix make 65536 characters; one byte more is
    // refused with eTooLong.
    SetBytes(data, std::vector<unsigned char>(32767, 0xAB));
    Probe v(data);
    const std::string text = static_cast<const char*>(v);
    EXPECT_EQ(text.size(), 2u + 2 * 32767);
    EXPECT_EQ(text.substr(0, 6), "0xabab");

    SetBytes(data, std::vector<unsigned char>(32768, 0xAB));
    v = data;
    try {
        (void)static_cast<const char*>(v);
        ADD_FAILURE() << "no exception";
    } catch (CQueryVariant::eException e) {
        EXPECT_EQ(e, CQueryVariant::eTooLong);
    }
    // The buffer still holds the text of the earlier value, so the length has to be checked before
    // writing starts.
    EXPECT_EQ(std::string(v.Buffer()), text);  // nothing written
}

TEST(Conversion, TextOfAnUnknownTagThrows)
{
    Probe v(1);
    (void)static_cast<const char*>(v);
    // The buffer holds "1" from the conversion above, so a failed conversion that touched it would
    // show.
    v.m_dwType = 10;
    EXPECT_THROW((void)static_cast<const char*>(v), CQueryVar::eException);
    EXPECT_STREQ(v.Buffer(), "1");
}

TEST(Conversion, SharedDateObject)
{
    COleDateTime first = testvalues::Date(2001, 1, 1), second = testvalues::Date(2002, 2, 2);
    CQueryVar a(first), b(second);
    COleDateTime& ra = a;
    COleDateTime& rb = b;
    // Both references lead to one object that the conversions share, so converting b replaces the
    // date read through ra. Code that needs two dates at once has to copy the first before
    // converting the second.
    EXPECT_EQ(&ra, &rb);
    EXPECT_EQ(ra.GetYear(), 2002);

    // The text of a date value overwrites it too.
    (void)static_cast<const char*>(a);
    EXPECT_EQ(rb.GetYear(), 2001);

    CQueryVar text("2003-01-01");
    // Neither conversion parses: text that looks like a date still throws.
    EXPECT_THROW((void)static_cast<COleDateTime&>(text), CQueryVar::eException);
    EXPECT_THROW((void)static_cast<CLongBinary&>(text), CQueryVar::eException);
}

TEST(Conversion, SettingsReturnThePreviousOne)
{
    COleDateTime date = testvalues::Date(2003, 7, 4, 9, 30);
    CQueryVar v(date);
    EXPECT_EQ(v.SetDecimalDigits(4), 2);
    // A negative count is stored as given, without clamping.
    EXPECT_EQ(v.SetDecimalDigits(-1), 4);
    EXPECT_EQ(v.GetDecimalDigits(), -1);
    EXPECT_STREQ(v.SetDateFormat("%Y"), "%d/%m/%Y %H:%M");
    EXPECT_STREQ(v.GetDateFormat(), "%Y");
    EXPECT_STREQ(static_cast<const char*>(v), "2003");
}

// The previous pattern stays readable, and handing it back restores it.
TEST(Conversion, PreviousPatternStaysValid)
{
    COleDateTime date = testvalues::Date(2003, 7, 4, 9, 30);
    CQueryVar v(date);
    const char* previous = v.SetDateFormat("%Y");
    (void)static_cast<const char*>(v);
    v.SetDecimalDigits(3);
    EXPECT_STREQ(previous, "%d/%m/%Y %H:%M");
    EXPECT_STREQ(v.SetDateFormat(previous), "%Y");
    EXPECT_STREQ(v.GetDateFormat(), "%d/%m/%Y %H:%M");
    // The argument points at the value's own pattern, so the setter has to read it before it
    // overwrites or releases that storage.
    v.SetDateFormat(v.GetDateFormat());
    EXPECT_STREQ(v.GetDateFormat(), "%d/%m/%Y %H:%M");
}

// Null text is the buffer's previous text, which lives as long as the value.
TEST(Conversion, NullTextStaysValid)
{
    Probe fresh;
    const char* text = fresh;
    EXPECT_STREQ(text, "");

    Probe v(42);
    const char* before = v;
    v = SQL_NULL;
    const char* nullText = v;
    // Converting a null value writes nothing and returns the same buffer, so the text 42 is still
    // there.
    EXPECT_EQ(nullText, before);
    v = "a longer text that needs a bigger buffer";
    EXPECT_STREQ(nullText, "42");  // assignments leave the buffer alone
}
