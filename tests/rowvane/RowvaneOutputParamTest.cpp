// Output parameters of statements without a result set, on PostgreSQL:
// {? = call f(?)} with UseServerSidePrepare=0 returns the function's value
// and no result set; CALL p(?) of a procedure with an INOUT parameter fills
// the parameter and also returns it as a one-row result.
#include "support/DbEngine.h"
#include "support/LogSink.h"

using Rowvane::CRowvane;

namespace {

class OutputParams : public dbtest::DbEngineTest {
protected:
    void SetUp() override
    {
        dbtest::DbEngineTest::SetUp();
        if (IsSkipped())
            return;
        calls.OpenEx(Connect("UseServerSidePrepare=0").c_str(), CDatabase::noOdbcDialog);
    }
    void TearDown() override
    {
        calls.Close();
        dbtest::DbEngineTest::TearDown();
    }

    CDatabase calls;
    std::vector<std::string> log;
    rvtest::LogSink sink{log, "A"};
};

TEST_P(OutputParams, FunctionValueComesBackThroughTheFixup)
{
    const std::string f = Routine("rv_next");
    Exec("CREATE FUNCTION " + f + "(n integer) RETURNS integer LANGUAGE sql AS 'SELECT NULLIF(n, 0) + 1'");
    CRowvane rs(&calls);
    rs.Advise(&sink);
    rs.Param(1) = 41;
    rs.Open(CRecordset::forwardOnly, ("{?L = call " + f + "(?)}").c_str(), CRecordset::readOnly);
    EXPECT_TRUE(rs.IsBOF() && rs.IsEOF());
    EXPECT_EQ(rs.GetODBCFieldCount(), 0);
    EXPECT_EQ(static_cast<long>(rs.Param(0)), 42);
    EXPECT_EQ(log, (std::vector<std::string>{"A:Open"}));

    rs.Param(1) = 0;  // the function returns NULL
    rs.Requery();
    EXPECT_EQ(rs.Param(0).IsNull(), 1);
    rs.Param(1) = 9;
    rs.Requery();
    EXPECT_EQ(static_cast<long>(rs.Param(0)), 10);
    EXPECT_EQ(log, (std::vector<std::string>{"A:Open", "A:Move", "A:Requery", "A:Move", "A:Requery"}));
}

TEST_P(OutputParams, TextFunctionValueAndItsNull)
{
    const std::string f = Routine("rv_greet");
    Exec("CREATE FUNCTION " + f + "(s text) RETURNS text LANGUAGE sql AS $$SELECT 'hello ' || s$$");
    CRowvane rs(&calls);
    rs.Param(1) = "world";
    rs.Open(CRecordset::forwardOnly, ("{?C = call " + f + "(?)}").c_str(), CRecordset::readOnly);
    EXPECT_STREQ(rs.Param(0), "hello world");
    rs.Param(1) = SQL_NULL;
    rs.Requery();
    EXPECT_EQ(rs.Param(0).IsNull(), 1);
}

// An output text is never cut: up to the buffer's 8,191 characters it comes
// back whole; a longer one throws 22001 and the parameter holds no part of it.
TEST_P(OutputParams, LongOutputTextIsWholeOrRefused)
{
    const std::string f = Routine("rv_repeat");
    Exec("CREATE FUNCTION " + f + "(n integer) RETURNS text LANGUAGE sql AS $$SELECT repeat('x', n - 1) || 'y'$$");
    const std::string sql = "{?C = call " + f + "(?)}";
    CRowvane rs(&calls);
    rs.Param(1) = 300;
    rs.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly);
    for (int n : {300, 5000, 8191}) {
        rs.Param(1) = n;
        rs.Requery();
        const std::string got = static_cast<const char*>(rs.Param(0));
        EXPECT_TRUE(got == std::string(static_cast<size_t>(n - 1), 'x') + "y") << n << ": " << got.size();
    }
    for (int n : {8192, 20000}) {
        rs.Param(1) = n;
        EXPECT_DB_STATE(rs.Requery(), "22001");
        EXPECT_STREQ(rs.Param(0), "") << n;
    }
    rs.Close();
    rs.Param(1) = 9000;
    EXPECT_DB_STATE(rs.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly), "22001");
    EXPECT_FALSE(rs.IsOpen());

    // An INOUT text that comes back longer than it went in.
    const std::string p = Routine("rv_grow");
    Exec("CREATE PROCEDURE " + p + "(INOUT s text) LANGUAGE plpgsql AS $$BEGIN s := repeat(s, 20); END$$");
    CRowvane call(&calls);
    call.Param(0) = std::string(300, 'q').c_str();
    call.Open(CRecordset::forwardOnly, ("CALL " + p + "(?C)").c_str(), CRecordset::readOnly);
    EXPECT_EQ(std::string(static_cast<const char*>(call.Param(0))).size(), 6000u);
}

TEST_P(OutputParams, ProcedureInoutParameterAndItsOneRowResult)
{
    const std::string p = Routine("rv_double");
    Exec("CREATE PROCEDURE " + p +
         "(INOUT n integer) LANGUAGE plpgsql AS $$BEGIN n := CASE WHEN n < 0 THEN NULL ELSE n * 2 END; END$$");
    CRowvane rs(&calls);
    rs.Param(0) = 21;
    rs.Open(CRecordset::forwardOnly, ("CALL " + p + "(?L)").c_str(), CRecordset::readOnly);
    ASSERT_EQ(rs.GetODBCFieldCount(), 1);
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(static_cast<long>(rs.Field(0)), 42);
    EXPECT_EQ(static_cast<long>(rs.Param(0)), 42);

    rs.Param(0) = -1;
    rs.Requery();
    EXPECT_TRUE(rs.Field(0).IsNull());
    EXPECT_EQ(rs.Param(0).IsNull(), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, OutputParams, testing::Values(dbtest::Engine::Postgres), dbtest::EngineName);

}  // namespace
