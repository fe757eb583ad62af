// The platform's fetch path (Move and its fix-up exchange) allocates
// nothing per row for scalar, date and text columns that fit their buffers.
#include "AllocCounter.h"
#include "support/DbEngine.h"
#include "support/DbRecordsets.h"

using namespace dbtest;

namespace {

class ScalarsSet : public CRecordset2 {
public:
    explicit ScalarsSet(CDatabase* pdb) : CRecordset2(pdb) { m_nFields = 8; }
    LONG m_id = 0;
    BOOL m_b = FALSE;
    BYTE m_y = 0;
    int m_i = 0;
    float m_f = 0;
    double m_d = 0;
    TIMESTAMP_STRUCT m_t = {};
    CString m_s;

    void DoFieldExchange(CFieldExchange* pFX) override
    {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Long(pFX, "id", m_id);
        RFX_Bool(pFX, "b", m_b);
        RFX_Byte(pFX, "y", m_y);
        RFX_Int(pFX, "i", m_i);
        RFX_Single(pFX, "f", m_f);
        RFX_Double(pFX, "d", m_d);
        RFX_Date(pFX, "t", m_t);
        CTamsel::RFX_Text(pFX, "s", m_s, 255, SQL_VARCHAR, 0);
    }
};

}  // namespace

class FetchAlloc : public DbEngineTest {};

TEST_P(FetchAlloc, MovingAllocatesNothingPerRow)
{
    const std::string t = Table("fetchalloc");
    Exec(AllTypesDDL(t, IsPg()));
    m_db.BeginTrans();
    for (int k = 1; k <= 500; ++k) {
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
        ScalarsSet rs(&m_db);
        rs.Open(type, sql.c_str());
        rs.MoveNext();
        long sum = 0;
        int nulls = 0;
        alloccount::Scope scope;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            sum += rs.m_id;
            nulls += rs.IsFieldStatusNull(7) ? 1 : 0;
        }
        if (type == CRecordset::snapshot) {
            rs.MoveFirst();
            for (int k = 0; k < 100; ++k)
                rs.MoveNext();
            for (int k = 0; k < 50; ++k)
                rs.MovePrev();
            rs.MoveLast();
        }
        EXPECT_EQ(scope.Count(), 0u) << type;
        EXPECT_EQ(sum, 500 * 501 / 2 - 1) << type;
        EXPECT_EQ(nulls, 125) << type;
    }
}

DBTEST_ENGINES(FetchAlloc);
