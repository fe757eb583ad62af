// Plain ODBC, no library code: what the drivers do with a block of rows
// (SQL_ATTR_ROW_ARRAY_SIZE above 1, arrays bound by column), which block
// fetch relies on.
//
// MariaDB's driver (Connector/ODBC 3.1.15) writes SQL_C_FLOAT arrays at the
// step of a double: row i lands at element 2i, so the second half of the
// rows goes past the array's end, into whatever follows it. SQLite's does
// the same (its REAL columns are doubles, so block fetch never binds one
// so). Every driver writes SQL_C_DOUBLE arrays right, with the double of
// the value its SQL_C_FLOAT gives: block fetch reads single-precision
// columns so.
//
// SQLSetPos(SQL_POSITION) on a row of the block, then SQLGetData, reads
// that row whole on PostgreSQL's driver (odbc-postgresql 13.02), and the
// next fetch goes on after the block; block fetch reads a text longer than
// its cell so there. MariaDB's driver, which claims SQL_GD_BLOCK, gives
// the first row's value and the fetch after loses rows; SQLite's refuses
// in step mode (HY000) and without it reads another row and loses rows.
// PostgreSQL's driver also says 255 characters and bytes (its
// MaxVarcharSize) for columns of no length, whose values are any length,
// and 255 bytes for a VARCHAR(100), whose values take up to 400 bytes of
// UTF-8. (For an array it says the longest value it has fetched.)
//
// The faulty forms are kept as disabled cases, to be run by hand:
//   tests/test_probes --gtest_also_run_disabled_tests --gtest_filter='*Block*'
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include "probes/PlainOdbc.h"
#include "support/Databases.h"

namespace {

enum class Engine { Sqlite, SqliteStepping, Postgres, PostgresCursor, MariaDB };

const char* NameOf(Engine engine);

void PrintTo(Engine engine, std::ostream* os) { *os << NameOf(engine); }

const char* NameOf(Engine engine)
{
    switch (engine) {
    case Engine::Sqlite: return "Sqlite";
    case Engine::SqliteStepping: return "SqliteStepping";
    case Engine::Postgres: return "Postgres";
    case Engine::PostgresCursor: return "PostgresCursor";
    case Engine::MariaDB: return "MariaDB";
    }
    return "?";
}

// A connection and one statement on it, the table rv_probe_block of
// (k INTEGER, f <single>, v VARCHAR(300)) holding rows 1 to 6: f is k + 0.5
// but NULL on row 3, v is k's digit but 'x' repeated 300 times on rows 2
// and 5.
class BlockProbe : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        const Engine engine = GetParam();
        std::string connect = m_sqlite.Connect(engine == Engine::SqliteStepping ? "StepAPI=1" : "");
        if (engine == Engine::Postgres || engine == Engine::PostgresCursor)
            connect = testdb::PgConnect() + (engine == Engine::PostgresCursor ? ";UseDeclareFetch=1;Fetch=2" : "");
        if (engine == Engine::MariaDB)
            connect = testdb::MariaConnect();
        if (connect.empty() || connect[0] == ';')
            GTEST_SKIP() << "no server for " << NameOf(engine);
        m_odbc.reset(new Odbc(connect, SQL_OV_ODBC3));
        ASSERT_TRUE(m_odbc->Connected());
        const std::string single = engine == Engine::MariaDB ? "FLOAT" : "REAL";
        m_odbc->Exec("DROP TABLE IF EXISTS rv_probe_block");
        ASSERT_TRUE(SQL_SUCCEEDED(m_odbc->Exec("CREATE TABLE rv_probe_block (k INTEGER, f " + single + ", v VARCHAR(300))")));
        for (int k = 1; k <= 6; ++k) {
            const std::string f = k == 3 ? "NULL" : std::to_string(k) + ".5";
            const std::string v = k == 2 || k == 5 ? std::string(300, 'x') : std::to_string(k);
            m_odbc->Exec("INSERT INTO rv_probe_block VALUES (" + std::to_string(k) + ", " + f + ", '" + v + "')");
        }
        m_statement.reset(new Statement(*m_odbc));
        m_stmt = m_statement->m_stmt;
    }
    void TearDown() override
    {
        m_statement.reset();
        if (m_odbc)
            m_odbc->Exec("DROP TABLE IF EXISTS rv_probe_block");
    }
    // Runs sql with blocks of nRows rows.
    void ExecuteInBlocks(const char* sql, SQLULEN nRows)
    {
        SQLSetStmtAttr(m_stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(nRows), 0);
        SQLSetStmtAttr(m_stmt, SQL_ATTR_ROWS_FETCHED_PTR, &m_nFetched, 0);
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(m_stmt, (SQLCHAR*)sql, SQL_NTS)));
    }

    testdb::TempSqlite m_sqlite;
    std::unique_ptr<Odbc> m_odbc;
    std::unique_ptr<Statement> m_statement;
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;  // m_statement's
    SQLULEN m_nFetched = 0;
};

std::string ProbeName(const testing::TestParamInfo<Engine>& info) { return NameOf(info.param); }

// The single-precision column in one block of six rows, bound as doubles
// or as floats; the float array has room for twice the rows, so that a
// driver writing at a double's step stays within it.
class DoubleArray : public BlockProbe {};

TEST_P(DoubleArray, HoldsEachRowAtItsElement)
{
    ASSERT_NO_FATAL_FAILURE(ExecuteInBlocks("SELECT f FROM rv_probe_block ORDER BY k", 6));
    double cells[6] = {};
    SQLLEN ind[6] = {};
    SQLBindCol(m_stmt, 1, SQL_C_DOUBLE, cells, sizeof cells[0], ind);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(m_stmt)));
    ASSERT_EQ(m_nFetched, 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(ind[i] == SQL_NULL_DATA, i == 2) << "row " << i;
        if (i != 2) {
            EXPECT_EQ(cells[i], i + 1.5) << "row " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, DoubleArray, testing::Values(Engine::Sqlite, Engine::Postgres, Engine::MariaDB),
                         ProbeName);

class FloatArray : public BlockProbe {};

TEST_P(FloatArray, HoldsEachRowAtItsElement)
{
    ASSERT_NO_FATAL_FAILURE(ExecuteInBlocks("SELECT f FROM rv_probe_block ORDER BY k", 6));
    float cells[12] = {};
    SQLLEN ind[6] = {};
    SQLBindCol(m_stmt, 1, SQL_C_FLOAT, cells, sizeof cells[0], ind);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(m_stmt)));
    ASSERT_EQ(m_nFetched, 6u);
    for (int i = 0; i < 6; ++i) {
        if (i != 2) {
            EXPECT_EQ(cells[i], i + 1.5f) << "row " << i << "; element " << 2 * i << " holds " << cells[2 * i];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, FloatArray, testing::Values(Engine::Postgres), ProbeName);
INSTANTIATE_TEST_SUITE_P(DISABLED_Faulty, FloatArray, testing::Values(Engine::Sqlite, Engine::MariaDB), ProbeName);

// Reads the text column of each row of blocks of four into cells of ten
// bytes, and every cut one again from the driver's row: each row's value
// whole, every row once.
class BlockReread : public BlockProbe {};

TEST_P(BlockReread, RowOfABlockReadsWhole)
{
    ASSERT_NO_FATAL_FAILURE(ExecuteInBlocks("SELECT k, v FROM rv_probe_block ORDER BY k", 4));
    SQLINTEGER keys[4] = {};
    SQLLEN keyInd[4] = {};
    char cells[4][11] = {};
    SQLLEN ind[4] = {};
    SQLBindCol(m_stmt, 1, SQL_C_LONG, keys, sizeof keys[0], keyInd);
    SQLBindCol(m_stmt, 2, SQL_C_CHAR, cells, sizeof cells[0], ind);
    std::vector<std::string> rows;
    while (SQL_SUCCEEDED(SQLFetch(m_stmt))) {
        for (SQLULEN i = 0; i < m_nFetched; ++i) {
            // A cut cell may lack its terminator (MariaDB's).
            std::string v(cells[i], strnlen(cells[i], sizeof cells[i]));
            if (ind[i] >= static_cast<SQLLEN>(sizeof cells[i])) {
                char whole[512] = "";
                SQLLEN got = 0;
                const bool bRead = SQL_SUCCEEDED(SQLSetPos(m_stmt, static_cast<SQLSETPOSIROW>(i + 1), SQL_POSITION,
                                                           SQL_LOCK_NO_CHANGE)) &&
                                   SQL_SUCCEEDED(SQLGetData(m_stmt, 2, SQL_C_CHAR, whole, sizeof whole, &got));
                v = bRead ? whole : "<refused>";
            }
            rows.push_back(std::to_string(keys[i]) + ":" + v);
        }
    }
    const std::string x(300, 'x');
    EXPECT_EQ(rows, (std::vector<std::string>{"1:1", "2:" + x, "3:3", "4:4", "5:" + x, "6:6"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, BlockReread, testing::Values(Engine::Postgres, Engine::PostgresCursor), ProbeName);
INSTANTIATE_TEST_SUITE_P(DISABLED_Faulty, BlockReread,
                         testing::Values(Engine::Sqlite, Engine::SqliteStepping, Engine::MariaDB), ProbeName);

// The sizes PostgreSQL's driver gives: characters, and bytes that are no
// limit for a column of no length and too few for a VARCHAR(100).
class PostgresSizes : public BlockProbe {};

TEST_P(PostgresSizes, TwoHundredFiftyFiveForColumnsOfNoLength)
{
    m_odbc->Exec("DROP TABLE IF EXISTS rv_probe_sizes");
    ASSERT_TRUE(SQL_SUCCEEDED(m_odbc->Exec("CREATE TABLE rv_probe_sizes (v varchar, b bpchar, j json, n varchar(100))")));
    m_odbc->Exec("INSERT INTO rv_probe_sizes VALUES (repeat('v', 300), repeat('b', 300), '[1]', repeat('€', 100))");
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(m_stmt, (SQLCHAR*)"SELECT v, b, j, n FROM rv_probe_sizes", SQL_NTS)));
    const SQLULEN sizes[] = {255, 255, 255, 100};
    for (SQLUSMALLINT col = 1; col <= 4; ++col) {
        SQLULEN size = 0;
        SQLLEN octets = 0;
        SQLDescribeCol(m_stmt, col, nullptr, 0, nullptr, nullptr, &size, nullptr, nullptr);
        SQLColAttribute(m_stmt, col, SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr, &octets);
        EXPECT_EQ(size, sizes[col - 1]) << "column " << col;
        // For json it says 0 bytes here, 255 in other statements.
        if (col != 3) {
            EXPECT_EQ(octets, 255) << "column " << col;
        }
    }
    SQLCloseCursor(m_stmt);
    m_odbc->Exec("DROP TABLE rv_probe_sizes");
}

INSTANTIATE_TEST_SUITE_P(Engines, PostgresSizes, testing::Values(Engine::Postgres), ProbeName);

}  // namespace
