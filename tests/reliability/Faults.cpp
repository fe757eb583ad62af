// Faults from outside: the PostgreSQL server stopped in the middle of a
// fetch, an update and an open; a statement cancelled by the server; and a
// row changed by another connection between fetch and update.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "reliability/Reliability.h"

using Rowvane::CRowvane;

namespace reliability {
namespace {

std::string Env(const char* name)
{
    const char* s = std::getenv(name);
    return s ? s : "";
}

bool RunPgScript(const char* command)
{
    const std::string line = "\"" + Env("ROWVANE_PG_SCRIPT") + "\" " + command + " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

// A connection-failure SQLSTATE: class 08, or the driver's general
// communication error.
bool IsConnectionFailure(const Thrown& t)
{
    return t.kind == "CDBException" && (t.state.compare(0, 2, "08") == 0 || t.state == "57P01");
}

// Each test halts the server and always starts it again on the way out.
class ServerFault : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_PG();
        if (Env("ROWVANE_PG_SCRIPT").empty())
            GTEST_SKIP() << "ROWVANE_PG_SCRIPT not set: the server cannot be halted";
        m_connect = testdb::PgConnect();
        auto db = Connect(m_connect);
        // Committed rows must survive the immediate stop.
        Exec(*db, "SET synchronous_commit = on");
        Exec(*db, "DROP TABLE IF EXISTS fault");
        Exec(*db, "CREATE TABLE fault (id INTEGER PRIMARY KEY, n INTEGER, s VARCHAR(40))");
        Exec(*db, "INSERT INTO fault SELECT g, g, 'row ' || g FROM generate_series(1, 5000) g");
    }

    void TearDown() override
    {
        if (m_halted) {
            EXPECT_TRUE(RunPgScript("resume"));
            m_halted = false;
        }
    }

    void Halt()
    {
        ASSERT_TRUE(RunPgScript("halt"));
        m_halted = true;
    }

    void Resume()
    {
        ASSERT_TRUE(RunPgScript("resume"));
        m_halted = false;
    }

    // After the fault: a new connection works, and the failed recordset
    // opens again on it with its saved arguments.
    void Recover(CRowvane& rs, long expectFirst)
    {
        Resume();
        std::unique_ptr<CDatabase> db;
        const Thrown connected = Capture([&] { db = Connect(m_connect); });
        ASSERT_EQ(connected.kind, "none") << connected.state << " " << connected.message;
        const Thrown reopened = Capture([&] { rs.ReOpen(db.get()); });
        ASSERT_EQ(reopened.kind, "none") << reopened.state << " " << reopened.message;
        ASSERT_TRUE(rs.IsOpen());
        ASSERT_FALSE(rs.IsEOF());
        EXPECT_EQ(static_cast<long>(rs.Field(0)), expectFirst);
        rs.Close();
        Exec(*db, "DROP TABLE IF EXISTS fault", true);
        printf("fault injected (%s): survived\n",
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    std::string m_connect;
    bool m_halted = false;
};

TEST_F(ServerFault, StopDuringFetchRaisesAConnectionFailure)
{
    // Rows come from the server in blocks of 50, so fetching goes back to it.
    auto db = Connect(m_connect + ";UseDeclareFetch=1;Fetch=50");
    auto rs = std::make_unique<CRowvane>(db.get());
    rs->Open(CRecordset::forwardOnly, "SELECT id, s FROM fault ORDER BY id", CRecordset::readOnly);
    for (int i = 0; i < 10; ++i)
        rs->MoveNext();
    EXPECT_EQ(static_cast<long>(rs->Field(0)), 11);
    Halt();
    const Thrown t = Capture([&] {
        for (int i = 0; i < 5000 && !rs->IsEOF(); ++i)
            rs->MoveNext();
    });
    EXPECT_TRUE(IsConnectionFailure(t)) << t.kind << " " << t.state << " " << t.message;
    rs->Close();
    db->Close();
    Recover(*rs, 1);
    rs.reset();
    db.reset();
}

TEST_F(ServerFault, StopDuringUpdateRaisesAConnectionFailure)
{
    auto db = Connect(m_connect);
    CRowvane rs(db.get());
    rs.Open(CRecordset::dynaset, "SELECT id, n FROM fault WHERE id = 7", CRecordset::none);
    rs.Edit();
    rs.Field(1) = 700L;
    Halt();
    const Thrown t = Capture([&] { rs.Update(); });
    EXPECT_TRUE(IsConnectionFailure(t)) << t.kind << " " << t.state << " " << t.message;
    const Thrown cancelled = Capture([&] { rs.CancelUpdate(); });
    EXPECT_NE(cancelled.kind, "unknown");
    rs.Close();
    db.reset();  // destroyed while the server is down
    Recover(rs, 7);
}

TEST_F(ServerFault, StopBeforeAnOpenRaisesAConnectionFailure)
{
    auto db = Connect(m_connect);
    CRowvane rs(db.get());
    Halt();
    const Thrown t = Capture([&] {
        rs.Open(CRecordset::forwardOnly, "SELECT id FROM fault ORDER BY id", CRecordset::readOnly);
    });
    EXPECT_TRUE(IsConnectionFailure(t)) << t.kind << " " << t.state << " " << t.message;
    EXPECT_FALSE(rs.IsOpen());
    db->Close();
    Recover(rs, 1);
}

TEST_F(ServerFault, StopWhileTheServerRunsTheOpenRaisesAConnectionFailure)
{
    auto db = Connect(m_connect);
    CRowvane rs(db.get());
    std::thread halter([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        m_halted = RunPgScript("halt");
    });
    const Thrown t = Capture([&] {
        rs.Open(CRecordset::forwardOnly, "SELECT id FROM fault, pg_sleep(2) ORDER BY id", CRecordset::readOnly);
    });
    halter.join();
    ASSERT_TRUE(m_halted);
    EXPECT_TRUE(IsConnectionFailure(t)) << t.kind << " " << t.state << " " << t.message;
    EXPECT_FALSE(rs.IsOpen());
    rs.Close();
    db.reset();
    // The saved text still sleeps; the recovered open waits it out once.
    Recover(rs, 1);
}

TEST(ServerCancel, StatementTimeoutGivesItsState)
{
    REQUIRE_PG();
    auto db = Connect(testdb::PgConnect());
    Exec(*db, "SET statement_timeout = 200");
    CRowvane rs(db.get());
    const Thrown t = Capture([&] {
        rs.Open(CRecordset::forwardOnly, "SELECT pg_sleep(5)", CRecordset::readOnly);
    });
    EXPECT_EQ(t.kind, "CDBException");
    EXPECT_EQ(t.state, "57014") << t.message;
    EXPECT_NE(t.message.find("statement timeout"), std::string::npos) << t.message;
    // The connection stays usable.
    Exec(*db, "SET statement_timeout = 0");
    rs.Open(CRecordset::forwardOnly, "SELECT 42", CRecordset::readOnly);
    EXPECT_EQ(static_cast<long>(rs.Field(0)), 42);
}

// Two connections edit the same row: the second Update fails and the first
// change stands.
TEST(LostUpdate, SecondUpdateOfTheSameRowRaisesAndTheFirstStands)
{
    Engines engines;
    for (const Engine& engine : engines.All()) {
        SCOPED_TRACE(engine.name);
        auto db1 = Connect(engine.connect);
        auto db2 = Connect(engine.connect);
        Exec(*db1, "DROP TABLE IF EXISTS lost", true);
        Exec(*db1, "CREATE TABLE lost (id INTEGER PRIMARY KEY, n INTEGER)");
        Exec(*db1, "INSERT INTO lost (id, n) VALUES (1, 0)");
        for (bool withKey : {true, false}) {
            const char* sql = withKey ? "SELECT id, n FROM lost" : "SELECT n FROM lost";
            Exec(*db1, "UPDATE lost SET n = 0");
            CRowvane first(db1.get()), second(db2.get());
            first.Open(CRecordset::dynaset, sql, CRecordset::none);
            second.Open(CRecordset::dynaset, sql, CRecordset::none);
            const int n = withKey ? 1 : 0;
            first.Edit();
            first.Field(n) = 1L;
            EXPECT_TRUE(first.Update());
            second.Edit();
            second.Field(n) = 2L;
            const Thrown t = Capture([&] { second.Update(); });
            EXPECT_EQ(t.kind, "CDBException") << (withKey ? "with key" : "without key");
            EXPECT_FALSE(t.message.empty());
            Capture([&] { second.CancelUpdate(); });
            CRowvane check(db1.get());
            check.Open(CRecordset::forwardOnly, "SELECT n FROM lost WHERE id = 1", CRecordset::readOnly);
            EXPECT_EQ(static_cast<long>(check.Field(0)), 1) << (withKey ? "with key" : "without key");
        }
        Exec(*db1, "DROP TABLE lost", true);
    }
}

}  // namespace
}  // namespace reliability
