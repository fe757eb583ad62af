// Query timeouts, Cancel from another thread and login timeouts: a stopped
// statement fails with its driver's state and a last record naming it, and
// the recordset and the connection go on.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <rowvane/Rowvane.h>

#include "support/DbEngine.h"
#include "support/SilentListener.h"

using namespace dbtest;
using Rowvane::CRowvane;

namespace {

struct Failure {
    std::string state;  // m_strStateNativeOrigin
    std::string error;  // m_strError
};

// The texts of the CDBException fn throws; "<no exception>" when none.
Failure FailureOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (CDBException* e) {
        Failure f{static_cast<LPCTSTR>(e->m_strStateNativeOrigin), static_cast<LPCTSTR>(e->m_strError)};
        e->Delete();
        return f;
    }
    return {"<no exception>", ""};
}

std::string LastLine(const std::string& text) { return text.substr(text.rfind('\n') + 1); }

// Calls cancel every 20 ms until the scope ends: the statement is reached
// once it runs, whenever that is.
class Canceller {
public:
    explicit Canceller(std::function<void()> cancel)
        : m_thread([this, cancel] {
              while (!m_bDone) {
                  cancel();
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          })
    {
    }
    ~Canceller()
    {
        m_bDone = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_bDone{false};
    std::thread m_thread;
};

}  // namespace

class CancelTest : public DbEngineTest {
protected:
    // One parameter: Quick() makes it return at once, Slow() run for half a minute.
    std::string SlowQuery() const
    {
        if (IsPg())
            return "SELECT pg_sleep(?D)";
        if (IsMaria())
            return "SELECT SLEEP(?D)";
        return "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < ?L) SELECT count(*) FROM c";
    }
    void Quick(CRowvane& rs) const { SetLength(rs, false); }
    void Slow(CRowvane& rs) const { SetLength(rs, true); }
    // The text the driver gets for SlowQuery when slow, markers bare.
    std::string SlowText() const
    {
        if (IsPg())
            return "SELECT pg_sleep(30)";
        if (IsMaria())
            return "SELECT SLEEP(30)";
        return "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 300000000) SELECT count(*) "
               "FROM c";
    }
    // The state the engine's driver gives a stopped statement.
    std::string StoppedState() const { return IsPg() ? "57014" : IsMaria() ? "70100" : "S1000"; }

    void ExpectStopped(const Failure& f, const std::string& why, const std::string& sql) const
    {
        EXPECT_EQ(f.state.rfind("State:" + StoppedState(), 0), 0u) << f.state;
        EXPECT_EQ(LastLine(f.state).rfind("State:" + StoppedState() + ",Native:0,Origin:[Rowvane platform]", 0), 0u)
            << f.state;
        EXPECT_EQ(LastLine(f.error), why + sql) << f.error;
    }

private:
    void SetLength(CRowvane& rs, bool bSlow) const
    {
        if (GetParam() == Engine::Sqlite)
            rs.Param(0) = bSlow ? 300000000L : 1L;
        else
            rs.Param(0) = bSlow ? 30.0 : 0.0;
    }
};

TEST_P(CancelTest, QueryTimeoutStopsOpenRequeryAndExecuteSqlAndTheyGoOn)
{
    m_db.SetQueryTimeout(1);
    // PostgreSQL's driver keeps the timeout itself, the others' the library.
    const std::string why = IsPg() ? "The statement was stopped, with a query timeout of 1 s: "
                                   : "The statement ran past the query timeout of 1 s: ";
    CString sent;
    CRowvane::ScanMarkers(SlowQuery().c_str(), sent);
    CRowvane rs(&m_db);
    Slow(rs);
    ExpectStopped(FailureOf([&] { rs.Open(CRecordset::forwardOnly, SlowQuery().c_str(), CRecordset::readOnly); }), why,
                  static_cast<LPCTSTR>(sent));
    EXPECT_FALSE(rs.IsOpen());

    Quick(rs);
    ASSERT_TRUE(rs.Open(CRecordset::forwardOnly, SlowQuery().c_str(), CRecordset::readOnly));
    Slow(rs);
    ExpectStopped(FailureOf([&] { rs.Requery(); }), why, static_cast<LPCTSTR>(sent));
    Quick(rs);
    EXPECT_TRUE(rs.Requery());
    EXPECT_FALSE(rs.IsEOF());

    ExpectStopped(FailureOf([&] { Exec(SlowText()); }), why, SlowText());
    EXPECT_EQ(Scalar("SELECT 7"), "7");
}

TEST_P(CancelTest, CancelFromAnotherThreadStopsTheStatementAndTheRecordsetGoesOn)
{
    for (bool bRecordset : {true, false}) {
        SCOPED_TRACE(bRecordset ? "CRecordset::Cancel" : "CDatabase::Cancel");
        CRowvane rs(&m_db);
        Slow(rs);
        CString sent;
        CRowvane::ScanMarkers(SlowQuery().c_str(), sent);
        Failure f;
        {
            const Canceller canceller([&] { bRecordset ? rs.Cancel() : m_db.Cancel(); });
            f = FailureOf([&] { rs.Open(CRecordset::forwardOnly, SlowQuery().c_str(), CRecordset::readOnly); });
        }
        ExpectStopped(f, "The statement was cancelled: ", static_cast<LPCTSTR>(sent));
        Quick(rs);
        ASSERT_TRUE(rs.Open(CRecordset::forwardOnly, SlowQuery().c_str(), CRecordset::readOnly));
        EXPECT_FALSE(rs.IsEOF());
    }
    Failure f;
    {
        const Canceller canceller([&] { m_db.Cancel(); });
        f = FailureOf([&] { Exec(SlowText()); });
    }
    ExpectStopped(f, "The statement was cancelled: ", SlowText());
    EXPECT_EQ(Scalar("SELECT 7"), "7");
}

// A cancel outside an execution would close the cursor (ODBC 2 behaviour):
// between fetches it must not touch the statement.
TEST_P(CancelTest, CancelBetweenFetchesLeavesTheRowsAlone)
{
    CRowvane rs(&m_db);
    rs.Open(CRecordset::forwardOnly, "SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3", CRecordset::readOnly);
    int nRows = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        rs.Cancel();
        m_db.Cancel();
        ++nRows;
    }
    EXPECT_EQ(nRows, 3);
}

DBTEST_ENGINES(CancelTest);

// A server that accepts the connection and never answers: the login
// timeout ends the attempt while the listener still holds it.
TEST(LoginTimeout, EndsTheWaitForAServerThatNeverAnswers)
{
    const std::string servers[] = {testdb::PgConnect(), testdb::MariaConnect()};
    if (servers[0].empty() || servers[1].empty())
        GTEST_SKIP() << "needs ROWVANE_TEST_PG and ROWVANE_TEST_MARIADB";
    for (const std::string& connect : servers) {
        SCOPED_TRACE(connect.substr(0, connect.find(';')));
        testdb::SilentListener listener(60);
        ASSERT_NE(listener.Port(), 0);
        CDatabase db;
        db.SetLoginTimeout(1);
        const Failure f = FailureOf([&] { db.OpenEx(testdb::WithPort(connect, listener.Port()).c_str()); });
        EXPECT_EQ(f.state.rfind("State:08", 0), 0u) << f.state;
        EXPECT_TRUE(listener.Accepted());
        EXPECT_FALSE(listener.Released()) << "the attempt waited for the listener to give up";
        EXPECT_FALSE(db.IsOpen());
        EXPECT_TRUE(db.OpenEx(connect.c_str())) << "the same timeout on a real server";
    }
}
