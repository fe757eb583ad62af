// Plain ODBC, no library code: what PostgreSQL's driver (odbc-postgresql
// 13.02) gives for dates and times its own parse cannot hold, in each C
// type, with SQL_SUCCESS every time.
//
// As SQL_C_TIMESTAMP a year past 9999 and a date of infinity read as the
// day of the statement; a timestamp of infinity as 9999-12-31 23:59:59.
// As SQL_C_CHAR the driver writes the text of its own parse, not the
// server's: a month or day of 00 where it failed, the era of a date gone,
// no UTC offset on a timestamptz. As SQL_C_DOUBLE it reads the server's
// text with atof, which tells "infinity" and "-infinity" from the rest.
// This is why the library reads date columns as text, reads a doubtful
// one again as a double, and cannot tell a DATE before year 1 (BC) from
// the same day AD.
#include <sql.h>
#include <sqlext.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "probes/PlainOdbc.h"
#include "support/Databases.h"

namespace {

class PgDateProbe : public testing::Test {
protected:
    void SetUp() override
    {
        if (testdb::PgConnect().empty())
            GTEST_SKIP() << "ROWVANE_TEST_PG not set";
        m_odbc.reset(new Odbc(testdb::PgConnect() + ";ConnSettings=SET TimeZone = 'UTC'"));
        ASSERT_TRUE(m_odbc->Connected());
    }

    // The one value of sql read as nCType into buffer: the return code of SQLGetData.
    SQLRETURN Read(const std::string& sql, SQLSMALLINT nCType, void* buffer, SQLLEN cb)
    {
        Statement statement(*m_odbc);
        const SQLHSTMT stmt = statement.m_stmt;
        SQLRETURN rc = statement.Exec(sql);
        if (SQL_SUCCEEDED(rc))
            rc = SQLFetch(stmt);
        SQLLEN ind = 0;
        if (SQL_SUCCEEDED(rc))
            rc = SQLGetData(stmt, 1, nCType, buffer, cb, &ind);
        return rc;
    }
    std::string Text(const std::string& sql)
    {
        char text[64] = "";
        EXPECT_EQ(Read(sql, SQL_C_CHAR, text, sizeof text), SQL_SUCCESS) << sql;
        return text;
    }
    double Double(const std::string& sql)
    {
        double d = 0;
        EXPECT_EQ(Read(sql, SQL_C_DOUBLE, &d, sizeof d), SQL_SUCCESS) << sql;
        return d;
    }
    std::string Timestamp(const std::string& sql)
    {
        TIMESTAMP_STRUCT ts = {};
        EXPECT_EQ(Read(sql, SQL_C_TIMESTAMP, &ts, sizeof ts), SQL_SUCCESS) << sql;
        char text[48];
        std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u", ts.year, ts.month, ts.day, ts.hour, ts.minute,
                      ts.second);
        return text;
    }

    std::unique_ptr<Odbc> m_odbc;
};

std::string Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local;
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

TEST_F(PgDateProbe, ValuesPastTheDriversParseComeBackAsOtherValues)
{
    EXPECT_EQ(Timestamp("SELECT '294276-12-31'::timestamp"), Today() + " 00:00:00");
    EXPECT_EQ(Timestamp("SELECT 'infinity'::date"), Today() + " 00:00:00");
    EXPECT_EQ(Timestamp("SELECT 'infinity'::timestamp"), "9999-12-31 23:59:59");

    EXPECT_EQ(Text("SELECT '294276-12-31'::timestamp"), "0000-00-00 00:00:00");
    EXPECT_EQ(Text("SELECT '10000-01-01'::date"), "1000-00-00");
    EXPECT_EQ(Text("SELECT 'infinity'::date"), "0000-00-00");
    EXPECT_EQ(Text("SELECT '-infinity'::date"), "0000-00-00");
    EXPECT_EQ(Text("SELECT 'infinity'::timestamp"), "9999-12-31 23:59:59");
    EXPECT_EQ(Text("SELECT '-infinity'::timestamp"), "9999-01-01 00:00:00 BC");
    EXPECT_EQ(Text("SELECT '4713-01-01 BC'::timestamp"), "4713-01-01 00:00:00 BC");
    EXPECT_EQ(Text("SELECT '2024-03-10 12:34:56.789+05:30'::timestamptz"), "2024-03-10 07:04:56.789");
}

TEST_F(PgDateProbe, ADoubleTellsTheInfinitiesFromOtherValues)
{
    EXPECT_EQ(Double("SELECT 'infinity'::date"), HUGE_VAL);
    EXPECT_EQ(Double("SELECT '-infinity'::date"), -HUGE_VAL);
    EXPECT_EQ(Double("SELECT 'infinity'::timestamp"), HUGE_VAL);
    EXPECT_EQ(Double("SELECT '-infinity'::timestamp"), -HUGE_VAL);
    EXPECT_EQ(Double("SELECT '9999-12-31 23:59:59'::timestamp"), 9999);
    EXPECT_EQ(Double("SELECT '294276-12-31'::timestamp"), 294276);
    EXPECT_EQ(Double("SELECT '10000-01-01'::date"), 10000);
}

// The era of a date is lost in every C type: nothing tells 4713 BC from AD 4713.
TEST_F(PgDateProbe, DateBeforeYearOneReadsAsTheSameDayAD)
{
    const std::string bc = "SELECT '4713-01-01 BC'::date", ad = "SELECT '4713-01-01'::date";
    EXPECT_EQ(Text(bc), "4713-01-01");
    EXPECT_EQ(Text(bc), Text(ad));
    EXPECT_EQ(Timestamp(bc), Timestamp(ad));
    EXPECT_EQ(Double(bc), Double(ad));
}

}  // namespace
