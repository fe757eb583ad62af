// The platform's fetch path (Move and its fix-up exchange) allocates
// nothing per row for scalar, date and text columns that fit their buffers.
#include "support/DbEngine.h"
#include "support/DbRecordsets.h"
#include "support/HeapCounter.h"

using namespace dbtest;

class FetchAlloc : public DbEngineTest {};

TEST_P(FetchAlloc, MovingAllocatesNothingPerRow)
{
    const std::string t = Table("fetchalloc");
    Exec(AllTypesDDL(t, GetParam()));
    m_db.BeginTrans();
    for (int k = 1; k <= 500; ++k) {
        // Every fourth s is NULL; the others end in two blanks, giving the stripping switched on
        // below something to remove.
        const std::string text = k % 4 == 0 ? "NULL" : "'row " + std::to_string(k) + "  '";
        Exec("INSERT INTO " + t + " (id, b, y, i, f, d, t, s) VALUES (" + std::to_string(k) + ", " +
             (k % 2 ? (IsPg() ? "true" : "1") : (IsPg() ? "false" : "0")) + ", " + std::to_string(k % 200) + ", " +
             (k % 5 == 0 ? "NULL" : std::to_string(-k)) + ", " + std::to_string(k) + ".5, " + std::to_string(k) +
             ".25, '2003-07-04 09:30:15', " + text + ")");
    }
    m_db.CommitTrans();
    m_db.m_bStripTrailingSpaces = TRUE;
    const std::string sql = "SELECT id, b, y, i, f, d, t, s FROM " + t + " ORDER BY id";
    for (UINT type : {UINT(CRecordset::forwardOnly), UINT(CRecordset::snapshot)}) {
        AllTypesSet rs(&m_db, false);
        rs.Open(type, sql.c_str());
        // Open leaves row 1 current, so this move to row 2 runs before counting starts and the sum
        // below misses id 1.
        rs.MoveNext();
        long sum = 0;
        int nulls = 0;
        heapcount::Scope scope;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            sum += rs.m_id;
            // Index 7 is 0-based: s, the eighth column selected.
            nulls += rs.IsFieldStatusNull(7) ? 1 : 0;
        }
        // A forward-only cursor cannot scroll back, so just the snapshot repeats moves, still
        // inside the counted scope.
        if (type == CRecordset::snapshot) {
            rs.MoveFirst();
            for (int k = 0; k < 100; ++k)
                rs.MoveNext();
            for (int k = 0; k < 50; ++k)
                rs.MovePrev();
            rs.MoveLast();
        }
        EXPECT_EQ(scope.Allocated(), 0u) << type;
        // Ids 1 to 500 add up to 125250; without row 1 that leaves 125249.
        EXPECT_EQ(sum, 500 * 501 / 2 - 1) << type;
        // Rows 4, 8, up to 500 make 500 / 4 = 125 nulls; the skipped row 1 has text, so none is
        // lost.
        EXPECT_EQ(nulls, 125) << type;
    }
}

DBTEST_ENGINES(FetchAlloc);
