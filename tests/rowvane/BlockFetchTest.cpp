// Block fetch: rows read N per driver call come out of Move exactly as rows
// read one per call, across block boundaries, NULLs, kinds a caller gave
// the values, Requery and refused edits, and as the database holds them,
// single-precision values and texts of any length included; an open that
// cannot take blocks reads one row per call.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <rowvane/Rowvane.h>

#include "support/Client.h"
#include "support/DbEngine.h"

using Rowvane::CQueryVar;
using Rowvane::CRowvane;

namespace {

class BlockFetch : public dbtest::DbEngineTest {
protected:
    bool IsSqlite() const { return GetParam() == dbtest::Engine::Sqlite; }
    // The engine's single-precision type (MariaDB's REAL is a double).
    std::string SingleType() const { return IsMaria() ? "FLOAT" : "REAL"; }
    // Eleven rows of every kind a block holds, with a NULL in each column
    // somewhere; on SQLite an integer past 32 bits between small ones.
    std::string MixedTable()
    {
        const std::string t = Table("block");
        const std::string dbl = IsPg() ? "DOUBLE PRECISION" : "DOUBLE";
        const std::string ts = IsMaria() ? "DATETIME" : "TIMESTAMP";
        Exec("CREATE TABLE " + t + " (k INTEGER PRIMARY KEY, i INTEGER, s SMALLINT, d " + dbl + ", r " +
             SingleType() + ", t " + ts + ", v VARCHAR(40))");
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
    // The mixed table's columns that a block holds: on SQLite, which keeps
    // a text of any length in any column, not the text nor the timestamp.
    std::string BlockColumns() const { return IsSqlite() ? "k, i, s, d, r" : "k, i, s, d, r, t, v"; }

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
    // The rows of sql read nRows per driver call where the open takes
    // blocks (bBlocks says whether it did), the same again after a Requery
    // (which prepares the statement).
    std::vector<std::string> BlockRead(const std::string& sql, UINT nRows, bool& bBlocks)
    {
        CRowvane rs(&m_db);
        rs.SetBlockRows(nRows);
        rs.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly);
        bBlocks = rs.IsBlockFetch();
        const std::vector<std::string> lines = ReadAll(rs);
        rs.Requery();
        EXPECT_EQ(ReadAll(rs), lines) << "after Requery";
        return lines;
    }
    // The rows of sql as the client of the engine prints them, and as a
    // one-row read's texts make them.
    std::vector<std::string> ClientRows(const std::string& sql) { return testdb::ClientRows(Connect(), sql); }
    std::vector<std::string> OneRowTexts(const std::string& sql)
    {
        const std::string null = testdb::ClientNull(Connect());
        CRowvane rs(&m_db);
        rs.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly);
        std::vector<std::string> lines;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            std::string line;
            for (int i = 0; i < rs.Fields().Columns(); ++i)
                line += (i ? "\t" : "") + (rs.Field(i).IsNull() ? null : static_cast<const char*>(rs.Field(i)));
            lines.push_back(line);
        }
        return lines;
    }
};

std::string Repeat(const std::string& unit, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += unit;
    return s;
}

std::string Literal(const std::string& text) { return "'" + text + "'"; }

// A text holding a NUL byte stops there in a block as one row per call
// reads it (MariaDB keeps such a byte in a VARCHAR).
TEST_P(BlockFetch, TextWithANulByteReadsAsOneRowReadsIt)
{
    if (!IsMaria())
        GTEST_SKIP() << "PostgreSQL refuses a NUL in text; SQLite keeps texts out of blocks";
    const std::string t = Table("nul");
    Exec("CREATE TABLE " + t + " (k INTEGER, v VARCHAR(10))");
    Exec("INSERT INTO " + t + " VALUES (1, CONCAT('a', CHAR(0), 'b')), (2, 'cd')");
    const std::string sql = "SELECT k, v FROM " + t + " ORDER BY k";
    const std::vector<std::string> expected = OneRowRead(sql);
    CRowvane rs(&m_db);
    rs.SetBlockRows(8);
    rs.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly);
    ASSERT_TRUE(rs.IsBlockFetch());
    EXPECT_EQ(rs.Field(1).m_pstring->GetLength(), 1);
    EXPECT_EQ(ReadAll(rs), expected);
}

TEST_P(BlockFetch, RowsComeOutAsOneRowFetchesMakeThem)
{
    const std::string sql = "SELECT " + BlockColumns() + " FROM " + MixedTable() + " ORDER BY k";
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
    const std::string sql = "SELECT k, d FROM " + t + " WHERE k > ?L ORDER BY k";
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
    const std::string sql = "SELECT " + BlockColumns() + " FROM " + MixedTable() + " ORDER BY k";
    const std::vector<std::string> expected = OneRowRead(sql);
    CRowvane rs(&m_db);
    rs.SetBlockRows(4);
    rs.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly);
    ASSERT_TRUE(rs.IsBlockFetch());
    std::vector<std::string> got;
    for (int row = 0; !rs.IsEOF(); ++row, rs.MoveNext()) {
        got.push_back(Line(rs));
        rs.Field(1) = "text where a number was";
        rs.Field(2) = 2.5;
        rs.Field(rs.Fields().Columns() - 1) = std::string(5000, 'x').c_str();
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
    // The text column given a number gets its fetched text back, not an empty one.
    ASSERT_FALSE(seen[0].empty());
    EXPECT_NE(seen[0][0].find("|8:ten|"), std::string::npos) << seen[0][0];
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
        {"text on SQLite", CRecordset::forwardOnly, CRecordset::readOnly, all, false, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The other drivers describe their boolean column as text or a small
        // integer, and take texts in blocks.
        const std::string what = c.what;
        if ((what == "boolean" || what == "text on SQLite") && !IsSqlite())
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

// Single-precision values, NULLs among them, read in blocks of several
// sizes as one row per fetch reads them, and as stored: MariaDB's driver
// writes SQL_C_FLOAT arrays at a double's step (BlockFetchProbe), which put
// other rows' values, zeros and lost NULLs in their place.
TEST_P(BlockFetch, SingleValuesComeOutAsStored)
{
    const std::string t = Table("blocksingle");
    Exec("CREATE TABLE " + t + " (k INTEGER, f " + SingleType() + ", g " + SingleType() + ")");
    const float edges[] = {1.5f, 0.1f, -2.25f, 3.4028235e38f, -3.4028235e38f, 1.17549435e-38f, 16777216.0f,
                           0.0f, 7.0e-10f, 123456.79f, -0.3f};
    std::vector<float> stored;
    for (int k = 0; k < 1200; ++k) {
        const float f = k % 3 == 2 && edges[k % 11] != 0 ? -edges[k % 11] : edges[k % 11];
        stored.push_back(f);
        char row[96];
        std::snprintf(row, sizeof row, "(%d, %.10g, %s)", k, f, k % 7 == 3 ? "NULL" : (k % 2 ? "2.5" : "-1"));
        Exec("INSERT INTO " + t + " VALUES " + row);
    }
    const std::string sql = "SELECT k, f, g FROM " + t + " ORDER BY k";
    const std::vector<std::string> expected = OneRowRead(sql);
    for (UINT nRows : {2u, 7u, 500u}) {
        SCOPED_TRACE(nRows);
        CRowvane rs(&m_db);
        rs.SetBlockRows(nRows);
        rs.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly);
        EXPECT_TRUE(rs.IsBlockFetch());
        std::vector<std::string> got;
        for (size_t k = 0; !rs.IsEOF(); ++k, rs.MoveNext()) {
            got.push_back(Line(rs));
            ASSERT_LT(k, stored.size());
            // SQLite's REAL is a double: the stored float is its nearest.
            const float f = static_cast<float>(static_cast<double>(rs.Field(1)));
            EXPECT_EQ(std::memcmp(&f, &stored[k], sizeof f), 0) << "row " << k << ": " << f << " for " << stored[k];
            EXPECT_EQ(rs.Field(2).IsNull(), k % 7 == 3) << "row " << k;
        }
        EXPECT_EQ(got, expected);
    }
}

// Texts that one row per fetch reads whole read whole in blocks, and as the
// engine's own client prints them: many-byte characters within a declared
// length (PostgreSQL's driver gives 255 bytes for a VARCHAR(100)), columns
// of no length whose driver gives a size that is no limit (PostgreSQL's
// 255 for varchar, bpchar, json, arrays, xml, varbit and numeric), a long
// value on the first row (read at Open), expressions, and on SQLite a text
// longer than its declared size.
TEST_P(BlockFetch, EveryTextComesOutWhole)
{
    struct Column {
        const char* name;
        const char* type;
        std::vector<std::string> values;  // one SQL literal per row
    };
    const std::string numbers = Repeat("1234,", 199) + "1234";
    std::vector<Column> columns = {
        {"m", "VARCHAR(300)",
         {Literal(Repeat("é", 300)), "'x'", "NULL", Literal(Repeat("😀", 300)), Literal(Repeat("€", 299)), "''"}},
        {"n", "VARCHAR(100)",
         {Literal(Repeat("€", 100)), "'ab'", "NULL", Literal(Repeat("é", 100)), "'c'", Literal(Repeat("😀", 100))}},
        {"c", "CHAR(10)", {Literal(Repeat("é", 10)), "'ab'", "NULL", Literal(Repeat("€", 10)), "'c'", "'d'"}},
    };
    if (IsPg()) {
        const std::vector<Column> unsized = {
            {"v", "VARCHAR", {Literal(Repeat("v", 300)), "'s'", "NULL", Literal(Repeat("w", 5000)), "'é'", "''"}},
            {"b", "BPCHAR", {Literal(Repeat("b", 256)), "'s'", "NULL", Literal(Repeat("é", 3000)), "'t'", "''"}},
            {"j", "JSON", {Literal("[" + numbers + "]"), "'{}'", "NULL", Literal("\"" + Repeat("j", 9000) + "\""),
                           "'1'", "'[]'"}},
            {"jb", "JSONB", {Literal("[" + numbers + "]"), "'{}'", "NULL", Literal("{\"a\": \"" + Repeat("é", 400) +
                             "\"}"), "'1'", "'[]'"}},
            {"a", "INTEGER[]", {Literal("{" + numbers + "}"), "'{}'", "NULL", Literal("{" + numbers + "}"), "'{1}'",
                                "'{2,3}'"}},
            {"x", "XML", {Literal("<a>" + Repeat("x", 300) + "</a>"), "'<b/>'", "NULL", Literal("<c>" +
                          Repeat("é", 2000) + "</c>"), "'d'", "''"}},
            {"vb", "VARBIT", {"B'" + Repeat("10", 200) + "'", "B'1'", "NULL", "B'" + Repeat("1", 5000) + "'",
                              "B'0'", "B''"}},
            {"nu", "NUMERIC", {Repeat("9", 300), "1.5", "NULL", "-" + Repeat("1", 1000) + "." + Repeat("2", 500),
                               "0", "12345678901234567890123456789012345.678901"}},
        };
        columns.insert(columns.end(), unsized.begin(), unsized.end());
    }
    if (IsSqlite())
        columns.push_back({"s", "VARCHAR(5)", {Literal(Repeat("y", 5000)), "'z'", "NULL", Literal(Repeat("é", 3000)),
                                               "'abcde'", "''"}});
    const std::string t = Table("blocktext");
    std::string names = "k", create = "k INTEGER";
    for (const Column& c : columns) {
        names += std::string(", ") + c.name;
        create += std::string(", ") + c.name + " " + c.type;
    }
    Exec("CREATE TABLE " + t + " (" + create + ")" + (IsMaria() ? " CHARACTER SET utf8mb4" : ""));
    for (size_t row = 0; row < columns[0].values.size(); ++row) {
        std::string values = std::to_string(row + 1);
        for (const Column& c : columns)
            values += ", " + c.values[row];
        Exec("INSERT INTO " + t + " VALUES (" + values + ")");
    }
    const std::string concat = IsMaria() ? "CONCAT(m, 'x', n)" : "m || 'x' || n";
    const std::string gathered = IsPg() ? "string_agg(m, ',' ORDER BY k)" : IsMaria() ? "GROUP_CONCAT(m ORDER BY k)"
                                                                                      : "group_concat(m, ',')";
    struct Query {
        std::string sql;
        bool bBlocks;  // the open reads blocks
    };
    const Query queries[] = {
        {"SELECT " + names + " FROM " + t + " ORDER BY k", !IsSqlite()},
        {"SELECT k, upper(m), " + concat + ", substr(m, 2, 200) FROM " + t + " ORDER BY k", IsMaria()},
        {"SELECT " + gathered + " FROM (SELECT k, m FROM " + t + " ORDER BY k) AS o", false},
    };
    for (const Query& q : queries) {
        SCOPED_TRACE(q.sql);
        const std::vector<std::string> expected = OneRowRead(q.sql);
        EXPECT_EQ(OneRowTexts(q.sql), ClientRows(q.sql));
        for (UINT nRows : {2u, 500u}) {
            SCOPED_TRACE(nRows);
            bool bBlocks = false;
            EXPECT_EQ(BlockRead(q.sql, nRows, bBlocks), expected);
            EXPECT_EQ(bBlocks, q.bBlocks);
        }
    }
}

// Where the driver cannot read a row of a block again (PostgreSQL's, told
// here that it cannot), a text longer than its cell throws 22001 at its
// row, naming the column, after the rows before it, and reading goes on.
TEST_P(BlockFetch, ATextLongerThanItsCellFailsOnlyItsOwnRowWithoutAReread)
{
    if (!IsPg())
        GTEST_SKIP() << "PostgreSQL's columns of no length hold more than their driver's size";
    m_db.m_bRereadsBlockRows = FALSE;
    const std::string t = Table("blockcut");
    Exec("CREATE TABLE " + t + " (k INTEGER, v VARCHAR)");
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
    std::string message;
    try {
        rs.MoveNext();
    } catch (CDBException* e) {
        EXPECT_TRUE(CRowvane::IsBlockCut(*e));
        message = static_cast<LPCTSTR>(e->m_strStateNativeOrigin) + std::string(" ") +
                  static_cast<LPCTSTR>(e->m_strError);
        e->Delete();
    }
    EXPECT_EQ(message.rfind("State:22001", 0), 0u) << message;
    EXPECT_NE(message.find("column \"v\" of this row holds 5000 bytes"), std::string::npos) << message;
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
