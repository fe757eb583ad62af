// One whole life of a recordset on SQLite, for tests/valgrind.sh: open,
// fetch 20,000 rows reading every value, edit, add, delete, requery, reopen
// on a second connection, close. Also an ordinary test of the same flow.
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <platform/Database.h>
#include <platform/DBException.h>
#include <rowvane/Rowvane.h>

#include "support/Databases.h"

using Rowvane::CRowvane;
using Rowvane::CTabbedString;

namespace {

// Must equal the literal 20000 in the recursive INSERT below, since the first pass over the table
// expects exactly this many rows.
const long kRows = 20000;

// Reads every value of the current row as its type and as text.
size_t ReadRow(CRowvane& rs)
{
    size_t bytes = 0;
    for (int i = 0; i < rs.Fields().Columns(); ++i) {
        Rowvane::CQueryVar& v = rs.Field(i);
        // A NULL column is skipped before the cast to text, so it adds nothing to the sum.
        if (v.IsNull())
            continue;
        bytes += strlen(static_cast<const char*>(v));
    }
    CTabbedString line;
    line = rs;
    return bytes + line.GetLength();
}

TEST(LeakRun, OpenFetchEditRequeryReopenClose)
{
    testdb::TempSqlite file;
    CDatabase db;
    db.OpenEx(file.Connect().c_str(), CDatabase::noOdbcDialog);
    db.ExecuteSQL("CREATE TABLE big (id INTEGER PRIMARY KEY, n INTEGER, r REAL, s VARCHAR(40), "
                  "d TIMESTAMP, b BLOB)");
    db.ExecuteSQL("WITH RECURSIVE g(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM g WHERE x < 20000) "
                  "INSERT INTO big SELECT x, x * 3, x / 7.0, 'row ' || x, '2003-07-04 09:30:15', "
                  "CASE WHEN x % 100 = 0 THEN NULL ELSE randomblob(16) END FROM g");

    auto rs = std::make_unique<CRowvane>(&db);
    // Set before Open runs the query: with id > 0 every row from 1 to 20000 qualifies.
    rs->Param(0) = 0L;
    ASSERT_TRUE(rs->Open(CRecordset::dynaset, "SELECT id, n, r, s, d, b FROM big WHERE id > ?L ORDER BY id",
                         CRecordset::none));
    long rows = 0;
    size_t bytes = 0;
    for (; !rs->IsEOF(); rs->MoveNext()) {
        bytes += ReadRow(*rs);
        ++rows;
    }
    EXPECT_EQ(rows, kRows);
    EXPECT_GT(bytes, 0u);

    rs->MoveFirst();
    rs->Edit();
    // Columns count from 0 in SELECT order, so 3 is s and 5 is b.
    rs->Field(3) = "edited";
    rs->Field(5) = SQL_NULL;
    EXPECT_TRUE(rs->Update());
    rs->AddNew();
    rs->Field(0) = kRows + 1;
    rs->Field(1) = 1L;
    rs->Field(3) = "added";
    EXPECT_TRUE(rs->Update());
    rs->MoveLast();
    rs->Delete();

    // Ids above 19990 are the ten rows 19991 to 20000 plus the added 20001, less the one deleted.
    // Whether MoveLast reached 20000 or 20001, ten remain.
    rs->Param(0) = kRows - 10;
    EXPECT_TRUE(rs->Requery());
    rows = 0;
    for (; !rs->IsEOF(); rs->MoveNext()) {
        ReadRow(*rs);
        ++rows;
    }
    EXPECT_GE(rows, 10);

    CDatabase second;
    second.OpenEx(file.Connect().c_str(), CDatabase::noOdbcDialog);
    // Back to 0 so that the first row after ReOpen is id 1 again; its edited text shows that the
    // second connection reads what the first one wrote.
    rs->Param(0) = 0L;
    EXPECT_TRUE(rs->ReOpen(&second));
    EXPECT_FALSE(rs->IsEOF());
    EXPECT_STREQ(static_cast<const char*>(rs->Field(3)), "edited");
    rs->Close();
    // The recordset is closed and destroyed while both connection objects still exist; only then
    // do they close.
    rs.reset();
    second.Close();
    db.Close();
}

}  // namespace
