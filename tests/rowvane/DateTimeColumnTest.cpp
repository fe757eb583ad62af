// Date and time columns read back as the database holds them, on every
// engine, one row per fetch and in blocks: a value that a date holds, its
// text exactly that of the date, is a date; any other is its exact text,
// as the engine's own client prints it. A value the driver cannot give
// throws at its row; an edit of a row holding such texts keeps them.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <platform/DateTime.h>
#include <platform/TimestampText.h>
#include <rowvane/Rowvane.h>

#include "support/DbEngine.h"
#include "support/Text.h"

using Rowvane::CQueryVar;
using Rowvane::CRowvane;

namespace {

using testdb::Quote;

// The Key=Value pairs of a connection string.
std::map<std::string, std::string> Pairs(const std::string& conn)
{
    std::map<std::string, std::string> pairs;
    size_t at = 0;
    while (at < conn.size()) {
        const size_t end = std::min(conn.find(';', at), conn.size());
        const std::string pair = conn.substr(at, end - at);
        const size_t eq = pair.find('=');
        if (eq != std::string::npos)
            pairs[pair.substr(0, eq)] = pair.substr(eq + 1);
        at = end + 1;
    }
    return pairs;
}

// A value as text: a string as it is, a date as the text of its column's type.
std::string Text(CQueryVar& v, SWORD nSQLType)
{
    if (v.m_dwType == DBVT_DATE) {
        char text[AFX_TIMESTAMP_TEXT_ROOM];
        AfxFormatTimestamp(*v.m_pdate, nSQLType, text);
        return text;
    }
    return v.IsNull() ? "<NULL>" : static_cast<const char*>(v);
}

// One stored value: as inserted, its type once read, its text once read,
// and as the engine's client prints it (NULL: the text read).
struct Stored {
    const char* literal;
    DWORD dwType;
    const char* text;
    const char* client;
};

// A column type and the values it is given, read back in this order, so
// that dates and texts follow each other across block ends.
struct ColumnCase {
    const char* sqlType;
    std::vector<Stored> values;
};

class DateTimeColumn : public dbtest::DbEngineTest {
protected:
    void SetUp() override
    {
        DbEngineTest::SetUp();
        // Zero dates, which MariaDB's strict modes may refuse to store.
        if (!IsSkipped() && IsMaria())
            Exec("SET SESSION sql_mode = 'STRICT_TRANS_TABLES'");
    }

    std::vector<ColumnCase> Cases() const
    {
        switch (GetParam()) {
        case dbtest::Engine::Postgres:
            return {
                {"DATE",
                 {{"'infinity'", DBVT_STRING, "infinity", nullptr},
                  {"'-infinity'", DBVT_STRING, "-infinity", nullptr},
                  {"'2024-02-29'", DBVT_DATE, "2024-02-29", nullptr},
                  {"'0001-01-01'", DBVT_DATE, "0001-01-01", nullptr}}},
                {"TIMESTAMP",
                 {{"'infinity'", DBVT_STRING, "infinity", nullptr},
                  {"'2024-01-02 03:04:05.123456'", DBVT_DATE, "2024-01-02 03:04:05.123456", nullptr},
                  {"'-infinity'", DBVT_STRING, "-infinity", nullptr},
                  {"'9999-12-31 23:59:59'", DBVT_DATE, "9999-12-31 23:59:59", nullptr},
                  {"'4713-01-01 00:00:00 BC'", DBVT_STRING, "4713-01-01 00:00:00 BC", nullptr},
                  {"'1999-12-31 23:59:59.5'", DBVT_DATE, "1999-12-31 23:59:59.5", nullptr}}},
                {"TIME",
                 {{"'24:00:00'", DBVT_STRING, "24:00:00", nullptr},
                  {"'12:34:56.123456'", DBVT_DATE, "12:34:56.123456", nullptr}}},
            };
        case dbtest::Engine::MariaDB:
            return {
                {"TIME",
                 {{"'838:59:59'", DBVT_STRING, "838:59:59", nullptr},
                  {"'12:34:56'", DBVT_DATE, "12:34:56", nullptr},
                  {"'-01:30:00'", DBVT_STRING, "-01:30:00", nullptr},
                  {"'100:00:00'", DBVT_STRING, "100:00:00", nullptr},
                  {"'-838:59:59'", DBVT_STRING, "-838:59:59", nullptr},
                  {"'00:00:00'", DBVT_DATE, "00:00:00", nullptr}}},
                {"TIME(3)", {{"'12:34:56.5'", DBVT_DATE, "12:34:56.5", "12:34:56.500"}}},
                {"DATE",
                 {{"'0000-00-00'", DBVT_STRING, "0000-00-00", nullptr},
                  {"'2024-02-29'", DBVT_DATE, "2024-02-29", nullptr},
                  {"'2024-00-00'", DBVT_STRING, "2024-00-00", nullptr}}},
                {"DATETIME",
                 {{"'0000-00-00 00:00:00'", DBVT_STRING, "0000-00-00 00:00:00", nullptr},
                  {"'2024-01-02 03:04:05'", DBVT_DATE, "2024-01-02 03:04:05", nullptr},
                  {"'2024-01-00 10:00:00'", DBVT_STRING, "2024-01-00 10:00:00", nullptr}}},
            };
        default:
            return {
                {"TIMESTAMP",
                 {{"'yesterday'", DBVT_STRING, "yesterday", nullptr},
                  {"'2026-01-02 03:04:05'", DBVT_DATE, "2026-01-02 03:04:05", nullptr},
                  {"1700000000", DBVT_STRING, "1700000000", nullptr},
                  {"'2026-02-30 10:00:00'", DBVT_STRING, "2026-02-30 10:00:00", nullptr},
                  {"'2026-01-02 03:04:05+02:00'", DBVT_STRING, "2026-01-02 03:04:05+02:00", nullptr},
                  {"'2026-01-02 03:04:05.120'", DBVT_DATE, "2026-01-02 03:04:05.12", "2026-01-02 03:04:05.120"},
                  {"'2026-01-02T03:04:05'", DBVT_STRING, "2026-01-02T03:04:05", nullptr},
                  {"'2026-01-02'", DBVT_DATE, "2026-01-02 00:00:00", "2026-01-02"},
                  {"2460000.5", DBVT_STRING, "2460000.5", nullptr},
                  {"''", DBVT_STRING, "", nullptr}}},
                {"DATE",
                 {{"'2026-01-02'", DBVT_DATE, "2026-01-02", nullptr},
                  {"'2026-01-02 03:04:05'", DBVT_STRING, "2026-01-02 03:04:05", nullptr},
                  {"'2026-01-02 00:00:00.000'", DBVT_DATE, "2026-01-02", "2026-01-02 00:00:00.000"},
                  {"'yesterday'", DBVT_STRING, "yesterday", nullptr},
                  {"'10000-01-01'", DBVT_STRING, "10000-01-01", nullptr}}},
                {"TIME",
                 {{"'12:34:56'", DBVT_DATE, "12:34:56", nullptr},
                  {"'25:00:00'", DBVT_STRING, "25:00:00", nullptr},
                  {"'03:04:05.5'", DBVT_DATE, "03:04:05.5", nullptr},
                  {"'12:34'", DBVT_STRING, "12:34", nullptr},
                  {"'-01:00:00'", DBVT_STRING, "-01:00:00", nullptr}}},
            };
        }
    }

    // The first field of the first row of sql as the engine's own client
    // prints it, read without ODBC. The password goes to the client through
    // its environment, never on a command line.
    std::string ClientText(const std::string& sql, const std::string& zone = "")
    {
        const std::string file = m_sqlite.Path() + ".sql";
        std::ofstream(file) << (zone.empty() || !IsPg() ? "" : "SET TimeZone = '" + zone + "';\n") << sql << ";\n";
        std::string command;
        if (IsPg()) {
            std::map<std::string, std::string> conn = Pairs(testdb::PgConnect());
            setenv("PGPASSWORD", conn["Pwd"].c_str(), 1);
            command = "env -u PGTZ psql -X -q -A -t -h " +
                      Quote(conn["Server"]) + " -p " + Quote(conn["Port"]) + " -U " + Quote(conn["Uid"]) + " -d " +
                      Quote(conn["Database"]) + " -f " + Quote(file);
        } else if (IsMaria()) {
            std::map<std::string, std::string> conn = Pairs(testdb::MariaConnect());
            setenv("MYSQL_PWD", conn["Pwd"].c_str(), 1);
            command = "mariadb -B -N -h " + Quote(conn["Server"]) + " -P " +
                      Quote(conn["Port"]) + " -u " + Quote(conn["Uid"]) + " " + Quote(conn["Database"]) + " < " +
                      Quote(file);
        } else {
            command = "sqlite3 -batch " + Quote(m_sqlite.Path()) + " < " + Quote(file);
        }
        std::string out;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return "<no client>";
        char chunk[4096];
        for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
            out.append(chunk, n);
        pclose(pipe);
        return out.substr(0, out.find('\n'));
    }

    // A table of the values, keyed in order, with a NULL last.
    std::string Fill(const ColumnCase& c)
    {
        const std::string t = Table("dates");
        Exec("CREATE TABLE " + t + " (k INTEGER PRIMARY KEY, v " + c.sqlType + ")");
        int k = 0;
        for (const Stored& s : c.values)
            Exec("INSERT INTO " + t + " VALUES (" + std::to_string(++k) + ", " + s.literal + ")");
        Exec("INSERT INTO " + t + " VALUES (" + std::to_string(++k) + ", NULL)");
        return t;
    }
};

// The day a TIME value takes: the day of its open.
bool IsToday(const TIMESTAMP_STRUCT& ts)
{
    const COleDateTime now = COleDateTime::GetCurrentTime();
    return ts.year == now.GetYear() && ts.month == now.GetMonth() && ts.day == now.GetDay();
}

TEST_P(DateTimeColumn, ValuesReadAsTheDatabaseHoldsThem)
{
    for (const ColumnCase& c : Cases()) {
        SCOPED_TRACE(c.sqlType);
        const std::string t = Fill(c);
        for (UINT nBlockRows : {0u, 3u}) {
            SCOPED_TRACE(nBlockRows);
            CRowvane rs(&m_db);
            rs.SetBlockRows(nBlockRows);
            rs.Open(CRecordset::forwardOnly, ("SELECT v FROM " + t + " ORDER BY k").c_str(), CRecordset::readOnly);
            // SQLite keeps a text of any length in a date column: no block there.
            EXPECT_EQ(rs.IsBlockFetch(), nBlockRows != 0 && (IsPg() || IsMaria()));
            const SWORD nSQLType = rs.Column(0).SQLType();
            for (const Stored& s : c.values) {
                SCOPED_TRACE(s.literal);
                ASSERT_FALSE(rs.IsEOF());
                CQueryVar& v = rs.Field(0);
                EXPECT_EQ(v.m_dwType, s.dwType);
                EXPECT_EQ(rs.Column(0).Type(), s.dwType);
                EXPECT_EQ(Text(v, nSQLType), s.text);
                if (v.m_dwType == DBVT_DATE && (nSQLType == SQL_TIME || nSQLType == SQL_TYPE_TIME)) {
                    EXPECT_TRUE(IsToday(*v.m_pdate));
                }
                if (s.dwType == DBVT_STRING) {
                    EXPECT_THROW(static_cast<void>(static_cast<COleDateTime&>(v)), CQueryVar::eException);
                }
                rs.MoveNext();
            }
            ASSERT_FALSE(rs.IsEOF());
            EXPECT_TRUE(rs.Field(0).IsNull());
            rs.MoveNext();
            EXPECT_TRUE(rs.IsEOF());
        }
        int k = 0;
        for (const Stored& s : c.values)
            EXPECT_EQ(ClientText("SELECT v FROM " + t + " WHERE k = " + std::to_string(++k)),
                      s.client ? s.client : s.text)
                << s.literal;
    }
}

// PostgreSQL's driver cannot read a year past 9999: such a value throws at
// its own row, naming the column and the row, and the rows after it read.
TEST_P(DateTimeColumn, ValueTheDriverCannotGiveThrowsAtItsRow)
{
    if (!IsPg())
        GTEST_SKIP() << "the other drivers give every value";
    const std::string t = Table("lost");
    Exec("CREATE TABLE " + t + " (k INTEGER PRIMARY KEY, d DATE, ts TIMESTAMP)");
    Exec("INSERT INTO " + t + " VALUES (1, '2024-01-01', '2024-01-01 00:00:00'), (2, '10000-01-01', NULL), "
         "(3, 'infinity', '-infinity'), (4, NULL, '294276-12-31 00:00:00'), (5, '-infinity', 'infinity')");
    EXPECT_EQ(ClientText("SELECT d FROM " + t + " WHERE k = 2"), "10000-01-01");
    for (UINT nBlockRows : {0u, 2u}) {
        SCOPED_TRACE(nBlockRows);
        CRowvane rs(&m_db);
        rs.SetBlockRows(nBlockRows);
        rs.Open(CRecordset::forwardOnly, ("SELECT k, d, ts FROM " + t + " ORDER BY k").c_str(),
                CRecordset::readOnly);
        EXPECT_EQ(static_cast<long>(rs.Field(0)), 1);
        for (const char* lost : {"Column \"d\", row 2", "Column \"ts\", row 4"}) {
            SCOPED_TRACE(lost);
            std::string message;
            try {
                rs.MoveNext();
            } catch (CDBException* e) {
                message = static_cast<LPCTSTR>(e->m_strStateNativeOrigin) + std::string(" ") +
                          static_cast<LPCTSTR>(e->m_strError);
                e->Delete();
            }
            EXPECT_EQ(message.rfind("State:22008", 0), 0u) << message;
            EXPECT_NE(message.find(lost), std::string::npos) << message;
            EXPECT_TRUE(rs.Field(1).IsNull() && rs.Field(2).IsNull());
            rs.MoveNext();
            EXPECT_STREQ(static_cast<const char*>(rs.Field(1)), lost[8] == 'd' ? "infinity" : "-infinity");
        }
        EXPECT_STREQ(static_cast<const char*>(rs.Field(2)), "infinity");
        rs.MoveNext();
        EXPECT_TRUE(rs.IsEOF());
    }
}

// PostgreSQL's driver gives a timestamptz without its UTC offset: the
// session's time zone adds it where it has one offset at every time; where
// it has not, the value is the session's local time the driver gives.
TEST_P(DateTimeColumn, TimestampWithTimeZoneTakesTheSessionsOffset)
{
    if (!IsPg())
        GTEST_SKIP() << "only PostgreSQL has timestamptz";
    const std::string t = Table("zoned");
    Exec("CREATE TABLE " + t + " (k INTEGER PRIMARY KEY, v TIMESTAMPTZ)");
    Exec("INSERT INTO " + t + " VALUES (1, '2024-03-10 12:34:56.789+05:30'), (2, 'infinity'), "
         "(3, '4713-01-01 00:00:00+00 BC'), (4, '2024-07-01 00:00:00+00')");
    struct Zone {
        const char* name;
        std::vector<std::string> texts;  // empty: local times without an offset
    };
    const Zone zones[] = {
        {"UTC", {"2024-03-10 07:04:56.789+00", "infinity", "4713-01-01 00:00:00+00 BC", "2024-07-01 00:00:00+00"}},
        {"Etc/GMT-5",
         {"2024-03-10 12:04:56.789+05", "infinity", "4713-01-01 05:00:00+05 BC", "2024-07-01 05:00:00+05"}},
        {"Europe/Berlin", {}},
    };
    // Berlin's local times of rows 1 and 4, as the driver gives them.
    const char* const berlin[] = {"2024-03-10 08:04:56.789", "2024-07-01 02:00:00"};
    for (const Zone& zone : zones) {
        SCOPED_TRACE(zone.name);
        CDatabase db;
        db.OpenEx(Connect(std::string("ConnSettings=SET TimeZone = '") + zone.name + "'").c_str(),
                  CDatabase::noOdbcDialog);
        for (UINT nBlockRows : {0u, 3u}) {
            SCOPED_TRACE(nBlockRows);
            CRowvane rs(&db);
            rs.SetBlockRows(nBlockRows);
            rs.Open(CRecordset::forwardOnly, ("SELECT v FROM " + t + " ORDER BY k").c_str(), CRecordset::readOnly);
            if (zone.texts.empty()) {
                EXPECT_EQ(rs.Field(0).m_dwType, static_cast<DWORD>(DBVT_DATE));
                EXPECT_EQ(Text(rs.Field(0), SQL_TIMESTAMP), berlin[0]);
                rs.MoveNext();
                EXPECT_STREQ(static_cast<const char*>(rs.Field(0)), "infinity");
                rs.MoveNext();
                rs.MoveNext();
                EXPECT_EQ(Text(rs.Field(0), SQL_TIMESTAMP), berlin[1]);
                continue;
            }
            for (size_t k = 0; k < zone.texts.size(); ++k, rs.MoveNext()) {
                ASSERT_FALSE(rs.IsEOF());
                EXPECT_EQ(rs.Field(0).m_dwType, static_cast<DWORD>(DBVT_STRING));
                EXPECT_STREQ(static_cast<const char*>(rs.Field(0)), zone.texts[k].c_str());
                EXPECT_EQ(ClientText("SELECT v FROM " + t + " WHERE k = " + std::to_string(k + 1), zone.name),
                          zone.texts[k]);
            }
            EXPECT_TRUE(rs.IsEOF());
        }
        db.Close();
    }
}

// A row holding dates the date structure cannot hold is edited and found
// again by its values (no key): they stay as stored, and a text given to a
// date column is written as it is, for the database to read.
TEST_P(DateTimeColumn, EditsKeepTextsOfDateColumns)
{
    struct Column {
        const char* sqlType;
        const char* stored;   // a value as stored
        const char* read;     // its text as read
        const char* written;  // a text given to the column, then stored as it is
    };
    const std::vector<Column> columns = [this]() -> std::vector<Column> {
        switch (GetParam()) {
        case dbtest::Engine::Postgres:
            return {{"TIMESTAMP", "infinity", "infinity", "-infinity"},
                    {"DATE", "-infinity", "-infinity", "infinity"},
                    {"TIME", "24:00:00", "24:00:00", "24:00:00"}};
        case dbtest::Engine::MariaDB:
            return {{"TIME", "-01:30:00", "-01:30:00", "838:59:59"},
                    {"DATE", "0000-00-00", "0000-00-00", "0000-00-00"}};
        default:
            return {{"TIMESTAMP", "yesterday", "yesterday", "2026-01-02 03:04:05+02:00"},
                    {"DATE", "2026-01-02 00:00:00.000", "2026-01-02", "tomorrow"}};
        }
    }();
    std::string create = "n VARCHAR(10)", values = "'a'", names = "n";
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string c = "c" + std::to_string(i);
        create += ", " + c + " " + columns[i].sqlType;
        values += std::string(", '") + columns[i].stored + "'";
        names += ", " + c;
    }
    const std::string t = Table("edits");
    Exec("CREATE TABLE " + t + " (" + create + ")");
    Exec("INSERT INTO " + t + " (" + names + ") VALUES (" + values + ")");
    CRowvane rs(&m_db);
    rs.Open(CRecordset::dynaset, ("SELECT " + names + " FROM " + t).c_str(), CRecordset::none);
    rs.Edit();
    rs.Field(0) = "b";
    EXPECT_TRUE(rs.Update());
    for (size_t i = 0; i < columns.size(); ++i) {
        SCOPED_TRACE(columns[i].sqlType);
        const std::string c = "c" + std::to_string(i);
        EXPECT_EQ(ClientText("SELECT " + c + " FROM " + t + " WHERE n = 'b'"), columns[i].stored);
        EXPECT_EQ(Text(rs.Field(static_cast<int>(i + 1)), rs.Column(static_cast<int>(i + 1)).SQLType()),
                  columns[i].read);
    }

    rs.Edit();
    for (size_t i = 0; i < columns.size(); ++i)
        rs.Field(static_cast<int>(i + 1)) = columns[i].written;
    EXPECT_TRUE(rs.Update());
    rs.AddNew();
    rs.Field(0) = "new";
    for (size_t i = 0; i < columns.size(); ++i)
        rs.Field(static_cast<int>(i + 1)) = columns[i].written;
    EXPECT_TRUE(rs.Update());
    for (const char* n : {"b", "new"}) {
        for (size_t i = 0; i < columns.size(); ++i) {
            SCOPED_TRACE(std::string(n) + " " + columns[i].sqlType);
            EXPECT_EQ(ClientText("SELECT c" + std::to_string(i) + " FROM " + t + " WHERE n = '" + n + "'"),
                      columns[i].written);
        }
    }
    rs.Edit();
    rs.Field(1) = 2.5;
    EXPECT_THROW(rs.Update(), CQueryVar::eException);
    rs.CancelUpdate();
}

DBTEST_ENGINES(DateTimeColumn);

}  // namespace
