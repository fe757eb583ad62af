// Integer columns are read whole, whatever width the driver reports: a
// value comes back as the column's type when it fits, else as a long, else
// as its exact text (a read as long then throws), and an edit writes it
// back exactly or refuses it before anything is written.
#include <functional>
#include <string>
#include <vector>

#include <rowvane/Rowvane.h>

#include "support/DbEngine.h"

using Rowvane::CQueryVar;
using Rowvane::CRowvane;

namespace {

class IntegerWidth : public dbtest::DbEngineTest {
public:
    // The engines a case runs on: SQLite stores any integer in any integer
    // column; MariaDB has unsigned columns.
    enum class On { All, Sqlite, MariaDB };

protected:
    // SQL for the values of the columns joined by single spaces.
    std::string Spaced(const std::vector<std::string>& columns) const
    {
        std::string sql;
        for (const std::string& c : columns)
            sql += (sql.empty() ? "" : IsMaria() ? ", " : " || ' ' || ") + c;
        return IsMaria() ? "CONCAT_WS(' ', " + sql + ")" : sql;
    }
    bool RunsOn(On on) const
    {
        return on == On::All || (on == On::MariaDB ? IsMaria() : !IsMaria() && !IsPg());
    }
};
using On = IntegerWidth::On;

struct Stored {
    const char* literal;  // as inserted, and as it must read back as text
    DWORD dwType;         // the value's type after the fetch
};

// One column type and the values it is given, read back in this order so
// that each value follows one of another storage.
struct ColumnCase {
    const char* sqlType;
    On on;
    std::vector<Stored> values;
};

TEST_P(IntegerWidth, EveryValueReadsBackWholeAsItsTypeALongOrItsText)
{
    const ColumnCase cases[] = {
        {"INTEGER", On::All, {{"2147483647", DBVT_LONG}, {"-2147483648", DBVT_LONG}, {"0", DBVT_LONG}}},
        {"INTEGER", On::Sqlite,
         {{"2147483648", DBVT_STRING}, {"2150000000", DBVT_STRING}, {"7", DBVT_LONG},
          {"10000000000", DBVT_STRING}, {"-2147483649", DBVT_STRING}, {"9223372036854775807", DBVT_STRING},
          {"-9223372036854775808", DBVT_STRING}, {"-5", DBVT_LONG}}},
        {"SMALLINT", On::All, {{"32767", DBVT_SHORT}, {"-32768", DBVT_SHORT}}},
        {"SMALLINT", On::Sqlite,
         {{"32768", DBVT_LONG}, {"70000", DBVT_LONG}, {"-32769", DBVT_LONG}, {"10000000000", DBVT_STRING},
          {"12", DBVT_SHORT}}},
        {"TINYINT", On::Sqlite, {{"255", DBVT_SHORT}, {"300", DBVT_SHORT}, {"-1", DBVT_SHORT}, {"70000", DBVT_LONG}}},
        {"BIGINT", On::All, {{"10000000000", DBVT_STRING}, {"9223372036854775807", DBVT_STRING}, {"1", DBVT_STRING}}},
        {"TINYINT", On::MariaDB, {{"-128", DBVT_SHORT}, {"127", DBVT_SHORT}, {"-1", DBVT_SHORT}}},
        {"TINYINT UNSIGNED", On::MariaDB, {{"255", DBVT_SHORT}, {"0", DBVT_SHORT}}},
        {"SMALLINT UNSIGNED", On::MariaDB, {{"65535", DBVT_LONG}, {"7", DBVT_SHORT}}},
        {"MEDIUMINT UNSIGNED", On::MariaDB, {{"16777215", DBVT_LONG}}},
        {"INT UNSIGNED", On::MariaDB,
         {{"4294967295", DBVT_STRING}, {"2147483648", DBVT_STRING}, {"5", DBVT_LONG}, {"2147483647", DBVT_LONG}}},
        {"BIGINT UNSIGNED", On::MariaDB, {{"18446744073709551615", DBVT_STRING}, {"3", DBVT_STRING}}},
    };
    for (const ColumnCase& c : cases) {
        if (!RunsOn(c.on))
            continue;
        SCOPED_TRACE(c.sqlType);
        const std::string t = Table("width");
        Exec("CREATE TABLE " + t + " (k INTEGER PRIMARY KEY, v " + c.sqlType + ")");
        int k = 0;
        for (const Stored& s : c.values)
            Exec("INSERT INTO " + t + " VALUES (" + std::to_string(++k) + ", " + s.literal + ")");
        Exec("INSERT INTO " + t + " VALUES (" + std::to_string(++k) + ", NULL)");

        CRowvane rs(&m_db);
        rs.Open(CRecordset::forwardOnly, ("SELECT v FROM " + t + " ORDER BY k").c_str(), CRecordset::readOnly);
        for (const Stored& s : c.values) {
            SCOPED_TRACE(s.literal);
            ASSERT_FALSE(rs.IsEOF());
            CQueryVar& v = rs.Field(0);
            EXPECT_EQ(v.m_dwType, s.dwType);
            EXPECT_STREQ(static_cast<const char*>(v), s.literal);
            if (s.dwType == DBVT_STRING)
                EXPECT_THROW(static_cast<void>(static_cast<long>(v)), CQueryVar::eException);
            else
                EXPECT_EQ(static_cast<long>(v), std::stol(s.literal));
            rs.MoveNext();
        }
        ASSERT_FALSE(rs.IsEOF());
        EXPECT_TRUE(rs.Field(0).IsNull());
        rs.MoveNext();
        EXPECT_TRUE(rs.IsEOF());
    }
}

// A row holding a value past 32 bits is edited and found again by its
// values (no key), and a value given as the exact text of an integer is
// written whole; the INTEGER of PostgreSQL and MariaDB refuses one past
// 32 bits itself.
TEST_P(IntegerWidth, EditedWideValueRoundTripsThroughTheDatabase)
{
    const std::string t = Table("wideedit");
    const bool b32 = IsPg() || IsMaria();
    const std::string big = b32 ? "2147483647" : "10000000000";
    Exec("CREATE TABLE " + t + " (v INTEGER, g BIGINT, w VARCHAR(10))");
    Exec("INSERT INTO " + t + " VALUES (" + big + ", 10000000000, 'a')");
    CRowvane rs(&m_db);
    rs.Open(CRecordset::snapshot, ("SELECT v, g, w FROM " + t).c_str(), CRecordset::none);

    rs.Edit();
    rs.Field("w") = "b";
    EXPECT_TRUE(rs.Update());
    EXPECT_EQ(Scalar("SELECT " + Spaced({"v", "g", "w"}) + " FROM " + t), big + " 10000000000 b");

    const char* written = b32 ? "-2147483648" : "-9223372036854775808";
    rs.Edit();
    rs.Field("v") = written;
    rs.Field("g") = "9223372036854775807";
    EXPECT_TRUE(rs.Update());
    EXPECT_EQ(Scalar("SELECT " + Spaced({"v", "g"}) + " FROM " + t), std::string(written) + " 9223372036854775807");
    EXPECT_STREQ(static_cast<const char*>(rs.Field("v")), written);

    rs.Edit();
    rs.Field("v") = 5;
    EXPECT_TRUE(rs.Update());
    EXPECT_EQ(Scalar("SELECT v FROM " + t), "5");
    EXPECT_EQ(rs.Field("v").m_dwType, static_cast<DWORD>(DBVT_LONG));
    EXPECT_EQ(static_cast<long>(rs.Field("v")), 5);

    rs.AddNew();
    rs.Field("v") = big.c_str();
    rs.Field("w") = "new";
    EXPECT_TRUE(rs.Update());
    EXPECT_EQ(Scalar("SELECT v FROM " + t + " WHERE w = 'new'"), big);

    if (b32) {
        rs.Edit();
        rs.Field("v") = "10000000000";
        EXPECT_DB_STATE(rs.Update(), "22003");
        rs.CancelUpdate();
        EXPECT_EQ(Scalar("SELECT v FROM " + t), "5");
    }
}

// MariaDB's unsigned columns: a row holding their largest values is edited
// and found again, they take values past the signed range, and a negative
// value is refused by the server with the row left as it was.
TEST_P(IntegerWidth, UnsignedColumnsRoundTripThroughTheDatabase)
{
    if (!IsMaria())
        GTEST_SKIP() << "only MariaDB has unsigned integer columns";
    const std::string t = Table("unsignededit");
    Exec("CREATE TABLE " + t + " (v INT UNSIGNED, b TINYINT UNSIGNED, w VARCHAR(10))");
    Exec("INSERT INTO " + t + " VALUES (4294967295, 255, 'a')");
    const std::string check = "SELECT " + Spaced({"v", "b", "w"}) + " FROM " + t;
    CRowvane rs(&m_db);
    rs.Open(CRecordset::snapshot, ("SELECT v, b, w FROM " + t).c_str(), CRecordset::none);

    rs.Edit();
    rs.Field("w") = "b";
    EXPECT_TRUE(rs.Update());
    EXPECT_EQ(Scalar(check), "4294967295 255 b");

    rs.Edit();
    rs.Field("v") = "3000000000";
    rs.Field("b") = 200;
    EXPECT_TRUE(rs.Update());
    EXPECT_EQ(Scalar(check), "3000000000 200 b");
    EXPECT_STREQ(static_cast<const char*>(rs.Field("v")), "3000000000");

    rs.Edit();
    rs.Field("v") = -1;
    EXPECT_DB_STATE(rs.Update(), "22003");
    rs.CancelUpdate();
    EXPECT_EQ(Scalar(check), "3000000000 200 b");
}

// An integer column refuses what it cannot take before anything is
// written; the row and the field keep their values.
TEST_P(IntegerWidth, ValueAColumnCannotTakeIsNotWritten)
{
    struct Refused {
        const char* column;
        bool bByte;  // the TINYINT column, which PostgreSQL lacks
        std::function<void(CQueryVar&)> give;
    };
    const Refused refused[] = {
        {"b", true, [](CQueryVar& v) { v = 300; }},
        {"b", true, [](CQueryVar& v) { v = -129; }},
        {"b", true, [](CQueryVar& v) { v = "256"; }},
        {"s", false, [](CQueryVar& v) { v = "32768"; }},
        {"v", false, [](CQueryVar& v) { v = "12abc"; }},
        {"v", false, [](CQueryVar& v) { v = ""; }},
        {"v", false, [](CQueryVar& v) { v = "9223372036854775808"; }},
        {"v", false, [](CQueryVar& v) { v = " 1"; }},
        {"v", false, [](CQueryVar& v) { v = 1e10; }},
    };
    const std::string t = Table("refusedint");
    const bool bByte = !IsPg();
    Exec("CREATE TABLE " + t + " (k INTEGER PRIMARY KEY, v INTEGER, s SMALLINT" +
         (bByte ? ", b TINYINT" : "") + ")");
    Exec("INSERT INTO " + t + " VALUES (1, 7, 8" + (bByte ? ", 9" : "") + ")");
    const std::string columns = std::string("k, v, s") + (bByte ? ", b" : "");
    const std::string before = bByte ? "7 8 9" : "7 8";
    const std::string check =
        "SELECT " + Spaced(bByte ? std::vector<std::string>{"v", "s", "b"} : std::vector<std::string>{"v", "s"}) +
        " FROM " + t;
    CRowvane rs(&m_db);
    rs.Open(CRecordset::snapshot, ("SELECT " + columns + " FROM " + t).c_str(), CRecordset::none);
    for (const Refused& r : refused) {
        if (r.bByte && !bByte)
            continue;
        SCOPED_TRACE(r.column);
        rs.Edit();
        r.give(rs.Field(r.column));
        EXPECT_THROW(rs.Update(), CQueryVar::eException);
        rs.CancelUpdate();
        EXPECT_EQ(Scalar(check), before);
        EXPECT_STREQ(static_cast<const char*>(rs.Field(r.column)), r.column[0] == 'v' ? "7" : r.column[0] == 's' ? "8" : "9");
    }
    if (!bByte)
        return;
    // MariaDB's TINYINT is signed: its server refuses 255 itself.
    const char* top = IsMaria() ? "127" : "255";
    if (IsMaria()) {
        rs.Edit();
        rs.Field("b") = 255;
        EXPECT_DB_STATE(rs.Update(), "22003");
        rs.CancelUpdate();
        EXPECT_EQ(Scalar(check), before);
    }
    rs.Edit();
    rs.Field("b") = std::stoi(top);
    rs.Update();
    EXPECT_EQ(Scalar("SELECT b FROM " + t), top);
}

DBTEST_ENGINES(IntegerWidth);

}  // namespace
