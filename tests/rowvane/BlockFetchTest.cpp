// Block fetch: rows read N per driver call come out of Move exactly as rows
// read one per call, across block boundaries, NULLs, kinds a caller gave
// the values, Requery and refused edits; an open that cannot take blocks
// reads one row per call; a value the driver cuts at its array fails only
// its own row.
#include <string>
#include <vector>

#include <rowvane/Rowvane.h>

#include "support/DbEngine.h"

using Rowvane::CQueryVar;
using Rowvane::CRowvane;

namespace {

class BlockFetch : public dbtest::DbEngineTest {
protected:
    // Eleven rows of every kind a block holds, with a NULL in each column
    // somewhere; on SQLite an integer past 32 bits between small ones.
    std::string MixedTable()
    {
        const std::string t = Table("block");
        const std::string dbl = IsPg() ? "DOUBLE PRECISION" : "DOUBLE";
        const std::string ts = IsMaria() ? "DATETIME" : "TIMESTAMP";
        Exec("CREATE TABLE " + t + " (k INTEGER PRIMARY KEY, i INTEGER, s SMALLINT, d " + dbl +
             ", r REAL, t " + ts + ", v VARCHAR(40))");
        const std::string wide = IsPg() || IsMaria() ? "2147483647" : "10000000000";
        const std::vector<std::string> rows = {
            "1, 7, 3, 0.5, 1.25, '2020-01-02 03:04:05', 'one'",
            "2, NULL, NULL, NULL, NULL, NULL, NULL",
            "3, " + wide + ", -32768, -1e300, 2.5, '1999-12-31 23:59:59', ''",
            "4, -2147483648, 32767, 3.25, NULL, '2021-06-30 12:00:00', 'a string of exactly forty characters....'",
            "5, 0, 0, 0, 0, '2000-02-29 00:00:00', 'five'",
            "6, 42, NULL, 1.5, 0.75, NULL, 'six'",
            "7, NULL, 9, NULL, 1, '2022-01-01 00:00:00', NULL",
            "8, 8, 8, 8, 8, '2008-08-08 08:08:08', 'eight'",
            "9, " + wide + ", 1, 2, 3, '2009-09-09 09:09:09', 'nine'",
            "10, 10, 10, 10, 10, '2010-10-10 10:10:10', 'ten'",
            "11, 11, 11, 11, 11, '2011-11-11 11:11:11', 'eleven'",
        };
        for (const std::string& row : rows)
            Exec("INSERT INTO " + t + " VALUES (" + row + ")");
        return t;
    }

    // Every row's fields as type, null state and text, one line per row.
    static std::vector<std::string> ReadAll(CRowvane& rs)
    {
        std::vector<std::string> lines;
        for (; !rs.IsEOF(); rs.MoveNext())
            lines.push_back(Line(rs));
        return lines;
    }
    static std::string Line(CRowvane& rs)
    {
        std::string line;
        for (int i = 0; i < rs.Fields().Columns(); ++i) {
            CQueryVar& v = rs.Field(i);
            line += std::to_string(v.m_dwType) + (rs.IsFieldStatusNull(static_cast<DWORD>(i)) ? "n" : "") + ":" +
                    static_cast<const char*>(v) + "|";
        }
        return line;
    }
    // The rows of sql read one per driver call.
    std::vector<std::string> OneRowRead(const std::string& sql)
    {
        CRowvane rs(&m_db);
        rs.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly);
        EXPECT_FALSE(rs.IsBlockFetch());
        return ReadAll(rs);
    }
};

TEST_P(BlockFetch, RowsComeOutAsOneRowFetchesMakeThem)
{
    const std::string sql = "SELECT k, i, s, d, r, t, v FROM " + MixedTable() + " ORDER BY k";
    const std::vector<std::string> expected = OneRowRead(sql);
    ASSERT_EQ(expected.size(), 11u);
    for (UINT nRows : {2u, 4u, 11u, 1000u}) {
        SCOPED_TRACE(nRows);
        CRowvane rs(&m_db);
        rs.SetBlockRows(nRows);
        rs.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly);
        EXPECT_TRUE(rs.IsBlockFetch());
        EXPECT_EQ(ReadAll(rs), expected);
        EXPECT_DB_STATE(rs.MoveNext(), "HY109");
    }
}

// Requery starts the result again, with the new parameter value, on every
// SQLite stepping mode too.
TEST_P(BlockFetch, RequeryReadsTheNewResultFromItsStart)
{
    const std::string t = MixedTable();
    const std::string sql = "SELECT k, v FROM " + t + " WHERE k > ?L ORDER BY k";
    for (const char* extra : {"", "StepAPI=1;"}) {
        if (*extra && GetParam() != dbtest::Engine::Sqlite)
            continue;
        SCOPED_TRACE(extra);
        CDatabase db;
        db.OpenEx(Connect(extra).c_str(), CDatabase::noOdbcDialog);
        CRowvane rs(&db);
        rs.SetBlockRows(3);
        rs.Param(0) = 1L;
        rs.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly);
        ASSERT_TRUE(rs.IsBlockFetch());
        rs.MoveNext();
        EXPECT_EQ(static_cast<long>(rs.Field(0)), 3);
        rs.Param(0) = 8L;
        rs.Requery();
        std::vector<long> keys;
        for (; !rs.IsEOF(); rs.MoveNext())
            keys.push_back(rs.Field(0));
        EXPECT_EQ(keys, (std::vector<long>{9, 10, 11}));
        rs.Close();
        db.Close();
    }
}

// What a caller does to the values between moves cannot reach the arrays
// the driver writes to; the refused edits of a read-only recordset leave
// the reading where it was.
TEST_P(BlockFetch, CallerChangesAndRefusedEditsLeaveTheReadingWhole)
{
    const std::string sql = "SELECT k, i, s, d, r, t, v FROM " + MixedTable() + " ORDER BY k";
    const std::vector<std::string> expected = OneRowRead(sql);
    CRowvane rs(&m_db);
    rs.SetBlockRows(4);
    rs.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly);
    ASSERT_TRUE(rs.IsBlockFetch());
    std::vector<std::string> got;
    for (int row = 0; !rs.IsEOF(); ++row, rs.MoveNext()) {
        got.push_back(Line(rs));
        rs.Field(1) = "text where a number was";
        rs.Field(5) = 2.5;
        rs.Field(6) = std::string(5000, 'x').c_str();
        if (row % 3 == 0)
            EXPECT_DB_STATE(rs.Edit(), "HY000");
        if (row % 3 == 1)
            EXPECT_DB_STATE(rs.AddNew(), "HY000");
        if (row % 3 == 2)
            EXPECT_DB_STATE(rs.Delete(), "HY000");
    }
    EXPECT_EQ(got, expected);
}

// A value the caller gave another kind, then a cancelled edit that was
// never started: the value is what a one-row read leaves, its tag fitting
// its storage, before and after the end.
TEST_P(BlockFetch, CancelUpdateAfterARetypedValueLeavesWhatOneRowReadsLeave)
{
    const std::string sql = "SELECT k, t, v, i FROM " + MixedTable() + " WHERE k > ?L ORDER BY k";
    std::vector<std::string> seen[2];
    for (UINT nRows : {0u, 3u}) {
        CRowvane rs(&m_db);
        rs.SetBlockRows(nRows);
        for (long from : {9L, 11L}) {
            rs.Param(0) = from;
            if (rs.IsOpen())
                rs.Requery();
            else
                rs.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly);
            for (int step = 0; step < 3; ++step) {
                rs.Field(1) = 2.5f;
                rs.Field(2) = 7L;
                rs.Field(3) = step == 1 ? "not a number" : "12";
                rs.CancelUpdate();
                seen[nRows != 0].push_back(Line(rs));
                if (!rs.IsEOF())
                    rs.MoveNext();
            }
        }
    }
    EXPECT_EQ(seen[1], seen[0]);
}

// Each case is an open that reads one row per call, and reads every row.
TEST_P(BlockFetch, OpensThatCannotTakeBlocksReadOneRowPerCall)
{
    class CDerived : public CRowvane {
    public:
        using CRowvane::CRowvane;
    };
    const std::string t = MixedTable();
    const std::string wide = IsPg() ? "TEXT" : IsMaria() ? "LONGTEXT" : "TEXT";
    const std::string b = Table("blockbin");
    Exec("CREATE TABLE " + b + " (k INTEGER, w " + wide + ", x " + BinaryType() + ", f " + BoolType() + ")");
    Exec("INSERT INTO " + b + " VALUES (1, 'w', " + BinaryLiteral("00ff") + ", " + (IsPg() ? "TRUE" : "1") + ")");
    struct Case {
        const char* what;
        UINT nOpenType;
        DWORD dwOptions;
        std::string sql;
        bool bDerived;
        size_t nRows;
    };
    const std::string all = "SELECT k, v FROM " + t;
    const Case cases[] = {
        {"snapshot", CRecordset::snapshot, CRecordset::readOnly, all, false, 11},
        {"updatable", CRecordset::forwardOnly, CRecordset::none, all, false, 11},
        {"derived class", CRecordset::forwardOnly, CRecordset::readOnly, all, true, 11},
        {"long text", CRecordset::forwardOnly, CRecordset::readOnly, "SELECT k, w FROM " + b, false, 1},
        {"binary", CRecordset::forwardOnly, CRecordset::readOnly, "SELECT k, x FROM " + b, false, 1},
        {"boolean", CRecordset::forwardOnly, CRecordset::readOnly, "SELECT k, f FROM " + b, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The other drivers describe their boolean column as text or a small integer.
        if (std::string(c.what) == "boolean" && GetParam() != dbtest::Engine::Sqlite)
            continue;
        CDerived derived(&m_db);
        CRowvane plain(&m_db);
        CRowvane& rs = c.bDerived ? derived : plain;
        rs.SetBlockRows(8);
        rs.Open(c.nOpenType, c.sql.c_str(), c.dwOptions);
        EXPECT_FALSE(rs.IsBlockFetch());
        EXPECT_EQ(ReadAll(rs).size(), c.nRows);
    }
}

// SQLite returns text longer than its column's declared size: that row's
// Move throws 22001, after the good rows before it, and reading goes on.
TEST_P(BlockFetch, AValueLongerThanItsColumnFailsOnlyItsOwnRow)
{
    if (GetParam() != dbtest::Engine::Sqlite)
        GTEST_SKIP() << "only SQLite stores more than a column's declared size";
    const std::string t = Table("blockcut");
    Exec("CREATE TABLE " + t + " (k INTEGER, v VARCHAR(5))");
    for (int k = 1; k <= 6; ++k)
        Exec("INSERT INTO " + t + " VALUES (" + std::to_string(k) + ", '" +
             (k == 3 ? std::string(5000, 'y') : "r" + std::to_string(k)) + "')");
    CRowvane rs(&m_db);
    rs.SetBlockRows(4);
    rs.Open(CRecordset::forwardOnly, ("SELECT k, v FROM " + t + " ORDER BY k").c_str(), CRecordset::readOnly);
    ASSERT_TRUE(rs.IsBlockFetch());
    EXPECT_STREQ(static_cast<const char*>(rs.Field(1)), "r1");
    rs.MoveNext();
    EXPECT_STREQ(static_cast<const char*>(rs.Field(1)), "r2");
    EXPECT_DB_STATE(rs.MoveNext(), "22001");
    EXPECT_TRUE(rs.IsDeleted());
    EXPECT_TRUE(rs.Field(0).IsNull());
    for (int k = 4; k <= 6; ++k) {
        rs.MoveNext();
        ASSERT_FALSE(rs.IsEOF());
        EXPECT_EQ(static_cast<long>(rs.Field(0)), k);
        EXPECT_EQ(std::string(static_cast<const char*>(rs.Field(1))), "r" + std::to_string(k));
    }
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
}

DBTEST_ENGINES(BlockFetch);

}  // namespace
