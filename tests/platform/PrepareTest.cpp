// CRecordset: when a statement is prepared. The first execution runs the
// text directly; a statement with parameters is prepared at its first
// Requery and re-executed from then on; executeDirect never prepares.
#include "support/DbEngine.h"
#include "support/DbRecordsets.h"

using namespace dbtest;

namespace {

// The lowest id above a bound lower limit.
class AboveSet : public CRecordset {
public:
    AboveSet(CDatabase* pdb, bool bParam) : CRecordset(pdb)
    {
        m_nFields = 1;
        m_nParams = bParam ? 1 : 0;
    }
    LONG m_id = 0;
    LONG m_minId = 0;

    void DoFieldExchange(CFieldExchange* pFX) override
    {
        if (m_nParams) {
            pFX->SetFieldType(CFieldExchange::inputParam);
            RFX_Long(pFX, "", m_minId);
        }
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Long(pFX, "id", m_id);
    }
};

}  // namespace

class PrepareTest : public DbEngineTest {
protected:
    void SetUp() override
    {
        DbEngineTest::SetUp();
        if (IsSkipped())
            return;
        m_table = Table("prep");
        Fill();
    }
    void Fill()
    {
        Exec("CREATE TABLE " + m_table + " (id INTEGER PRIMARY KEY)");
        Exec("INSERT INTO " + m_table + " VALUES (1)");
        Exec("INSERT INTO " + m_table + " VALUES (2)");
        Exec("INSERT INTO " + m_table + " VALUES (3)");
    }
    std::string Select(bool bParam) const
    {
        return "SELECT id FROM " + m_table + (bParam ? " WHERE id > ?" : "") + " ORDER BY id";
    }
    // The number of plans the PostgreSQL server holds for this connection.
    std::string Plans() { return IsPg() ? Scalar("SELECT count(*) FROM pg_prepared_statements") : ""; }

    std::string m_table;
};

// Each case opens, reads, requeries twice with new values and, on
// PostgreSQL, counts the server's plans after the open and each Requery.
TEST_P(PrepareTest, OnlyARequeryWithParametersPrepares)
{
    struct Case {
        const char* name;
        bool bParam;
        DWORD dwOptions;
        const char* plans;  // after Open, the first and the second Requery
    };
    const Case cases[] = {
        {"default open with a parameter", true, CRecordset::none, "011"},
        {"default open without parameters", false, CRecordset::none, "000"},
        {"executeDirect with a parameter", true, CRecordset::executeDirect, "000"},
    };
    for (const Case& c : cases) {
        AboveSet rs(&m_db, c.bParam);
        rs.m_minId = 1;
        rs.Open(CRecordset::forwardOnly, Select(c.bParam).c_str(), c.dwOptions);
        std::string plans = Plans();
        EXPECT_EQ(rs.m_id, c.bParam ? 2 : 1) << c.name;
        rs.m_minId = 2;
        rs.Requery();
        plans += Plans();
        EXPECT_EQ(rs.m_id, c.bParam ? 3 : 1) << c.name;
        rs.m_minId = 0;
        rs.Requery();
        plans += Plans();
        EXPECT_EQ(rs.m_id, 1) << c.name;
        rs.MoveNext();
        EXPECT_EQ(rs.m_id, 2) << c.name;
        if (IsPg()) {
            EXPECT_EQ(plans, c.plans) << c.name;
        }
        rs.Close();
    }
}

// A Requery whose preparation fails throws and leaves the recordset able to
// prepare and run again once the statement can. SQLite prepares at once;
// the PostgreSQL driver prepares only when it executes, and loses memory of
// its own when that execution fails, so it is left out.
TEST_P(PrepareTest, RequeryAfterAFailedPreparationPreparesAgain)
{
    if (IsPg())
        GTEST_SKIP() << "the driver prepares at the execution";
    AboveSet rs(&m_db, true);
    rs.m_minId = 1;
    rs.Open(CRecordset::forwardOnly, Select(true).c_str());
    Exec("DROP TABLE " + m_table);
    bool bThrew = false;
    try {
        rs.Requery();
    } catch (CDBException* e) {
        e->Delete();
        bThrew = true;
    }
    EXPECT_TRUE(bThrew);
    Fill();
    rs.m_minId = 2;
    rs.Requery();
    EXPECT_EQ(rs.m_id, 3);
    rs.m_minId = 0;
    rs.Requery();
    EXPECT_EQ(rs.m_id, 1);
}

DBTEST_ENGINES(PrepareTest);
