// CRowvane's exchange allocates nothing per row once an open is under way:
// parameters and fields are exchanged in place, columns turning null and
// back keep their storage (a date column's texts too), and a notification
// to a sink costs nothing; an
// allocation that fails while a row is stored leaves no cut row.
#include <cstring>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include <platform/AfxDb.h>
#include <rowvane/Rowvane.h>

#include "support/Databases.h"
#include "support/HeapCounter.h"

namespace {

TEST(RowvaneFetchAlloc, MovesAllocateNothingInTheSteadyState)
{
    testdb::TempSqlite file;
    CDatabase db;
    db.OpenEx(file.Connect().c_str(), CDatabase::noOdbcDialog);
    db.ExecuteSQL("CREATE TABLE t (k INTEGER, d DOUBLE, s VARCHAR(20), ts TIMESTAMP, i SMALLINT, y TINYINT, "
                  "b BIT, big BIGINT, tx TIMESTAMP)");
    db.ExecuteSQL("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 1000) "
                  "INSERT INTO t SELECT k, CASE k % 3 WHEN 0 THEN NULL ELSE k * 0.5 END, "
                  "CASE k % 3 WHEN 0 THEN NULL ELSE 'row ' || k END, '2003-07-04 09:30:15', k % 100, k % 200, "
                  "k % 2, k * 1000000000, CASE k % 4 WHEN 0 THEN NULL ELSE 'day ' || (k % 97) END FROM n");

    // One row per call, and blocks (which take no BIT column, and on SQLite
    // no text or date column: any column there may hold a text of any
    // length) of a size that puts block ends inside the counted rows.
    struct Case {
        UINT nBlockRows;
        const char* columns;
        int nDateTexts;  // rows of the counted ones whose tx is a text
    };
    for (const Case& c : {Case{0, "k, d, s, ts, i, y, b, big, tx", 675}, Case{64, "k, d, i, y, big", 0}}) {
        SCOPED_TRACE(c.nBlockRows);
        Rowvane::CRowvane rs(&db);
        Rowvane::CRowvaneDefaultSink sink;
        rs.Advise(&sink);
        rs.SetBlockRows(c.nBlockRows);
        rs.Param(0) = 1;
        rs.Param(1) = "none";
        rs.Open(CRecordset::forwardOnly,
                (std::string("SELECT ") + c.columns + " FROM t WHERE k >= ?L AND s <> ? OR s IS NULL").c_str(),
                CRecordset::readOnly);
        EXPECT_EQ(rs.IsBlockFetch(), c.nBlockRows != 0);
        for (int i = 0; i < 10; ++i)
            rs.MoveNext();

        long sum = 0;
        int nulls = 0;
        int texts = 0;
        heapcount::Scope scope;
        for (int i = 0; i < 900 && !rs.IsEOF(); ++i) {
            sum += static_cast<long>(rs.Field(0));
            nulls += rs.Field(1).IsNull();
            texts += c.nDateTexts != 0 && rs.Field("tx").m_dwType == DBVT_STRING;
            rs.MoveNext();
        }
        EXPECT_EQ(scope.Allocated(), 0u);
        EXPECT_GT(sum, 0);
        EXPECT_EQ(nulls, 300);
        EXPECT_EQ(texts, c.nDateTexts);
    }
}

// Memory that runs out while a fetched row is stored (here reading a text
// longer than its buffer) leaves no cut row: the recordset has no current
// row, every field is null, and the next move reads the next row whole.
TEST(RowvaneFetchAlloc, FetchThatFailsHalfWayLeavesNoCurrentRow)
{
    REQUIRE_HEAP_COUNTER();
    testdb::TempSqlite file;
    CDatabase db;
    db.OpenEx(file.Connect().c_str(), CDatabase::noOdbcDialog);
    db.ExecuteSQL("CREATE TABLE t (k INTEGER PRIMARY KEY, long_text VARCHAR(8000), s VARCHAR(20))");
    db.ExecuteSQL("INSERT INTO t VALUES (1, 'short', 'one-one-one')");
    db.ExecuteSQL("INSERT INTO t VALUES (2, printf('%.5000c', 'x'), 'two')");
    db.ExecuteSQL("INSERT INTO t VALUES (3, 'short', 'three')");

    Rowvane::CRowvane rs(&db);
    rs.Open(CRecordset::snapshot, "SELECT k, long_text, s FROM t ORDER BY k", CRecordset::none);
    heapcount::FailNextAllocation();
    bool thrown = false;
    try {
        rs.MoveNext();
    } catch (CMemoryException* e) {
        thrown = true;
        e->Delete();
    } catch (const std::bad_alloc&) {
        thrown = true;
    }
    ASSERT_TRUE(thrown);
    EXPECT_TRUE(rs.IsDeleted());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(rs.Field(i).IsNull()) << i;
    try {
        rs.Edit();
        ADD_FAILURE() << "Edit without a current row";
    } catch (CDBException* e) {
        EXPECT_EQ(std::string(e->m_strStateNativeOrigin).rfind("State:HY109", 0), 0u);
        e->Delete();
    }
    rs.MoveNext();
    EXPECT_EQ(static_cast<long>(rs.Field(0)), 3);
    EXPECT_STREQ(rs.Field(2), "three");
    rs.MovePrev();
    EXPECT_EQ(static_cast<long>(rs.Field(0)), 2);
    EXPECT_EQ(std::string(static_cast<const char*>(rs.Field(1))).size(), 5000u);
    EXPECT_STREQ(rs.Field(2), "two");
}

}  // namespace
