// CRecordset: when a statement is prepared. The first execution runs the
// text directly; a statement with parameters is prepared at its first
// Requery and re-executed from then on (probes/ReexecuteProbe.cpp: every
// driver restarts it from the first row); executeDirect never prepares.
#include <cstdlib>
#include <vector>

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

    // What marks a prepare on db's server since the last call: on MariaDB
    // the number of prepares (one digit), on PostgreSQL the plans' times.
    std::string PrepareMark(CDatabase& db)
    {
        const char* sql = IsMaria() ? "SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS "
                                      "WHERE VARIABLE_NAME = 'COM_STMT_PREPARE'"
                                    : "SELECT string_agg(prepare_time::text, ',') FROM pg_prepared_statements";
        if (!IsMaria() && !IsPg())
            return "";
        HSTMT hstmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, db.m_hdbc, &hstmt);
        char text[512] = "";
        SQLLEN ind = 0;
        if (SQL_SUCCEEDED(SQLExecDirect(hstmt, (SQLCHAR*)sql, SQL_NTS)) && SQL_SUCCEEDED(SQLFetch(hstmt)))
            SQLGetData(hstmt, 1, SQL_C_CHAR, text, sizeof text, &ind);
        SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
        if (IsPg())
            return ind == SQL_NULL_DATA ? "-" : text;
        const long nCount = std::atol(text);
        const std::string mark = std::to_string(nCount - m_nLastPrepares);
        m_nLastPrepares = nCount;
        return mark;
    }

    std::string m_table;
    long m_nLastPrepares = 0;  // PrepareMark's last count on MariaDB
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

// Ten Requeries with new values each read the new first rows, and only the
// first prepares: counted by the server (MariaDB's Com_stmt_prepare, the
// time PostgreSQL's plan was made). Run with every way the drivers read or
// prepare, and once more as on a driver that resumes a closed cursor (the
// connection's answer set so by hand), where every Requery prepares.
TEST_P(PrepareTest, RequeriesAfterTheFirstExecuteWithoutPreparing)
{
    const std::vector<std::string> options =
        IsPg() ? std::vector<std::string>{"UseServerSidePrepare=1", "UseServerSidePrepare=0",
                                          "UseDeclareFetch=1;Fetch=2"}
               : ReadingOptions();
    for (const std::string& option : options) {
        for (bool bResumes : {false, true}) {
            SCOPED_TRACE(option + (bResumes ? " resuming" : ""));
            CDatabase db;
            db.OpenEx(Connect(option).c_str());
            EXPECT_TRUE(db.RestartsPrepared());
            if (bResumes)
                db.m_nRestartsPrepared = 0;
            AboveSet rs(&db, true);
            rs.m_minId = 0;
            rs.Open(CRecordset::forwardOnly, Select(true).c_str());
            rs.MoveNext();
            PrepareMark(db);
            const std::string own = PrepareMark(db);  // the counting query's own prepare
            std::vector<std::string> marks;
            for (int i = 0; i < 10; ++i) {
                rs.m_minId = i % 3;
                rs.Requery();
                EXPECT_EQ(rs.m_id, i % 3 + 1) << "Requery " << i;
                if (i % 3 == 0) {
                    rs.MoveNext();
                    EXPECT_EQ(rs.m_id, 2) << "Requery " << i;
                }
                marks.push_back(PrepareMark(db));
            }
            for (int i = 1; i < 10; ++i) {
                if (IsMaria()) {
                    EXPECT_EQ(std::stol(marks[i]), std::stol(own) + (bResumes ? 1 : 0)) << "Requery " << i;
                }
                if (IsPg() && option == "UseServerSidePrepare=1") {
                    EXPECT_EQ(marks[i] == marks[i - 1], !bResumes) << "Requery " << i << ": " << marks[i];
                }
            }
        }
    }
}

// Asking the driver whether it restarts a prepared statement runs a
// statement of its own: inside a transaction it leaves the transaction
// going, and the answer stays for the connection.
TEST_P(PrepareTest, AskingWhetherTheDriverRestartsLeavesATransactionGoing)
{
    ASSERT_TRUE(m_db.BeginTrans());
    Exec("INSERT INTO " + m_table + " VALUES (4)");
    EXPECT_TRUE(m_db.RestartsPrepared());
    EXPECT_TRUE(m_db.RestartsPrepared());
    Exec("INSERT INTO " + m_table + " VALUES (5)");
    EXPECT_TRUE(m_db.CommitTrans());
    EXPECT_EQ(Scalar("SELECT count(*) FROM " + m_table), "5");
}

DBTEST_ENGINES(PrepareTest);
