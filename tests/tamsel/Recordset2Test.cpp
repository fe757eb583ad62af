// CRecordset2: its class record, default open type, and Move over a
// statement with parameters and no result columns.
#include "support/DbEngine.h"
#include "support/DbRecordsets.h"

using namespace dbtest;

TEST(Recordset2, ClassRecordAndDefaultType)
{
    CRecordset2 detached;
    EXPECT_EQ(detached.m_nDefaultType, static_cast<UINT>(CRecordset::snapshot));
    EXPECT_EQ(detached.m_pDatabase, nullptr);
    CDatabase db;
    CRecordset2 onDb(&db);
    EXPECT_EQ(onDb.m_nDefaultType, static_cast<UINT>(CRecordset::snapshot));
    EXPECT_EQ(onDb.m_pDatabase, &db);

    const CRuntimeClass* rc = onDb.GetRuntimeClass();
    EXPECT_EQ(rc, RUNTIME_CLASS(CRecordset2));
    EXPECT_STREQ(rc->m_lpszClassName, "CRecordset2");
    EXPECT_EQ(rc->m_nObjectSize, static_cast<int>(sizeof(CRecordset2)));
    // Schema 0xFFFF and a null create function are the record of a class that supports neither
    // serialization nor creation by name.
    EXPECT_EQ(rc->m_wSchema, 0xFFFFu);
    EXPECT_EQ(rc->m_pfnCreateObject, nullptr);
    EXPECT_EQ(rc->m_pNextClass, nullptr);
    EXPECT_EQ(rc->m_pfnGetBaseClass(), RUNTIME_CLASS(CRecordset));
    EXPECT_EQ(CRecordset2::_GetBaseClass(), RUNTIME_CLASS(CRecordset));
    EXPECT_STREQ(RUNTIME_CLASS(CRecordset)->m_lpszClassName, "CRecordset");
    EXPECT_TRUE(onDb.IsKindOf(RUNTIME_CLASS(CRecordset)));
    // Equal sizes show that the derived class takes no storage of its own.
    EXPECT_EQ(sizeof(CRecordset2), sizeof(CRecordset));
}

namespace {

// "{? = call f(?)}": the function's value comes back in parameter 1.
class CallSet : public CRecordset2 {
public:
    // Two parameters, matching the two RFX_Text calls below. m_nFields keeps its base value, as
    // the call has no result columns to exchange.
    explicit CallSet(CDatabase* pdb) : CRecordset2(pdb) { m_nParams = 2; }
    CString m_result;
    CString m_arg;
    UINT m_nResultType = CFieldExchange::outputParam;
    int m_nExchanges = 0;

    void DoFieldExchange(CFieldExchange* pFX) override
    {
        ++m_nExchanges;
        pFX->SetFieldType(m_nResultType);
        // Parameters are numbered in the order of these calls: the function's result is 0 and the
        // argument 1, the same order as the markers in the call text. Swapping them would bind the
        // argument to the result's marker.
        CTamsel::RFX_Text(pFX, "", m_result, 255, SQL_VARCHAR, 0);
        pFX->SetFieldType(CFieldExchange::inputParam);
        CTamsel::RFX_Text(pFX, "", m_arg, 255, SQL_VARCHAR, 0);
    }
};

}  // namespace

class Recordset2Test : public DbEngineTest {};

TEST_P(Recordset2Test, MoveWithoutResultColumnsFixesUpTheParameters)
{
    if (IsMaria())
        GTEST_SKIP() << "MariaDB refuses {? = call f(?)} (1064), and its calls with OUT parameters return "
                        "a result set: OutputParams.ProcedureOutParameterAndItsNull is its form";
    if (!IsPg())
        GTEST_SKIP() << "SQLite has no functions callable with output parameters";
    // The process id keeps test runs against the same server from replacing each other's function.
    const std::string fn = "shout_" + std::to_string(getpid());
    CDatabase db;
    db.OpenEx(Connect("UseServerSidePrepare=0").c_str());
    db.ExecuteSQL(("CREATE OR REPLACE FUNCTION " + fn +
                   "(x varchar) RETURNS varchar AS $$ SELECT CASE WHEN x = 'null' THEN NULL "
                   "ELSE x || '!' END $$ LANGUAGE sql")
                      .c_str());
    CallSet rs(&db);
    rs.m_arg = "hey";
    rs.Open(CRecordset::forwardOnly, ("{? = call " + fn + "(?)}").c_str());
    EXPECT_EQ(rs.GetODBCFieldCount(), 0);
    EXPECT_STREQ(rs.m_result, "hey!");
    // The output parameter's indicator is the length of what came back: "hey!" is 4.
    EXPECT_EQ(*rs.GetFieldLengthBuffer(0, CFieldExchange::outputParam), 4);
    EXPECT_FALSE(rs.IsParamStatusNull(0));
    // Taken after Open, whose own passes also count, so that the loop measures just what each Move
    // adds.
    const int nExchanges = rs.m_nExchanges;
    // With no result columns Move fetches nothing: whatever the row count or fetch type, it runs
    // one fix-up pass over the parameters. The first round therefore ends at nExchanges + 1 and
    // the second at nExchanges + 2, with neither end-of-set flag raised.
    for (long rows : {1L, -5L}) {
        rs.Move(rows, SQL_FETCH_PRIOR);
        EXPECT_EQ(rs.m_nExchanges, nExchanges + (rows == 1 ? 1 : 2));
        EXPECT_FALSE(rs.IsEOF());
        EXPECT_FALSE(rs.IsBOF());
        EXPECT_STREQ(rs.m_result, "hey!");
    }
    rs.m_arg = "null";
    // Requery executes the call again with the new argument. The function answers 'null' with
    // NULL, so the earlier "hey!" must give way to an empty string, a set null flag and a
    // SQL_NULL_DATA indicator.
    rs.Requery();
    EXPECT_TRUE(rs.IsParamStatusNull(0));
    EXPECT_TRUE(rs.m_result.IsEmpty());
    EXPECT_EQ(*rs.GetFieldLengthBuffer(0, CFieldExchange::outputParam), SQL_NULL_DATA);
    rs.Close();
    db.ExecuteSQL(("DROP FUNCTION " + fn + "(varchar)").c_str());
}

// The fix-up reaches input/output parameters and leaves input ones alone,
// also where the statement has result columns.
TEST_P(Recordset2Test, FixupOfInputOutputAndInputParameters)
{
    const std::string t = Table("inout");
    Exec("CREATE TABLE " + t + " (id INTEGER, s VARCHAR(20))");
    Exec("INSERT INTO " + t + " VALUES (1, 'a'), (2, 'b')");
    class InOutSet : public CRecordset2 {
    public:
        explicit InOutSet(CDatabase* pdb) : CRecordset2(pdb)
        {
            m_nParams = 2;
            m_nFields = 1;
        }
        CString m_inout, m_in, m_s;
        void DoFieldExchange(CFieldExchange* pFX) override
        {
            // The two parameters take indexes 0 and 1 in this order, while the column is counted
            // separately and is field 0 again.
            pFX->SetFieldType(CFieldExchange::inoutParam);
            CTamsel::RFX_Text(pFX, "", m_inout, 255, SQL_VARCHAR, 0);
            pFX->SetFieldType(CFieldExchange::inputParam);
            CTamsel::RFX_Text(pFX, "", m_in, 255, SQL_VARCHAR, 0);
            pFX->SetFieldType(CFieldExchange::outputColumn);
            CTamsel::RFX_Text(pFX, "s", m_s, 255, SQL_VARCHAR, 0);
        }
    } rs(&m_db);
    rs.m_inout = "a";
    rs.m_in = "b";
    rs.Open(CRecordset::snapshot, ("SELECT s FROM " + t + " WHERE s IN (?, ?) ORDER BY s").c_str());
    SQLLEN* inout = rs.GetFieldLengthBuffer(0, CFieldExchange::inoutParam);
    SQLLEN* in = rs.GetFieldLengthBuffer(1, CFieldExchange::inputParam);
    EXPECT_EQ(*inout, 1) << "fixed up to the text's length";
    EXPECT_EQ(*in, SQL_NTS) << "input parameters are not fixed up";
    *inout = SQL_NULL_DATA;
    *in = SQL_NULL_DATA;
    // Both indicators were just set to NULL by hand. The move to row "b" runs the fix-up, which
    // turns the input/output parameter into an empty null one and leaves the input parameter's
    // text and status as they were.
    rs.MoveNext();
    EXPECT_STREQ(rs.m_s, "b");
    EXPECT_TRUE(rs.IsParamStatusNull(0));
    EXPECT_TRUE(rs.m_inout.IsEmpty());
    EXPECT_FALSE(rs.IsParamStatusNull(1));
    EXPECT_STREQ(rs.m_in, "b");
    EXPECT_FALSE(rs.IsFieldStatusNull(0)) << "the columns' null flags stay";
}

TEST_P(Recordset2Test, MoveWithResultColumnsIsTheBaseMove)
{
    const std::string t = Table("base");
    Exec(AllTypesDDL(t, GetParam()));
    Exec("INSERT INTO " + t + " (id) VALUES (1)");
    AllTypesSet rs(&m_db);
    // The default-type constant makes Open use m_nDefaultType, which the constructor left at
    // snapshot.
    rs.Open(AFX_DB_USE_DEFAULT_TYPE, ("SELECT id, b, y, i, f, d, t, s, x FROM " + t).c_str());
    EXPECT_TRUE(rs.CanScroll()) << "snapshot by default";
    // The table has one row, so the first MoveNext reaches the end and the second, with no current
    // row, throws.
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_DB_STATE(rs.MoveNext(), "HY109");
}

TEST_P(Recordset2Test, MoveWithNeitherColumnsNorParametersDoesNothing)
{
    const std::string t = Table("nothing");
    Exec("CREATE TABLE " + t + " (id INTEGER)");
    class PlainSet : public CRecordset2 {
    public:
        using CRecordset2::CRecordset2;
        int m_nExchanges = 0;
        void DoFieldExchange(CFieldExchange*) override { ++m_nExchanges; }
    } rs(&m_db);
    // Open already executes the INSERT. The count is taken after it, so any exchange made by the
    // two moves would show.
    rs.Open(CRecordset::forwardOnly, ("INSERT INTO " + t + " VALUES (5)").c_str());
    const int n = rs.m_nExchanges;
    rs.Move(1);
    rs.Move(-5, SQL_FETCH_ABSOLUTE);
    EXPECT_EQ(rs.m_nExchanges, n);
    EXPECT_EQ(Scalar("SELECT id FROM " + t), "5");
}

DBTEST_ENGINES(Recordset2Test);
