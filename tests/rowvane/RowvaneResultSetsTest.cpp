// Every result of a statement: FlushResultSet moves to the next result with
// columns, a result read to its end leaves the connection usable, and a
// MariaDB call's outputs come from the row its driver sends after the
// procedure's own result sets.
#include "support/DbEngine.h"
#include "support/LogSink.h"
#include "support/Values.h"

using Rowvane::CRowvane;

namespace {

class ResultSets : public dbtest::DbEngineTest {
protected:
    // A statement that runs only while nothing else holds the connection.
    std::string Other() { return Scalar("SELECT 5"); }
    void ReadEveryResult(UINT nBlock);
};

TEST_P(ResultSets, EveryResultWithColumnsInTurn)
{
    if (IsMaria())
        GTEST_SKIP() << "MariaDB runs one statement per text: its procedures return several results below";
    if (!IsPg())
        GTEST_SKIP() << "SQLite's driver runs the first statement of a text only";
    for (UINT nBlock : {0u, 100u})
        ReadEveryResult(nBlock);
}

// The first result read in blocks (integers), the second one row per fetch.
void ResultSets::ReadEveryResult(UINT nBlock)
{
    SCOPED_TRACE(nBlock);
    std::vector<std::string> log;
    rvtest::LogSink sink{log, "A"};
    CRowvane rs(&m_db);
    rs.SetBlockRows(nBlock);
    rs.Advise(&sink);
    rs.Open(CRecordset::forwardOnly, "SELECT 1 AS a; SELECT 'two' AS b, 3 AS c UNION ALL SELECT 'four', 5",
            CRecordset::readOnly);
    EXPECT_EQ(rs.GetODBCFieldCount(), 1);
    EXPECT_EQ(testvalues::Whole(rs.Field(0)), 1);
    rs.MoveNext();
    ASSERT_TRUE(rs.IsEOF());
    log.clear();

    ASSERT_TRUE(rs.FlushResultSet());
    EXPECT_EQ(log, (std::vector<std::string>{"A:Move", "A:Requery"}));
    ASSERT_EQ(rs.GetODBCFieldCount(), 2);
    EXPECT_STREQ(rs.Column(0).Name(), "b");
    EXPECT_STREQ(rs.Field(0), "two");
    EXPECT_EQ(testvalues::Whole(rs.Field("c")), 3);
    rs.MoveNext();
    EXPECT_STREQ(rs.Field(0), "four");
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
    log.clear();
    EXPECT_FALSE(rs.FlushResultSet());
    EXPECT_TRUE(rs.IsEOF() && rs.IsBOF());
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(rs.FlushResultSet());

    // Requery starts again at the first result, with its own columns.
    rs.Requery();
    ASSERT_EQ(rs.GetODBCFieldCount(), 1);
    EXPECT_EQ(testvalues::Whole(rs.Field(0)), 1);
    EXPECT_TRUE(rs.FlushResultSet());
    EXPECT_EQ(rs.GetODBCFieldCount(), 2);
    EXPECT_STREQ(rs.Field(0), "two");
}

// A result without columns first (an INSERT's count), a failing statement
// after one that gave rows: its error is never lost.
TEST_P(ResultSets, CountsArePassedOverAndALaterFailureThrows)
{
    if (!IsPg())
        GTEST_SKIP() << "one statement per text on SQLite and MariaDB";
    const std::string t = Table("results");
    Exec("CREATE TABLE " + t + " (n integer)");
    CRowvane rs(&m_db);
    rs.Open(CRecordset::forwardOnly, ("INSERT INTO " + t + " VALUES (7); SELECT n FROM " + t).c_str(),
            CRecordset::readOnly);
    EXPECT_TRUE(rs.IsEOF());
    ASSERT_TRUE(rs.FlushResultSet());
    EXPECT_EQ(testvalues::Whole(rs.Field(0)), 7);
    rs.Close();

    // PostgreSQL's driver runs the whole text at once and fails it.
    EXPECT_DB_STATE(rs.Open(CRecordset::forwardOnly, "SELECT 1; SELECT 1 / count(*) FROM pg_class WHERE false",
                            CRecordset::readOnly),
                    "22012");
    EXPECT_FALSE(rs.IsOpen());
}

// MariaDB's connection runs nothing while a result is pending: a call read
// to its end has passed its status result; one with further result sets
// holds the connection until they are read or the recordset is closed.
TEST_P(ResultSets, CallsReadToTheirEndLeaveTheConnectionUsable)
{
    if (!IsMaria())
        GTEST_SKIP() << "MariaDB's procedures return result sets";
    const std::string twice = Routine("rv_twice");
    Exec("CREATE PROCEDURE " + twice + "(INOUT n INTEGER, IN k INTEGER) SET n = n * k");
    CRowvane call(&m_db);
    call.Param(0) = 21;
    call.Param(1) = 2;
    call.Open(CRecordset::forwardOnly, ("{call " + twice + "(?L, ?)}").c_str(), CRecordset::readOnly);
    for (; !call.IsEOF(); call.MoveNext()) {
    }
    EXPECT_EQ(static_cast<long>(call.Param(0)), 42);
    EXPECT_EQ(Other(), "5");

    const std::string two = Routine("rv_two");
    Exec("CREATE PROCEDURE " + two + "() BEGIN SELECT 1 AS a; SELECT 'two' AS b, 3 AS c; END");
    CRowvane rs(&m_db);
    rs.Open(CRecordset::forwardOnly, ("{call " + two + "()}").c_str(), CRecordset::readOnly);
    EXPECT_EQ(testvalues::Whole(rs.Field(0)), 1);
    rs.MoveNext();
    ASSERT_TRUE(rs.FlushResultSet());
    EXPECT_STREQ(rs.Field(0), "two");
    EXPECT_EQ(testvalues::Whole(rs.Field(1)), 3);
    rs.MoveNext();
    EXPECT_FALSE(rs.FlushResultSet());
    EXPECT_EQ(Other(), "5");

    rs.Requery();
    EXPECT_EQ(testvalues::Whole(rs.Field(0)), 1);
    rs.Close();
    EXPECT_EQ(Other(), "5");
}

// The procedure's own result row is not its OUT value: the value comes
// with the row of the outputs that follows, NULL included.
TEST_P(ResultSets, CallOutputsComeAfterTheProcedureResults)
{
    if (!IsMaria())
        GTEST_SKIP() << "MariaDB's procedures return result sets";
    const std::string p = Routine("rv_sel_out");
    Exec("CREATE PROCEDURE " + p + "(IN k INTEGER, OUT r INTEGER) BEGIN SELECT 7 AS a; SET r = NULLIF(k, 0) * 6; END");
    CRowvane rs(&m_db);
    rs.Param(0) = 7;
    rs.Open(CRecordset::forwardOnly, ("{call " + p + "(?, ?L)}").c_str(), CRecordset::readOnly);
    EXPECT_EQ(testvalues::Whole(rs.Field(0)), 7);
    EXPECT_TRUE(rs.Param(1).IsNull()) << "nothing came back yet";
    rs.MoveNext();
    ASSERT_TRUE(rs.FlushResultSet());
    rs.MoveNext();
    EXPECT_EQ(static_cast<long>(rs.Param(1)), 42);
    EXPECT_FALSE(rs.FlushResultSet());
    EXPECT_EQ(Other(), "5");

    rs.Param(0) = 0;
    rs.Requery();
    while (rs.FlushResultSet()) {
    }
    EXPECT_TRUE(rs.Param(1).IsNull());
    EXPECT_EQ(Other(), "5");
}

DBTEST_ENGINES(ResultSets);

}  // namespace
