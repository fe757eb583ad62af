// Plain ODBC, no library code: what the drivers give for numbers at the
// edges of their types.
//
// SQLite's driver (libsqliteodbc 0.9998) gives a double to 15 significant
// digits, whichever way it is read: SQL_C_DOUBLE (bound or through
// SQLGetData), SQL_C_CHAR, SQL_C_WCHAR or SQL_C_BINARY (its text), with or
// without StepAPI, BigInt or JDConv (its README lists no option for
// numbers; SQL_C_NUMERIC it refuses). SQLite itself holds the exact value.
// This is why the library and the tool can give a SQLite double only to 15
// significant digits, as the sqlite3 shell prints it.
//
// MariaDB's driver (Connector/ODBC 3.1.15) describes an unsigned BIGINT
// column as unsigned and writes its values past INT64_MAX wrapped into
// SQL_C_SBIGINT (18446744073709551615 as -1) with SQL_SUCCESS; SQL_C_UBIGINT
// gives them whole. This is why such a column is read as unsigned.
//
// SQLite's driver reads an integer column holding no integer as its README
// documents ("'10blurk' is ten, 'blurk' is NULL"): through SQL_C_SBIGINT a
// text without digits comes back NULL, a text or real is cut at its first
// non-digit, with SQL_SUCCESS; SQL_C_CHAR gives the stored value.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include "probes/PlainOdbc.h"
#include "support/Databases.h"

namespace {

// A statement executed on a connection, its rows fetched one at a time.
class Query {
public:
    Query(Odbc& connection, const std::string& sql)
    {
        SQLAllocHandle(SQL_HANDLE_STMT, connection.m_dbc, &m_stmt);
        m_rc = SQLExecDirect(m_stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
    }
    ~Query() { SQLFreeHandle(SQL_HANDLE_STMT, m_stmt); }
    bool Executed() const { return SQL_SUCCEEDED(m_rc); }
    bool Fetch() { return SQL_SUCCEEDED(SQLFetch(m_stmt)); }
    // Column 1 of the current row as nCType into buffer; its indicator, or
    // SQL_ERROR - 1000 when the call fails; warnings fail too.
    SQLLEN Get(SQLSMALLINT nCType, void* buffer, SQLLEN cb)
    {
        SQLLEN ind = 0;
        return SQLGetData(m_stmt, 1, nCType, buffer, cb, &ind) == SQL_SUCCESS ? ind : SQL_ERROR - 1000;
    }
    // Column 1 of the current row as text; "<NULL>" for NULL.
    std::string Text()
    {
        char text[128] = "";
        const SQLLEN ind = Get(SQL_C_CHAR, text, sizeof text);
        if (ind == SQL_NULL_DATA)
            return "<NULL>";
        if (ind < 0 || ind >= static_cast<SQLLEN>(sizeof text))
            return "<error>";
        return std::string(text, static_cast<size_t>(ind));
    }
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;

private:
    SQLRETURN m_rc = SQL_ERROR;
};

const char kStored[] = "278853.5969157675";  // the shortest text of the stored double
const char kFifteen[] = "278853.596915768";  // that double to 15 significant digits

TEST(SqliteDoubleProbe, EveryWayThroughTheDriverGivesFifteenSignificantDigits)
{
    testdb::TempSqlite file;
    const double stored = std::strtod(kStored, nullptr);
    const double fifteen = std::strtod(kFifteen, nullptr);
    ASSERT_NE(stored, fifteen);
    for (const char* options : {"", "StepAPI=1;", "BigInt=1;", "JDConv=1;"}) {
        SCOPED_TRACE(options);
        Odbc sqlite(file.Connect(options));
        ASSERT_TRUE(sqlite.Connected());
        sqlite.Exec("CREATE TABLE IF NOT EXISTS d (v DOUBLE)");
        sqlite.Exec("DELETE FROM d");
        ASSERT_TRUE(SQL_SUCCEEDED(sqlite.Exec(std::string("INSERT INTO d VALUES (") + kStored + ")")));
        EXPECT_EQ(sqlite.Scalar(std::string("SELECT v = ") + kStored + " FROM d"), "1") << "SQLite holds it whole";
        EXPECT_EQ(sqlite.Scalar("SELECT printf('%!.17g', v) FROM d"), "278853.59691576753");

        // Each way on a statement of its own: a column once read is not read again.
        const auto read = [&](SQLSMALLINT nCType, void* buffer, SQLLEN cb) {
            Query got(sqlite, "SELECT v FROM d");
            return got.Executed() && got.Fetch() ? got.Get(nCType, buffer, cb) : SQL_ERROR - 1000;
        };
        double d = 0;
        EXPECT_EQ(read(SQL_C_DOUBLE, &d, sizeof d), static_cast<SQLLEN>(sizeof d));
        EXPECT_EQ(d, fifteen);
        char text[64] = {};
        EXPECT_EQ(read(SQL_C_CHAR, text, sizeof text), static_cast<SQLLEN>(std::strlen(kFifteen)));
        EXPECT_STREQ(text, kFifteen);
        unsigned char wide[64] = {};
        ASSERT_EQ(read(SQL_C_WCHAR, wide, sizeof wide), static_cast<SQLLEN>(2 * std::strlen(kFifteen)));
        for (size_t i = 0; i < std::strlen(kFifteen); ++i)
            EXPECT_EQ(wide[2 * i], static_cast<unsigned char>(kFifteen[i]));
        char bytes[64] = {};
        EXPECT_EQ(read(SQL_C_BINARY, bytes, sizeof bytes), static_cast<SQLLEN>(std::strlen(kFifteen)));
        EXPECT_STREQ(bytes, kFifteen);

        Query bound(sqlite, "SELECT v FROM d");
        double cell = 0;
        SQLLEN ind = 0;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLBindCol(bound.m_stmt, 1, SQL_C_DOUBLE, &cell, sizeof cell, &ind)));
        ASSERT_TRUE(bound.Executed() && bound.Fetch());
        EXPECT_EQ(cell, fifteen);
    }
}

TEST(MariaDbBigintProbe, UnsignedValuesPastInt64WrapAsSignedAndComeWholeAsUnsigned)
{
    REQUIRE_MARIADB();
    Odbc maria(testdb::MariaConnect());
    ASSERT_TRUE(maria.Connected());
    maria.Exec("DROP TABLE IF EXISTS rv_probe_ubigint");
    ASSERT_TRUE(SQL_SUCCEEDED(maria.Exec("CREATE TABLE rv_probe_ubigint (v BIGINT UNSIGNED)")));
    ASSERT_TRUE(SQL_SUCCEEDED(maria.Exec("INSERT INTO rv_probe_ubigint VALUES (18446744073709551615)")));

    Query asSigned(maria, "SELECT v FROM rv_probe_ubigint");
    ASSERT_TRUE(asSigned.Executed());
    SQLLEN nUnsigned = SQL_FALSE;
    ASSERT_TRUE(
        SQL_SUCCEEDED(SQLColAttribute(asSigned.m_stmt, 1, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &nUnsigned)));
    EXPECT_EQ(nUnsigned, SQL_TRUE);
    ASSERT_TRUE(asSigned.Fetch());
    int64_t n = 0;
    EXPECT_EQ(asSigned.Get(SQL_C_SBIGINT, &n, sizeof n), static_cast<SQLLEN>(sizeof n)) << "no error, no warning";
    EXPECT_EQ(n, -1);

    Query asUnsigned(maria, "SELECT v FROM rv_probe_ubigint");
    ASSERT_TRUE(asUnsigned.Executed() && asUnsigned.Fetch());
    uint64_t u = 0;
    EXPECT_EQ(asUnsigned.Get(SQL_C_UBIGINT, &u, sizeof u), static_cast<SQLLEN>(sizeof u));
    EXPECT_EQ(u, UINT64_MAX);
    maria.Exec("DROP TABLE rv_probe_ubigint");
}

TEST(SqliteIntegerProbe, ColumnHoldingNoIntegerReadsCutOrNullAsSigned64Bits)
{
    testdb::TempSqlite file;
    Odbc sqlite(file.Connect());
    ASSERT_TRUE(sqlite.Connected());
    ASSERT_TRUE(SQL_SUCCEEDED(sqlite.Exec("CREATE TABLE i (k INTEGER PRIMARY KEY, v BIGINT)")));
    struct Held {
        const char* literal;
        const char* text;  // what SQL_C_CHAR gives
        SQLLEN ind;        // what SQL_C_SBIGINT gives: its indicator
        int64_t n;         // and its value
    };
    const Held held[] = {
        {"'abc'", "abc", SQL_NULL_DATA, 0},
        {"''", "", SQL_NULL_DATA, 0},
        {"'12abc'", "12abc", sizeof(int64_t), 12},
        {"1.5", "1.5", sizeof(int64_t), 1},
    };
    int k = 0;
    for (const Held& h : held)
        ASSERT_TRUE(SQL_SUCCEEDED(sqlite.Exec("INSERT INTO i VALUES (" + std::to_string(++k) + ", " + h.literal + ")")));
    Query asText(sqlite, "SELECT v FROM i ORDER BY k");
    Query asNumber(sqlite, "SELECT v FROM i ORDER BY k");
    for (const Held& h : held) {
        SCOPED_TRACE(h.literal);
        ASSERT_TRUE(asText.Fetch() && asNumber.Fetch());
        EXPECT_EQ(asText.Text(), h.text);
        int64_t n = 0;
        EXPECT_EQ(asNumber.Get(SQL_C_SBIGINT, &n, sizeof n), h.ind) << "with SQL_SUCCESS";
        if (h.ind != SQL_NULL_DATA) {
            EXPECT_EQ(n, h.n);
        }
    }
}

}  // namespace
