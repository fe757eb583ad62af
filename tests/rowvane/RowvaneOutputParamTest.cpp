// Output parameters. On PostgreSQL {? = call f(?)} with
// UseServerSidePrepare=0 returns the function's value and no result set. On
// MariaDB, which refuses that escape, the function's value comes through a
// procedure's OUT parameter, and every call with one also returns the
// values as a one-row result; its driver leaves the indicator of a NULL OUT
// parameter as it was. On both, CALL p(?) of a procedure with an INOUT
// parameter fills the parameter and returns it as a one-row result.
#include "support/DbEngine.h"
#include "support/LogSink.h"
#include "support/Values.h"

using Rowvane::CRowvane;

namespace {

class OutputParams : public dbtest::DbEngineTest {
protected:
    void SetUp() override
    {
        dbtest::DbEngineTest::SetUp();
        if (IsSkipped())
            return;
        calls.OpenEx(Connect(IsPg() ? "UseServerSidePrepare=0" : "").c_str(), CDatabase::noOdbcDialog);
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
    if (IsMaria())
        GTEST_SKIP() << "MariaDB refuses {? = call f(?)} (1064): ProcedureOutParameterAndItsNull is its form";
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
    if (IsMaria())
        GTEST_SKIP() << "MariaDB refuses {? = call f(?)} (1064): ProcedureOutParameterAndItsNull is its form";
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
// MariaDB's driver cuts such a text without a warning (its indicator has the
// whole length).
TEST_P(OutputParams, LongOutputTextIsWholeOrRefused)
{
    const std::string f = Routine("rv_repeat");
    std::string sql;
    if (IsMaria()) {
        Exec("CREATE PROCEDURE " + f + "(IN n INTEGER, OUT s LONGTEXT) SET s = CONCAT(REPEAT('x', n - 1), 'y')");
        sql = "{call " + f + "(?, ?C)}";
    } else {
        Exec("CREATE FUNCTION " + f + "(n integer) RETURNS text LANGUAGE sql AS $$SELECT repeat('x', n - 1) || 'y'$$");
        sql = "{?C = call " + f + "(?)}";
    }
    const int in = IsMaria() ? 0 : 1;
    const int out = 1 - in;
    CRowvane rs(&calls);
    rs.Param(in) = 300;
    rs.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly);
    for (int n : {300, 5000, 8191}) {
        rs.Param(in) = n;
        rs.Requery();
        const std::string got = static_cast<const char*>(rs.Param(out));
        EXPECT_TRUE(got == std::string(static_cast<size_t>(n - 1), 'x') + "y") << n << ": " << got.size();
    }
    for (int n : {8192, 20000}) {
        rs.Param(in) = n;
        EXPECT_DB_STATE(rs.Requery(), "22001");
        EXPECT_STREQ(rs.Param(out), "") << n;
    }
    rs.Close();
    rs.Param(in) = 9000;
    EXPECT_DB_STATE(rs.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly), "22001");
    EXPECT_FALSE(rs.IsOpen());

    // An INOUT text that comes back longer than it went in.
    const std::string p = Routine("rv_grow");
    if (IsMaria())
        Exec("CREATE PROCEDURE " + p + "(INOUT s LONGTEXT) SET s = REPEAT(s, 20)");
    else
        Exec("CREATE PROCEDURE " + p + "(INOUT s text) LANGUAGE plpgsql AS $$BEGIN s := repeat(s, 20); END$$");
    CRowvane call(&calls);
    call.Param(0) = std::string(300, 'q').c_str();
    call.Open(CRecordset::forwardOnly, ("CALL " + p + "(?C)").c_str(), CRecordset::readOnly);
    EXPECT_EQ(std::string(static_cast<const char*>(call.Param(0))).size(), 6000u);
}

TEST_P(OutputParams, ProcedureInoutParameterAndItsOneRowResult)
{
    const std::string p = Routine("rv_double");
    if (IsMaria())
        Exec("CREATE PROCEDURE " + p + "(INOUT n INTEGER) SET n = CASE WHEN n < 0 THEN NULL ELSE n * 2 END");
    else
        Exec("CREATE PROCEDURE " + p +
             "(INOUT n integer) LANGUAGE plpgsql AS $$BEGIN n := CASE WHEN n < 0 THEN NULL ELSE n * 2 END; END$$");
    CRowvane rs(&calls);
    rs.Param(0) = 21;
    rs.Open(CRecordset::forwardOnly, ("CALL " + p + "(?L)").c_str(), CRecordset::readOnly);
    ASSERT_EQ(rs.GetODBCFieldCount(), 1);
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(testvalues::Whole(rs.Field(0)), 42);
    rs.MoveNext();
    EXPECT_EQ(static_cast<long>(rs.Param(0)), 42);
    EXPECT_FALSE(rs.FlushResultSet());

    rs.Param(0) = -1;
    rs.Requery();
    EXPECT_TRUE(rs.Field(0).IsNull());
    rs.MoveNext();
    EXPECT_EQ(rs.Param(0).IsNull(), 1) << "final once the results are read";
    rs.Param(0) = 5;
    rs.Requery();
    rs.MoveNext();
    EXPECT_EQ(static_cast<long>(rs.Param(0)), 10);
}

// A function's arguments may be typed markers, on the default connection
// too, and the call may follow comments.
TEST_P(OutputParams, FunctionArgumentsAreTypedMarkers)
{
    if (IsMaria())
        GTEST_SKIP() << "MariaDB refuses {? = call f(?)} (1064): ProcedureOutParameterAndItsNull is its form";
    const std::string f = Routine("rv_label");
    Exec("CREATE FUNCTION " + f + "(n integer, s text) RETURNS text LANGUAGE sql AS $$SELECT s || (n + 1)$$");
    for (const char* extra : {"", "UseServerSidePrepare=0"}) {
        CDatabase db;
        db.OpenEx(Connect(extra).c_str(), CDatabase::noOdbcDialog);
        CRowvane rs(&db);
        rs.Param(1) = 41;
        rs.Param(2) = "n=";
        rs.Open(CRecordset::forwardOnly, ("-- label\n/* the next */ {?C = call " + f + "(?L, ?C)}").c_str(),
                CRecordset::readOnly);
        EXPECT_STREQ(rs.Param(0), "n=42") << extra;
        rs.Param(1) = SQL_NULL;
        rs.Requery();
        EXPECT_EQ(rs.Param(0).IsNull(), 1) << extra;
        EXPECT_STREQ(rs.Param(2), "n=") << extra;
    }
}

// A typed marker never assigned, or given SQL_NULL, goes as NULL: the
// function's value still comes back through the return marker, and a
// procedure's INOUT parameter receives NULL.
TEST_P(OutputParams, NullTypedMarkersOnTheCallPaths)
{
    if (IsMaria())
        GTEST_SKIP() << "MariaDB refuses the function escape; its procedures are tested below";
    const std::string f = Routine("rv_given");
    Exec("CREATE FUNCTION " + f + "(n integer) RETURNS integer LANGUAGE sql AS 'SELECT COALESCE(n, -1)'");
    CRowvane fn(&calls);
    fn.Param(1) = 5;
    fn.Open(CRecordset::forwardOnly, ("{?L = call " + f + "(?)}").c_str(), CRecordset::readOnly);
    EXPECT_EQ(static_cast<long>(fn.Param(0)), 5);
    fn.Param(0) = SQL_NULL;
    fn.Param(1) = SQL_NULL;
    fn.Requery();
    EXPECT_EQ(static_cast<long>(fn.Param(0)), -1);

    const std::string p = Routine("rv_seen");
    Exec("CREATE PROCEDURE " + p +
         "(INOUT n integer) LANGUAGE plpgsql AS $$BEGIN n := CASE WHEN n IS NULL THEN 100 ELSE n + 1 END; END$$");
    CRowvane proc(&calls);
    proc.Open(CRecordset::forwardOnly, ("CALL " + p + "(?L)").c_str(), CRecordset::readOnly);
    EXPECT_EQ(static_cast<long>(proc.Param(0)), 100);
    proc.Param(0) = 1;
    proc.Requery();
    EXPECT_EQ(static_cast<long>(proc.Param(0)), 2);
    proc.Param(0) = SQL_NULL;
    proc.Requery();
    EXPECT_EQ(static_cast<long>(proc.Param(0)), 100);
}

// A procedure's OUT parameters of each kind, an input through a bare
// marker: the values come back, and a NULL reads back as null, also right
// after a call that gave a value.
TEST_P(OutputParams, ProcedureOutParameterAndItsNull)
{
    if (!IsMaria())
        GTEST_SKIP() << "the function form above is PostgreSQL's";
    const std::string p = Routine("rv_out");
    Exec("CREATE PROCEDURE " + p +
         "(IN n INTEGER, OUT r INTEGER, OUT s VARCHAR(40)) BEGIN SET r = NULLIF(n, 0) + 1; "
         "SET s = IF(n = 0, NULL, CONCAT('n is ', n)); END");
    CRowvane rs(&calls);
    rs.Advise(&sink);
    rs.Param(0) = 41;
    rs.Open(CRecordset::forwardOnly, ("{call " + p + "(?, ?L, ?C)}").c_str(), CRecordset::readOnly);
    ASSERT_EQ(rs.GetODBCFieldCount(), 2) << "the one-row result of the OUT values";
    EXPECT_EQ(testvalues::Whole(rs.Field(0)), 42);
    rs.MoveNext();
    EXPECT_EQ(static_cast<long>(rs.Param(1)), 42) << "final once the results are read";
    EXPECT_STREQ(rs.Param(2), "n is 41");

    rs.Param(0) = 0;  // both results NULL
    rs.Requery();
    EXPECT_FALSE(rs.FlushResultSet());
    EXPECT_EQ(rs.Param(1).IsNull(), 1);
    EXPECT_EQ(rs.Param(2).IsNull(), 1);
    rs.Param(0) = 9;
    rs.Requery();
    rs.MoveNext();
    EXPECT_EQ(static_cast<long>(rs.Param(1)), 10);
    EXPECT_STREQ(rs.Param(2), "n is 9");
}

INSTANTIATE_TEST_SUITE_P(Engines, OutputParams, testing::Values(dbtest::Engine::Postgres, dbtest::Engine::MariaDB),
                         dbtest::EngineName);

}  // namespace
