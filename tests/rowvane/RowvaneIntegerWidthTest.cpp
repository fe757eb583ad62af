// Integer columns (BIGINT among them) are read whole, whatever width the
// driver reports, one row per fetch and in blocks: a value comes back as
// the column's type when it fits, else as a long, else as its exact text (a
// read as long then throws), and an edit writes it back exactly or refuses
// it before anything is written.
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
    // SQL for the server's own text of an integer column, sized so that a
    // block takes it.
    std::string TextOf(const std::string& column) const
    {
        return "CAST(" + column + (IsMaria() ? " AS CHAR(30))" : " AS VARCHAR(30))");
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
        {"BIGINT", On::All,
         {{"10000000000", DBVT_STRING}, {"9223372036854775807", DBVT_STRING}, {"1", DBVT_LONG},
          {"-9223372036854775808", DBVT_STRING}, {"2147483647", DBVT_LONG}, {"2147483648", DBVT_STRING},
          {"-2147483648", DBVT_LONG}, {"-2147483649", DBVT_STRING}, {"0", DBVT_LONG}}},
        {"TINYINT", On::MariaDB, {{"-128", DBVT_SHORT}, {"127", DBVT_SHORT}, {"-1", DBVT_SHORT}}},
        {"TINYINT UNSIGNED", On::MariaDB, {{"255", DBVT_SHORT}, {"0", DBVT_SHORT}}},
        {"SMALLINT UNSIGNED", On::MariaDB, {{"65535", DBVT_LONG}, {"7", DBVT_SHORT}}},
        {"MEDIUMINT UNSIGNED", On::MariaDB, {{"16777215", DBVT_LONG}}},
        {"INT UNSIGNED", On::MariaDB,
         {{"4294967295", DBVT_STRING}, {"2147483648", DBVT_STRING}, {"5", DBVT_LONG}, {"2147483647", DBVT_LONG}}},
        {"BIGINT UNSIGNED", On::MariaDB,
         {{"18446744073709551615", DBVT_STRING}, {"3", DBVT_LONG}, {"9223372036854775808", DBVT_STRING},
          {"18446744071562067968", DBVT_STRING}, {"9223372036854775807", DBVT_STRING}, {"2147483647", DBVT_LONG},
          {"4294967295", DBVT_STRING}, {"0", DBVT_LONG}}},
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

        // One row per fetch, and blocks of three rows that a value of
        // another storage and the NULL cross.
        for (UINT nBlockRows : {0u, 3u}) {
            SCOPED_TRACE(nBlockRows ? "blocks" : "one row per fetch");
            CRowvane rs(&m_db);
            rs.SetBlockRows(nBlockRows);
            rs.Open(CRecordset::forwardOnly, ("SELECT v, " + TextOf("v") + " FROM " + t + " ORDER BY k").c_str(),
                    CRecordset::readOnly);
            // SQLite reads a result with a text column one row per call.
            EXPECT_EQ(rs.IsBlockFetch(), nBlockRows != 0 && (IsPg() || IsMaria()));
            for (const Stored& s : c.values) {
                SCOPED_TRACE(s.literal);
                ASSERT_FALSE(rs.IsEOF());
                CQueryVar& v = rs.Field(0);
                EXPECT_EQ(v.m_dwType, s.dwType);
                EXPECT_STREQ(static_cast<const char*>(v), s.literal);
                EXPECT_STREQ(static_cast<const char*>(rs.Field(1)), s.literal) << "as the database holds it";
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
}

// Integer expressions: PostgreSQL and MariaDB give COUNT(*), PostgreSQL
// SUM over INTEGER and MariaDB's integer arithmetic as BIGINT; each reads
// as a long, and as its exact text past 32 bits.
TEST_P(IntegerWidth, IntegerExpressionsReadAsLongsOrTheirExactText)
{
    const std::string t = Table("expr");
    Exec("CREATE TABLE " + t + " (k INTEGER PRIMARY KEY, v INTEGER)");
    for (int k = 1; k <= 5; ++k)
        Exec("INSERT INTO " + t + " VALUES (" + std::to_string(k) + ", 2147483647)");
    const std::string sum = IsMaria() ? "MAX(v) + MAX(v)" : "SUM(v)";
    for (UINT nBlockRows : {0u, 3u}) {
        SCOPED_TRACE(nBlockRows ? "blocks" : "one row per fetch");
        CRowvane rs(&m_db);
        rs.SetBlockRows(nBlockRows);
        rs.Open(CRecordset::forwardOnly,
                ("SELECT COUNT(*), " + sum + ", MIN(k) - 1 FROM " + t).c_str(), CRecordset::readOnly);
        EXPECT_EQ(rs.IsBlockFetch(), nBlockRows != 0);
        const long n = rs.Field(0);
        EXPECT_EQ(n, 5);
        EXPECT_EQ(rs.Field(0).m_dwType, static_cast<DWORD>(DBVT_LONG));
        EXPECT_EQ(static_cast<long>(rs.Field(2)), 0);
        EXPECT_EQ(rs.Column(2).Type(), static_cast<DWORD>(DBVT_LONG));
        CQueryVar& wide = rs.Field(1);
        EXPECT_STREQ(static_cast<const char*>(wide), IsMaria() ? "4294967294" : "10737418235");
        EXPECT_EQ(wide.m_dwType, static_cast<DWORD>(DBVT_STRING));
        EXPECT_THROW(static_cast<void>(static_cast<long>(wide)), CQueryVar::eException);
    }
}

// A value read from a BIGINT column, a long or its text, finds its row
// again as a bare parameter.
TEST_P(IntegerWidth, BigintValuesFindTheirRowsAsParameters)
{
    const std::string t = Table("bigparam");
    const std::string unsignedColumn = IsMaria() ? ", u BIGINT UNSIGNED" : "";
    Exec("CREATE TABLE " + t + " (k INTEGER PRIMARY KEY, g BIGINT" + unsignedColumn + ")");
    struct Row {
        const char* g;
        const char* u;  // MariaDB's unsigned column
    };
    const Row rows[] = {{"5", "5"},
                        {"-9223372036854775808", "18446744073709551615"},
                        {"10000000000", "10000000000"},
                        {"-7", "9223372036854775808"}};
    int k = 0;
    for (const Row& row : rows) {
        Exec("INSERT INTO " + t + " VALUES (" + std::to_string(++k) + ", " + row.g +
             (IsMaria() ? std::string(", ") + row.u : "") + ")");
    }
    const std::vector<std::string> columns = IsMaria() ? std::vector<std::string>{"g", "u"}
                                                       : std::vector<std::string>{"g"};
    for (const std::string& column : columns) {
        CRowvane rs(&m_db);
        rs.Open(CRecordset::snapshot, ("SELECT k, " + column + " FROM " + t + " ORDER BY k").c_str(),
                CRecordset::readOnly);
        for (; !rs.IsEOF(); rs.MoveNext()) {
            SCOPED_TRACE(column + " " + static_cast<const char*>(rs.Field(1)));
            CRowvane find(&m_db);
            find.Param(0) = rs.Field(1);
            find.Open(CRecordset::forwardOnly, ("SELECT k FROM " + t + " WHERE " + column + " = ?").c_str(),
                      CRecordset::readOnly);
            ASSERT_FALSE(find.IsEOF());
            EXPECT_EQ(static_cast<long>(find.Field(0)), static_cast<long>(rs.Field(0)));
        }
    }
}

// A row holding a value past 32 bits is edited and found again by its
// values (no key), and a value given as the exact text of an integer, or
// as a number, is written whole; the INTEGER of PostgreSQL and MariaDB
// refuses one past 32 bits itself.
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
    rs.Field("g") = -6;
    EXPECT_TRUE(rs.Update());
    EXPECT_EQ(Scalar("SELECT " + Spaced({"v", "g"}) + " FROM " + t), "5 -6");
    for (const char* column : {"v", "g"})
        EXPECT_EQ(rs.Field(column).m_dwType, static_cast<DWORD>(DBVT_LONG)) << column;
    EXPECT_EQ(static_cast<long>(rs.Field("v")), 5);
    EXPECT_EQ(static_cast<long>(rs.Field("g")), -6);

    rs.Edit();
    rs.Field("g") = "-9223372036854775808";
    EXPECT_TRUE(rs.Update());
    EXPECT_EQ(Scalar("SELECT g FROM " + t), "-9223372036854775808");
    rs.Edit();
    rs.Field("w") = "c";
    EXPECT_TRUE(rs.Update()) << "found again by its BIGINT's value";

    rs.AddNew();
    rs.Field("v") = big.c_str();
    rs.Field("g") = "-10000000000";
    rs.Field("w") = "new";
    EXPECT_TRUE(rs.Update());
    EXPECT_EQ(Scalar("SELECT " + Spaced({"v", "g"}) + " FROM " + t + " WHERE w = 'new'"), big + " -10000000000");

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
// value is refused, by the server or (for a BIGINT, which it would reach
// as the unsigned value of its bits) before anything is written, with the
// row left as it was.
TEST_P(IntegerWidth, UnsignedColumnsRoundTripThroughTheDatabase)
{
    if (!IsMaria())
        GTEST_SKIP() << "only MariaDB has unsigned integer columns";
    const std::string t = Table("unsignededit");
    Exec("CREATE TABLE " + t + " (v INT UNSIGNED, b TINYINT UNSIGNED, u BIGINT UNSIGNED, w VARCHAR(10))");
    Exec("INSERT INTO " + t + " VALUES (4294967295, 255, 18446744073709551615, 'a')");
    const std::string check = "SELECT " + Spaced({"v", "b", "w"}) + " FROM " + t;
    const std::string checkU = "SELECT u FROM " + t;
    CRowvane rs(&m_db);
    rs.Open(CRecordset::snapshot, ("SELECT v, b, u, w FROM " + t).c_str(), CRecordset::none);

    rs.Edit();
    rs.Field("w") = "b";
    EXPECT_TRUE(rs.Update());
    EXPECT_EQ(Scalar(check), "4294967295 255 b");

    // Each write is found again by the value before it (no key).
    const struct {
        std::function<void(CQueryVar&)> give;
        const char* stored;
        DWORD dwType;
    } written[] = {
        {[](CQueryVar& u) { u = "9223372036854775808"; }, "9223372036854775808", DBVT_STRING},
        {[](CQueryVar& u) { u = 7; }, "7", DBVT_LONG},
        {[](CQueryVar& u) { u = "18446744071562067968"; }, "18446744071562067968", DBVT_STRING},
        {[](CQueryVar& u) { u = "4294967296"; }, "4294967296", DBVT_STRING},
    };
    for (const auto& w : written) {
        SCOPED_TRACE(w.stored);
        rs.Edit();
        w.give(rs.Field("u"));
        EXPECT_TRUE(rs.Update());
        EXPECT_EQ(Scalar(checkU), w.stored);
        EXPECT_EQ(rs.Field("u").m_dwType, w.dwType);
        EXPECT_STREQ(static_cast<const char*>(rs.Field("u")), w.stored);
    }
    const std::function<void(CQueryVar&)> refused[] = {
        [](CQueryVar& u) { u = -1; },
        [](CQueryVar& u) { u = "-1"; },
        [](CQueryVar& u) { u = "18446744073709551616"; },
    };
    for (const auto& give : refused) {
        rs.Edit();
        give(rs.Field("u"));
        EXPECT_THROW(rs.Update(), CQueryVar::eException);
        rs.CancelUpdate();
        EXPECT_EQ(Scalar(checkU), "4294967296");
        EXPECT_STREQ(static_cast<const char*>(rs.Field("u")), "4294967296");
    }

    rs.AddNew();
    rs.Field("u") = "18446744073709551615";
    rs.Field("w") = "new";
    EXPECT_TRUE(rs.Update());
    EXPECT_EQ(Scalar("SELECT u FROM " + t + " WHERE w = 'new'"), "18446744073709551615");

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
