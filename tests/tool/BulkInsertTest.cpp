// The platform helpers the tool stands on, against the real drivers: rows
// in batches (CBulkInsert), describing without executing, the driver's name.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <platform/BulkInsert.h>
#include <platform/DBException.h>
#include <platform/DescribeSQL.h>
#include <platform/DriverName.h>
#include <rowvane/Rowvane.h>

#include "cli/Connection.h"
#include "support/Databases.h"

namespace {

// Checks batched inserts, describing and the driver's name against a live database, once per
// engine. Before each test the fixture connects m_db and builds an empty tool_bulk, which tests
// fill and read back as lines of text. AddRow and ExpectedRows are two halves of one rule: the
// first writes row i and the second predicts it, so a change to one must be followed in the other,
// in kCheckSql and in the table's columns.
enum class Engine { Sqlite, Postgres };

void PrintTo(Engine engine, std::ostream* os) { *os << (engine == Engine::Sqlite ? "SQLite" : "PostgreSQL"); }

class Helpers : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        // The skip leaves SetUp before m_db is opened, and GoogleTest still calls TearDown, which
        // is why TearDown asks IsOpen first.
        if (GetParam() == Engine::Postgres && testdb::PgConnect().empty())
            GTEST_SKIP() << "ROWVANE_TEST_PG not set: no PostgreSQL server";
        std::string connect = GetParam() == Engine::Postgres ? testdb::PgConnect() : m_sqlite.Connect();
        m_db.OpenEx(connect.c_str(), CDatabase::noOdbcDialog);
        Exec("DROP TABLE IF EXISTS tool_bulk");
        // The columns stand in the order of kParams, since the inserts with six markers name no
        // columns; only the double and the binary type are spelled differently per engine.
        Exec(std::string("CREATE TABLE tool_bulk (id INTEGER PRIMARY KEY, d ") +
             (IsPg() ? "DOUBLE PRECISION" : "DOUBLE") + ", s TEXT, t TIMESTAMP, b " + (IsPg() ? "BYTEA" : "BLOB") +
             ", z INTEGER)");
    }
    void TearDown() override
    {
        if (m_db.IsOpen())
            Exec("DROP TABLE IF EXISTS tool_bulk");
    }

    bool IsPg() const { return GetParam() == Engine::Postgres; }
    void Exec(const std::string& sql) { m_db.ExecuteSQL(sql.c_str()); }

    // The rows of a query as lines "a|b|..." of the library's texts.
    std::vector<std::string> Rows(const std::string& sql)
    {
        Rowvane::CRowvane rs(&m_db);
        rs.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly);
        std::vector<std::string> rows;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            std::string line;
            for (int i = 0; i < rs.GetODBCFieldCount(); ++i)
                line +=
                    (i ? "|" : "") + std::string(rs.Field(i).IsNull() ? "NULL" : static_cast<const char*>(rs.Field(i)));
            rows.push_back(line);
        }
        return rows;
    }

    testdb::TempSqlite m_sqlite;
    CDatabase m_db;
};

// One entry per column of tool_bulk, by position: the C type of the bytes given to SetValue, then
// the SQL type. Tests that work on ids alone take just the first entry.
const std::vector<CBulkInsert::Param> kParams = {
    {SQL_C_SLONG, SQL_INTEGER, 0},       {SQL_C_DOUBLE, SQL_DOUBLE, 0},    {SQL_C_CHAR, SQL_VARCHAR, 0},
    {SQL_C_TIMESTAMP, SQL_TIMESTAMP, 0}, {SQL_C_BINARY, SQL_VARBINARY, 0}, {SQL_C_SLONG, SQL_INTEGER, 0},
};

// Row i: every third one NULL in every column but the key, one text and
// one binary value long enough to widen their arrays.
void AddRow(CBulkInsert& bulk, int i, size_t longLength = 3000)
{
    SQLINTEGER id = i;
    bulk.SetValue(0, &id, sizeof id);
    // Of ten rows, 2, 5 and 8 are the NULL ones. Rows 4 and 7, which carry the long values, leave
    // remainder 1 and so get past this branch.
    if (i % 3 == 2) {
        for (int p = 1; p < 6; ++p)
            bulk.SetNull(p);
        bulk.AddRow();
        return;
    }
    double d = i + 0.5;
    bulk.SetValue(1, &d, sizeof d);
    // "text " and one digit make the 6 characters ExpectedRows counts on; from row 10 on the text
    // would have 7 and the comparison would fail.
    std::string s = i == 4 ? std::string(longLength, 'x') : "text " + std::to_string(i);
    bulk.SetValue(2, s.data(), static_cast<SQLLEN>(s.size()));
    TIMESTAMP_STRUCT t = {2003, 7, static_cast<SQLUSMALLINT>(1 + i), 9, 30, 15, 0};
    bulk.SetValue(3, &t, sizeof t);
    // The length 2 is given because the first byte is NUL, at which a plain C string would end.
    std::string b = i == 7 ? std::string(longLength, '\x7f') : std::string("\x00\xff", 2);
    bulk.SetValue(4, b.data(), static_cast<SQLLEN>(b.size()));
    SQLINTEGER z = -i;
    bulk.SetValue(5, &z, sizeof z);
    bulk.AddRow();
}

// Row 0 reads 0|0.50|6|01/07/2003 09:30|2|0 and row 4, with the default length,
// 4|4.50|3000|05/07/2003 09:30|2|-4. The 15 seconds AddRow stores do not appear in the library's
// text.
std::vector<std::string> ExpectedRows(int n, size_t longLength = 3000)
{
    std::vector<std::string> rows;
    for (int i = 0; i < n; ++i) {
        if (i % 3 == 2) {
            rows.push_back(std::to_string(i) + "|NULL|NULL|NULL|NULL|NULL");
            continue;
        }
        char day[8];
        std::snprintf(day, sizeof day, "%02d", 1 + i);
        rows.push_back(std::to_string(i) + "|" + std::to_string(i) + ".50|" +
                       (i == 4 ? std::to_string(longLength) : std::string("6")) + "|" + day + "/07/2003 09:30|" +
                       (i == 7 ? std::to_string(longLength) : std::string("2")) + "|" + std::to_string(-i));
    }
    return rows;
}

// Lengths stand in for the text and the binary value, so a cut value shows while megabytes stay
// out of the comparison.
const char* const kCheckSql = "SELECT id, d, length(s), t, length(b), z FROM tool_bulk ORDER BY id";

TEST_P(Helpers, BulkInsertSendsEveryRowInEachForm)
{
    // Ten rows make 3+3+3+1 and 4+4+2 at batch sizes 3 and 4, leaving a short last batch for
    // Flush; 1000 is never filled.
    struct Case {
        bool groups;
        UINT batch;
    } cases[] = {{false, 1}, {false, 3}, {false, 1000}, {true, 1}, {true, 4}, {true, 1000}};
    for (const Case& c : cases) {
        // Each case inserts ids 0 to 9 again, which the primary key refuses while the last case's
        // rows remain.
        Exec("DELETE FROM tool_bulk");
        CBulkInsert bulk(&m_db);
        if (c.groups)
            bulk.PrepareGroups("INSERT INTO tool_bulk VALUES ", "(?, ?, ?, ?, ?, ?)", "", kParams, c.batch);
        else
            bulk.Prepare("INSERT INTO tool_bulk VALUES (?, ?, ?, ?, ?, ?)", kParams, c.batch);
        for (int i = 0; i < 10; ++i)
            AddRow(bulk, i);
        bulk.Flush();
        EXPECT_EQ(bulk.GetRowsSent(), 10u);
        EXPECT_EQ(bulk.GetPendingRows(), 0u);
        EXPECT_EQ(Rows(kCheckSql), ExpectedRows(10)) << "groups " << c.groups << " batch " << c.batch;
    }
}

// The rows affected, not the rows sent: an UPDATE whose every third row
// matches nothing, in parameter arrays and one row per call; the inserts
// of each form count their rows.
TEST_P(Helpers, BulkInsertCountsTheRowsAffected)
{
    const std::vector<CBulkInsert::Param> key = {kParams[0]};
    for (UINT batch : {1u, 4u, 1000u}) {
        Exec("DELETE FROM tool_bulk");
        for (bool groups : {false, true}) {
            CBulkInsert insert(&m_db);
            if (groups)
                insert.PrepareGroups("INSERT INTO tool_bulk (id) VALUES ", "(?)", "", key, batch);
            else
                insert.Prepare("INSERT INTO tool_bulk (id) VALUES (?)", key, batch);
            // Ids 0 to 4 go in by Prepare and 5 to 9 by PrepareGroups, so the second insert does
            // not clash with the first and the UPDATE finds all ten.
            for (SQLINTEGER id = groups ? 5 : 0; id < (groups ? 10 : 5); ++id) {
                insert.SetValue(0, &id, sizeof id);
                insert.AddRow();
            }
            insert.Flush();
            EXPECT_EQ(insert.GetRowsAffected(), 5) << "groups " << groups << " batch " << batch;
        }
        CBulkInsert update(&m_db);
        update.Prepare("UPDATE tool_bulk SET z = 1 WHERE id = ?", key, batch);
        for (SQLINTEGER i = 0; i < 10; ++i) {
            // i = 2, 5 and 8 become 102, 105 and 108, ids no row has: ten rows sent, seven
            // changed.
            SQLINTEGER id = i % 3 == 2 ? 100 + i : i;
            update.SetValue(0, &id, sizeof id);
            update.AddRow();
        }
        update.Flush();
        EXPECT_EQ(update.GetRowsSent(), 10u);
        EXPECT_EQ(update.GetRowsAffected(), 7) << "batch " << batch;
    }
}

// Values too long for a batch of them within the arrays' budget go in
// shorter batches; none is cut and none is lost.
TEST_P(Helpers, BulkInsertSplitsBatchesOfLongValues)
{
    // 5,242,880 bytes: an array of 1000 such values would take about 5 GB for one column.
    const size_t longLength = 5 << 20;
    for (bool groups : {false, true}) {
        Exec("DELETE FROM tool_bulk");
        CBulkInsert bulk(&m_db);
        if (groups)
            bulk.PrepareGroups("INSERT INTO tool_bulk VALUES ", "(?, ?, ?, ?, ?, ?)", "", kParams, 1000);
        else
            bulk.Prepare("INSERT INTO tool_bulk VALUES (?, ?, ?, ?, ?, ?)", kParams, 1000);
        for (int i = 0; i < 10; ++i)
            AddRow(bulk, i, longLength);
        bulk.Flush();
        EXPECT_EQ(Rows(kCheckSql), ExpectedRows(10, longLength)) << "groups " << groups;
    }
}

TEST_P(Helpers, BulkInsertNamesTheFailedBatch)
{
    struct Case {
        bool groups;
        UINT batch;
    } cases[] = {{false, 1}, {false, 100}, {true, 1}, {true, 100}};
    for (const Case& c : cases) {
        Exec("DELETE FROM tool_bulk");
        Exec("INSERT INTO tool_bulk (id) VALUES (5)");
        CBulkInsert bulk(&m_db);
        const std::vector<CBulkInsert::Param> key = {kParams[0]};
        if (c.groups)
            bulk.PrepareGroups("INSERT INTO tool_bulk (id) VALUES ", "(?)", "", key, c.batch);
        else
            bulk.Prepare("INSERT INTO tool_bulk (id) VALUES (?)", key, c.batch);
        // The error may surface in AddRow or in Flush, as with batch 100, which eight rows never
        // fill; the flag covers both.
        bool thrown = false;
        try {
            for (SQLINTEGER id = 0; id < 8; ++id) {
                bulk.SetValue(0, &id, sizeof id);
                bulk.AddRow();
            }
            bulk.Flush();
        } catch (CDBException* e) {
            e->Delete();
            thrown = true;
        }
        ASSERT_TRUE(thrown);
        // Rows are counted from 0 in the order added, so here the row number equals the id and the
        // failed batch must span row 5. A batch of all eight would give first 0 and count 8: 0 <=
        // 5 < 8.
        const SQLULEN first = bulk.GetFailedFirstRow();
        EXPECT_LE(first, 5u);
        EXPECT_GT(first + bulk.GetFailedRowCount(), 5u);
        EXPECT_TRUE(bulk.GetFailedRow() == 5 || bulk.GetFailedRow() == -1) << bulk.GetFailedRow();
        if (c.batch == 1) {
            EXPECT_EQ(bulk.GetFailedRow(), 5);
        }
        EXPECT_EQ(bulk.GetPendingRows(), 0u);
    }
}

TEST_P(Helpers, DescribeDoesNotExecute)
{
    // This row is the witness: a DELETE that ran would remove it, the UPDATE would turn it into 2
    // and the INSERT would add a 3, while the query further down expects just 1.
    Exec("INSERT INTO tool_bulk (id) VALUES (1)");
    std::vector<CODBCFieldInfo> columns;
    AfxDescribeSQL(&m_db, "SELECT id, s AS label FROM tool_bulk WHERE id > ?", columns);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_STREQ(columns[0].m_strName, "id");
    EXPECT_EQ(columns[0].m_nSQLType, SQL_INTEGER);
    EXPECT_STREQ(columns[1].m_strName, "label");
    const char* changes[] = {"DELETE FROM tool_bulk", "UPDATE tool_bulk SET id = 2",
                             "INSERT INTO tool_bulk (id) VALUES (3)"};
    for (const char* sql : changes) {
        AfxDescribeSQL(&m_db, sql, columns);
        EXPECT_TRUE(columns.empty()) << sql;
    }
    if (IsPg()) {
        AfxDescribeSQL(&m_db, "DELETE FROM tool_bulk RETURNING id", columns);
        EXPECT_EQ(columns.size(), 1u);
    }
    EXPECT_EQ(Rows("SELECT id FROM tool_bulk"), std::vector<std::string>{"1"});
    try {
        AfxDescribeSQL(&m_db, "SELECT * FROM tool_no_such_table", columns);
        ADD_FAILURE() << "described a missing table";
    } catch (CDBException* e) {
        e->Delete();
    }
}

// The driver's own name is what the tool detects to make rows stream.
TEST_P(Helpers, DriverNameTellsTheToolWhatToAdd)
{
    const std::string driver = static_cast<const char*>(AfxGetDriverName(&m_db));
    EXPECT_EQ(cli::StreamingAttributes(driver, "DSN=x"), IsPg() ? "UseDeclareFetch=1;Fetch=1000" : "StepAPI=1")
        << driver;
    // Never opened, so there is no driver to ask, and the name is an empty string.
    CDatabase closed;
    EXPECT_STREQ(AfxGetDriverName(&closed), "");
}

INSTANTIATE_TEST_SUITE_P(Engines, Helpers, testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const testing::TestParamInfo<Engine>& info) {
                             return info.param == Engine::Sqlite ? std::string("Sqlite") : std::string("Postgres");
                         });

}  // namespace
