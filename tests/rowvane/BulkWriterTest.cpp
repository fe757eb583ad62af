// CBulkWriter: a typed-marker INSERT run for many rows at once, on every
// engine, with parameter arrays and with a VALUES group per row; the rows
// are read back through the engine's own client.
#include <vector>

#include "support/DbEngine.h"
#include "support/EngineClient.h"
#include "support/Values.h"

using Rowvane::CBulkWriter;
using Rowvane::CQueryVar;

namespace {

// The README's example, kept here so that it compiles and runs.
void StoreReadings(CDatabase& db, long nSensor, const std::vector<double>& values)
{
    Rowvane::CBulkWriter writer(&db);
    writer.Prepare("INSERT INTO readings (sensor, seq, value, note) VALUES (?L, ?L, ?D, ?C)");
    db.BeginTrans();
    try {
        for (size_t i = 0; i < values.size(); ++i) {
            Rowvane::CQueryVar sensor(nSensor), seq(static_cast<long>(i)), value(values[i]);
            writer.SetValue(0, sensor);
            writer.SetValue(1, seq);
            writer.SetValue(2, value);
            writer.SetNull(3);
            writer.AddRow();  // sends a batch of 1000 rows when it is full
        }
        writer.Flush();
        db.CommitTrans();
    } catch (CDBException* e) {
        // e->m_strStateNativeOrigin holds the SQLSTATE; the row it concerns is
        // writer.GetFailedRow(), or one of the GetFailedRowCount() rows from
        // writer.GetFailedFirstRow() when the driver does not say which.
        db.Rollback();
        throw;
    }
}

class BulkWriterTest : public dbtest::DbEngineTest {
protected:
    void SetUp() override
    {
        DbEngineTest::SetUp();
        if (IsSkipped())
            return;
        m_table = Table("bulk");
        Exec("CREATE TABLE " + m_table + " (k INTEGER PRIMARY KEY, s VARCHAR(20), d DOUBLE PRECISION, ts " +
             std::string(IsMaria() ? "DATETIME" : "TIMESTAMP") + ", b " + BinaryType() + ", f " + BoolType() + ")");
    }
    std::string Client(const std::string& sql) { return testdb::ClientScalar(Connect(), sql); }
    // Prepares the insert of every column, as parameter arrays or as groups.
    void Prepare(CBulkWriter& writer, bool bGroups, UINT nBatchRows)
    {
        if (bGroups)
            writer.PrepareGroups(("INSERT INTO " + m_table + " (k, s, d, ts, b, f) VALUES ").c_str(),
                                 "(?L, ?C, ?D, ?T, ?X, ?B)", "", nBatchRows);
        else
            writer.Prepare(("INSERT INTO " + m_table + " (k, s, d, ts, b, f) VALUES (?L, ?C, ?D, ?T, ?X, ?B)").c_str(),
                           nBatchRows);
    }
    // Row k: s "row<k>" but NULL at k = 3, d k + 0.5, ts 2024-02-<k> 13:14:15,
    // b the bytes k, 0xab, 0 but NULL at k = 4, f k odd.
    void AddRow(CBulkWriter& writer, long k)
    {
        CQueryVar key(k), text(("row" + std::to_string(k)).c_str()), number(k + 0.5);
        COleDateTime when(2024, 2, static_cast<int>(k), 13, 14, 15);
        CQueryVar date(when);
        CLongBinary bytes;
        testvalues::SetBytes(bytes, {static_cast<unsigned char>(k), 0xab, 0x00});
        CQueryVar binary(bytes), flag(static_cast<int>(k % 2));
        writer.SetValue(0, key);
        k == 3 ? writer.SetNull(1) : writer.SetValue(1, text);
        writer.SetValue(2, number);
        writer.SetValue(3, date);
        k == 4 ? writer.SetNull(4) : writer.SetValue(4, binary);
        writer.SetValue(5, flag);
        writer.AddRow();
    }

    std::string m_table;
};

// Seven rows in batches of three (two full, one partial), both ways: the
// engine's client reads every value and NULL back.
TEST_P(BulkWriterTest, RowsAndNullsReachTheTableAsTheClientReadsThem)
{
    for (bool bGroups : {false, true}) {
        SCOPED_TRACE(bGroups ? "groups" : "arrays");
        Exec("DELETE FROM " + m_table);
        CBulkWriter writer(&m_db);
        Prepare(writer, bGroups, 3);
        EXPECT_EQ(writer.GetLetters(), "LCDTXB");
        for (long k = 1; k <= 7; ++k)
            AddRow(writer, k);
        writer.Flush();
        EXPECT_EQ(writer.GetRowsSent(), 7u);
        const std::string t = m_table;
        EXPECT_EQ(Client("SELECT count(*) FROM " + t), "7");
        EXPECT_EQ(Client("SELECT count(s) FROM " + t), "6");
        EXPECT_EQ(Client("SELECT s FROM " + t + " WHERE k = 6"), "row6");
        EXPECT_EQ(Client("SELECT count(*) FROM " + t + " WHERE k = 3 AND s IS NULL"), "1");
        EXPECT_EQ(Client("SELECT sum(d) FROM " + t), "31.5");
        EXPECT_EQ(Client("SELECT count(*) FROM " + t + " WHERE ts > '2024-02-05 13:14' AND ts < '2024-02-05 13:15'"), "1");
        EXPECT_EQ(Client("SELECT count(*) FROM " + t + " WHERE b IS NULL AND k = 4"), "1");
        EXPECT_EQ(Client("SELECT length(b) FROM " + t + " WHERE k = 7"), "3");
        EXPECT_EQ(Client("SELECT count(*) FROM " + t + " WHERE b = " + BinaryLiteral("07ab00")), "1");
        EXPECT_EQ(Client("SELECT count(*) FROM " + t + " WHERE f = " + (IsPg() ? "true" : "1")), "4");
    }
}

// A row the database refuses (a duplicate key, row 8) throws the engine's
// SQLSTATE and says which rows failed; the rows sent before its batch stay.
TEST_P(BulkWriterTest, AFailingRowReportsItsStateAndItsRow)
{
    for (bool bGroups : {false, true}) {
        SCOPED_TRACE(bGroups ? "groups" : "arrays");
        Exec("DELETE FROM " + m_table);
        CBulkWriter writer(&m_db);
        Prepare(writer, bGroups, 5);
        std::string state;
        try {
            for (long k : {1, 2, 3, 4, 5, 6, 7, 8, 1, 9})
                AddRow(writer, k);
            writer.Flush();
        } catch (CDBException* e) {
            state = dbtest::StateOf(e);
        }
        // The SQLite driver gives every error of the engine as S1000.
        EXPECT_EQ(state.substr(0, 8), IsPg() || IsMaria() ? "State:23" : "State:S1") << state;
        const SQLULEN first = writer.GetFailedFirstRow();
        EXPECT_LE(first, 8u);
        EXPECT_GT(first + writer.GetFailedRowCount(), 8u);
        if (writer.GetFailedRow() >= 0) {
            EXPECT_EQ(writer.GetFailedRow(), 8);
        }
        EXPECT_EQ(writer.GetRowsSent(), first);
        EXPECT_EQ(Client("SELECT count(*) FROM " + m_table), std::to_string(first));
    }
}

// A value converts to its marker's type as CQueryVar converts it, and one
// that does not convert throws before anything is sent.
TEST_P(BulkWriterTest, ValuesConvertToTheirMarkersTypes)
{
    CBulkWriter writer(&m_db);
    writer.Prepare(("INSERT INTO " + m_table + " (k, s, d) VALUES (?L, ?, ?D)").c_str());
    CQueryVar shortKey(static_cast<short>(5)), number(12), text("word");
    writer.SetValue(0, shortKey);
    writer.SetValue(1, number);
    writer.SetValue(2, number);
    writer.AddRow();
    EXPECT_THROW(writer.SetValue(0, text), CQueryVar::eException);
    writer.Flush();
    EXPECT_EQ(Client("SELECT s FROM " + m_table + " WHERE k = 5"), "12");
    EXPECT_EQ(Client("SELECT count(*) FROM " + m_table + " WHERE k = 5 AND d = 12"), "1");
    EXPECT_DB_STATE(writer.Prepare("DELETE FROM readings"), "HY000");
}

TEST_P(BulkWriterTest, TheReadmeExampleStoresItsRows)
{
    Exec("DROP TABLE IF EXISTS readings");
    Exec("CREATE TABLE readings (sensor INTEGER, seq INTEGER, value DOUBLE PRECISION, note VARCHAR(10))");
    std::vector<double> values;
    for (int i = 0; i < 2500; ++i)
        values.push_back(i * 0.25);
    StoreReadings(m_db, 7, values);
    EXPECT_EQ(Client("SELECT count(*) FROM readings WHERE sensor = 7 AND note IS NULL"), "2500");
    EXPECT_EQ(Client("SELECT sum(seq) FROM readings"), "3123750");
    EXPECT_EQ(Client("SELECT value FROM readings WHERE seq = 2499"), "624.75");
    Exec("DROP TABLE readings");
}

}  // namespace

DBTEST_ENGINES(BulkWriterTest);
