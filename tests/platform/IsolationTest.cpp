// Isolation levels on every engine: the levels each driver offers, each set
// and reported back by the server, refusals, and serialization failures
// that come back as 40001.
#include <string>
#include <thread>
#include <vector>

#include <rowvane/Rowvane.h>

#include "support/DbEngine.h"

using namespace dbtest;

namespace {

struct Level {
    DWORD nLevel;
    const char* pg;     // SHOW transaction_isolation
    const char* maria;  // @@tx_isolation (MariaDB 10.11 has no @@transaction_isolation)
};

const Level kLevels[] = {
    {CDatabase::readUncommitted, "read uncommitted", "READ-UNCOMMITTED"},
    {CDatabase::readCommitted, "read committed", "READ-COMMITTED"},
    {CDatabase::repeatableRead, "repeatable read", "REPEATABLE-READ"},
    {CDatabase::serializable, "serializable", "SERIALIZABLE"},
};

const DWORD kAllLevels = CDatabase::readUncommitted | CDatabase::readCommitted | CDatabase::repeatableRead |
                         CDatabase::serializable;

// The state text and the message of SetIsolationLevel's exception.
std::string Refusal(CDatabase& db, DWORD nLevel)
{
    std::string text = "<no exception>";
    try {
        db.SetIsolationLevel(nLevel);
    } catch (CDBException* e) {
        text = std::string(e->m_strStateNativeOrigin) + " " + static_cast<LPCTSTR>(e->m_strError);
        e->Delete();
    }
    return text;
}

}  // namespace

class IsolationTest : public DbEngineTest {
protected:
    bool IsSqlite() const { return GetParam() == Engine::Sqlite; }
    // The level the server says the connection's transactions run at; empty on SQLite.
    std::string ServerLevel()
    {
        if (IsPg())
            return FieldText("SHOW transaction_isolation");
        if (IsMaria())
            return FieldText("SELECT @@tx_isolation");
        return "";
    }
};

TEST_P(IsolationTest, EachOfferedLevelIsTheOneTheServerRuns)
{
    // SQLite's driver offers serializable alone.
    const DWORD nOffered = IsSqlite() ? DWORD(CDatabase::serializable) : kAllLevels;
    EXPECT_EQ(m_db.GetIsolationOptions(), nOffered);
    for (const Level& level : kLevels) {
        if (!(nOffered & level.nLevel))
            continue;
        SCOPED_TRACE(level.pg);
        m_db.SetIsolationLevel(level.nLevel);
        EXPECT_EQ(m_db.GetIsolationLevel(), level.nLevel);
        const std::string expected = IsPg() ? level.pg : IsMaria() ? level.maria : "";
        EXPECT_EQ(ServerLevel(), expected);
        // A transaction begun afterwards runs at it.
        ASSERT_TRUE(m_db.BeginTrans());
        EXPECT_EQ(ServerLevel(), expected);
        m_db.Rollback();
    }
}

TEST_P(IsolationTest, ALevelThatCannotBeSetIsRefusedAndTheLevelStays)
{
    const DWORD nBefore = m_db.GetIsolationLevel();
    const std::string serverBefore = ServerLevel();
    struct Case {
        DWORD nLevel;
        const char* state;
        const char* message;
    };
    std::vector<Case> cases = {{0, "HY024", "0 is not an isolation level."},
                               {3, "HY024", "3 is not an isolation level."},
                               {16, "HY024", "16 is not an isolation level."}};
    // SQLite's driver answers success ("option value changed") and stays serializable.
    if (IsSqlite())
        cases.push_back({CDatabase::readCommitted, "HYC00",
                         "The driver does not offer the isolation level read committed; it offers: serializable."});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nLevel);
        const std::string got = Refusal(m_db, c.nLevel);
        EXPECT_EQ(got.rfind(std::string("State:") + c.state, 0), 0u) << got;
        EXPECT_NE(got.find(c.message), std::string::npos) << got;
    }
    // Inside a transaction PostgreSQL's driver refuses, MariaDB's would
    // change the next transaction's level.
    ASSERT_TRUE(m_db.BeginTrans());
    EXPECT_DB_STATE(m_db.SetIsolationLevel(CDatabase::serializable), "HY011");
    m_db.Rollback();
    EXPECT_EQ(m_db.GetIsolationLevel(), nBefore);
    EXPECT_EQ(ServerLevel(), serverBefore);

    m_db.Close();
    EXPECT_DB_STATE(m_db.SetIsolationLevel(CDatabase::serializable), "08003");
    EXPECT_EQ(m_db.GetIsolationOptions(), 0u);
    EXPECT_EQ(m_db.GetIsolationLevel(), 0u);
}

DBTEST_ENGINES(IsolationTest);

// Two serializable transactions of two connections that cannot both hold.
class SerializationFailure : public DbEngineTest {
protected:
    void SetUp() override
    {
        DbEngineTest::SetUp();
        if (IsSkipped())
            return;
        m_table = Table("iso_rows");
        Exec("CREATE TABLE " + m_table + " (id INTEGER PRIMARY KEY, v INTEGER)");
        Exec("INSERT INTO " + m_table + " VALUES (1, 10)");
        Exec("INSERT INTO " + m_table + " VALUES (2, 20)");
        m_other.OpenEx(Connect().c_str(), CDatabase::noOdbcDialog);
        for (CDatabase* db : {&m_db, &m_other})
            db->SetIsolationLevel(CDatabase::serializable);
    }
    void TearDown() override
    {
        m_other.Close();
        DbEngineTest::TearDown();
    }
    std::string Sum() { return FieldText("SELECT SUM(v) FROM " + m_table); }
    void Read(CDatabase& db) { Rowvane::CRowvane rs(&db, ("SELECT SUM(v) FROM " + m_table).c_str()); }

    std::string m_table;
    CDatabase m_other;
};

class PgSerialization : public SerializationFailure {};
class MariaSerialization : public SerializationFailure {};

TEST_P(PgSerialization, AnUpdateOfARowChangedSinceTheSnapshotFails)
{
    ASSERT_TRUE(m_db.BeginTrans());
    Read(m_db);
    m_other.ExecuteSQL(("UPDATE " + m_table + " SET v = 11 WHERE id = 1").c_str());
    EXPECT_DB_STATE(m_db.ExecuteSQL(("UPDATE " + m_table + " SET v = 12 WHERE id = 1").c_str()), "40001");
    m_db.Rollback();
    EXPECT_EQ(Sum(), "31");
}

// PostgreSQL: each reads what the other writes; the first commit holds, the second fails.
TEST_P(PgSerialization, TheSecondOfTwoCrossedCommitsFails)
{
    ASSERT_TRUE(m_db.BeginTrans());
    ASSERT_TRUE(m_other.BeginTrans());
    Read(m_db);
    Read(m_other);
    m_db.ExecuteSQL(("UPDATE " + m_table + " SET v = v + 1 WHERE id = 1").c_str());
    m_other.ExecuteSQL(("UPDATE " + m_table + " SET v = v + 1 WHERE id = 2").c_str());
    EXPECT_TRUE(m_db.CommitTrans());
    EXPECT_DB_STATE(m_other.CommitTrans(), "40001");
    EXPECT_EQ(Sum(), "31");
}

// MariaDB's serializable reads lock what they read: two transactions that
// read a row, then both update it, deadlock, and one of them fails.
TEST_P(MariaSerialization, CrossedUpdatesOfReadRowsDeadlockAndOneFails)
{
    ASSERT_TRUE(m_db.BeginTrans());
    ASSERT_TRUE(m_other.BeginTrans());
    Read(m_db);
    Read(m_other);
    std::string states[2];
    auto update = [this](CDatabase& db, std::string& state) {
        try {
            db.ExecuteSQL(("UPDATE " + m_table + " SET v = v + 1 WHERE id = 1").c_str());
            state = "done";
        } catch (CDBException* e) {
            state = std::string(e->m_strStateNativeOrigin);
            e->Delete();
        }
    };
    std::thread first(update, std::ref(m_db), std::ref(states[0]));
    std::thread second(update, std::ref(m_other), std::ref(states[1]));
    first.join();
    second.join();
    const int nFailed = states[0] == "done" ? 1 : 0;
    EXPECT_EQ(states[1 - nFailed], "done");
    EXPECT_EQ(states[nFailed].rfind("State:40001,Native:1213", 0), 0u) << states[nFailed];
    CDatabase& winner = nFailed == 1 ? m_db : m_other;
    CDatabase& loser = nFailed == 1 ? m_other : m_db;
    loser.Rollback();
    EXPECT_TRUE(winner.CommitTrans());
    EXPECT_EQ(Sum(), "31");
}

INSTANTIATE_TEST_SUITE_P(Engines, PgSerialization, testing::Values(Engine::Postgres), EngineName);
INSTANTIATE_TEST_SUITE_P(Engines, MariaSerialization, testing::Values(Engine::MariaDB), EngineName);
