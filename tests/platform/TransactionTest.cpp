// Transactions with a caller that also runs transaction SQL of its own: a
// transaction begun by SQL, the caller's savepoints, BeginTrans while a
// result is read, and the commit of a transaction the server has ended.
// What stays is read through the engine's own client.
#include <chrono>
#include <functional>
#include <thread>

#include <rowvane/Rowvane.h>

#include "support/DbEngine.h"
#include "support/DbRecordsets.h"
#include "support/EngineClient.h"

using namespace dbtest;

namespace {

// The state text of what f throws, "" when it throws nothing.
std::string Outcome(const std::function<void()>& f)
{
    try {
        f();
        return "";
    } catch (CDBException* e) {
        return StateOf(e);
    }
}

}  // namespace

class TransactionTest : public DbEngineTest {
protected:
    // Until a statement has waited for a lock a while, read through
    // watcher. PostgreSQL fails the statement whose deadlock check (1 s into
    // its wait) first finds the cycle: the second should start to wait some
    // 300 ms after the first, neither at once (the two checks would race)
    // nor past the first's check. MariaDB chooses by weight, and its user
    // may not see the lock waits: the pause alone is enough there.
    void WaitUntilOneWaits(CDatabase& watcher)
    {
        if (IsPg()) {
            Rowvane::CRowvane rs(&watcher);
            rs.Open(CRecordset::forwardOnly, "SELECT CAST(COUNT(*) AS INTEGER) FROM pg_locks WHERE NOT granted",
                    CRecordset::readOnly);
            for (int i = 0; i < 1000 && static_cast<long>(rs.Field(0)) == 0; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                rs.Requery();
            }
            EXPECT_GT(static_cast<long>(rs.Field(0)), 0) << "no statement came to wait for a lock";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // A table of id INTEGER PRIMARY KEY and v INTEGER with rows id 1 to
    // nRows, v = 10 * id.
    std::string MakeTable(CDatabase& db, int nRows)
    {
        const std::string t = Table("txn");
        db.ExecuteSQL(("CREATE TABLE " + t + " (id INTEGER PRIMARY KEY, v INTEGER)").c_str());
        const std::string rows = "WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g WHERE n < " +
                                 std::to_string(nRows) + ") SELECT n, 10 * n FROM g";
        db.ExecuteSQL(("INSERT INTO " + t + " " + rows).c_str());
        return t;
    }
    // The table's rows as the engine's client counts them: 1000 * rows + the sum of v.
    std::string Held(const std::string& table)
    {
        return testdb::ClientScalar(Connect(), "SELECT COUNT(*) * 1000 + COALESCE(SUM(v), 0) FROM " + table);
    }
};

// The caller begins a transaction in SQL, with a savepoint of its own, and
// edits through a recordset that is being read: the edit stays inside that
// transaction, and the caller's ROLLBACK takes everything back.
TEST_P(TransactionTest, EditLeavesATransactionBegunBySqlToTheCaller)
{
    for (const std::string& options : ReadingOptions()) {
        SCOPED_TRACE(options);
        CDatabase db;
        db.OpenEx(Connect(options).c_str());
        const std::string t = MakeTable(db, 3);
        IdValueSet rs(&db);
        rs.Open(CRecordset::forwardOnly, ("SELECT id, v FROM " + t + " ORDER BY id").c_str());
        db.ExecuteSQL("BEGIN");
        db.ExecuteSQL(("DELETE FROM " + t + " WHERE id = 3").c_str());
        db.ExecuteSQL("SAVEPOINT caller_sp");
        rs.Edit();
        rs.m_v = 11;
        EXPECT_TRUE(rs.Update());
        db.ExecuteSQL("ROLLBACK TO SAVEPOINT caller_sp");
        rs.MoveNext();
        rs.Edit();
        rs.m_v = 21;
        EXPECT_TRUE(rs.Update());
        db.ExecuteSQL("ROLLBACK");
        rs.Close();
        EXPECT_EQ(Held(t), "3060") << "nothing of the caller's transaction stays";
        db.Close();
    }
}

// The caller's savepoint has the name the library once gave its own.
TEST_P(TransactionTest, CallersSavepointOfAnyNameSurvivesAnEdit)
{
    const std::string t = MakeTable(m_db, 2);
    IdValueSet rs(&m_db);
    rs.Open(CRecordset::snapshot, ("SELECT id, v FROM " + t + " ORDER BY id").c_str());
    ASSERT_TRUE(m_db.BeginTrans());
    Exec("SAVEPOINT platform_edit");
    rs.Edit();
    rs.m_v = 11;
    EXPECT_TRUE(rs.Update());
    Exec("ROLLBACK TO SAVEPOINT platform_edit");
    Exec("RELEASE SAVEPOINT platform_edit");
    EXPECT_TRUE(m_db.CommitTrans());
    rs.Close();
    EXPECT_EQ(Held(t), "2030");
}

// BeginTrans, CommitTrans and Rollback in the middle of reading a result,
// whatever the driver's way of reading: every row still comes, and what
// was committed stays.
TEST_P(TransactionTest, TransactionsWhileAResultIsReadKeepEveryRow)
{
    for (const std::string& options : ReadingOptions()) {
        SCOPED_TRACE(options);
        CDatabase db;
        db.OpenEx(Connect(options).c_str());
        const std::string t = MakeTable(db, 1000);
        IdValueSet rs(&db);
        rs.Open(CRecordset::forwardOnly, ("SELECT id, v FROM " + t + " ORDER BY id").c_str());
        long seen = 0;
        auto read = [&](int n) {
            for (int i = 0; i < n && !rs.IsEOF(); ++i, rs.MoveNext())
                EXPECT_EQ(rs.m_id, ++seen);
        };
        read(10);
        ASSERT_TRUE(db.BeginTrans());
        db.ExecuteSQL(("UPDATE " + t + " SET v = 0 WHERE id = 1000").c_str());
        read(10);
        EXPECT_TRUE(db.CommitTrans());
        read(10);
        ASSERT_TRUE(db.BeginTrans());
        db.ExecuteSQL(("UPDATE " + t + " SET v = 0 WHERE id = 999").c_str());
        read(10);
        EXPECT_TRUE(db.Rollback());
        read(1000);
        EXPECT_TRUE(rs.IsEOF());
        EXPECT_EQ(seen, 1000);
        rs.Close();
        db.Close();
        EXPECT_EQ(Held(t), "5995000") << "only the committed change";
    }
}

// A failed savepoint statement makes PostgreSQL abort the transaction
// (25P02): its COMMIT is a rollback, which the driver reports as success.
// The other engines go on with the transaction.
TEST_P(TransactionTest, CommitOfATransactionTheServerAbortedThrows)
{
    const std::string t = MakeTable(m_db, 2);
    ASSERT_TRUE(m_db.BeginTrans());
    Exec("INSERT INTO " + t + " VALUES (3, 30)");
    EXPECT_THROW(
        try { Exec("RELEASE SAVEPOINT no_such_savepoint"); } catch (CDBException* e) {
            e->Delete();
            throw 1;
        },
        int);
    if (IsPg()) {
        EXPECT_DB_STATE(Exec("INSERT INTO " + t + " VALUES (4, 40)"), "25P02");
        EXPECT_DB_STATE(m_db.CommitTrans(), "25P02");
        EXPECT_FALSE(m_db.Rollback()) << "the transaction has ended";
        EXPECT_EQ(Held(t), "2030");
        return;
    }
    Exec("INSERT INTO " + t + " VALUES (4, 40)");
    EXPECT_TRUE(m_db.CommitTrans());
    EXPECT_EQ(Held(t), "4100");
}

// Two transactions wait for each other and the server fails one of them:
// PostgreSQL a statement (40P01), which its driver rolls back alone, so the
// transaction goes on; MariaDB the whole transaction (40001), so its later
// statements would start a new one and its commit throws. Which one is
// failed is the server's choice (PostgreSQL's first deadlock check to find
// the cycle, MariaDB's lighter transaction): the test takes either.
TEST_P(TransactionTest, CommitAfterTheServerRolledTheTransactionBackThrows)
{
    if (GetParam() == Engine::Sqlite)
        GTEST_SKIP() << "SQLite locks the whole database: no deadlock between rows";
    const std::string t = MakeTable(m_db, 2);
    CDatabase other;
    other.OpenEx(Connect().c_str());
    ASSERT_TRUE(m_db.BeginTrans());
    ASSERT_TRUE(other.BeginTrans());
    Exec("UPDATE " + t + " SET v = 11 WHERE id = 1");
    // The other transaction is the heavier one: MariaDB rolls back the lighter.
    other.ExecuteSQL(("INSERT INTO " + t + " VALUES (10, 0), (11, 0), (12, 0)").c_str());
    other.ExecuteSQL(("UPDATE " + t + " SET v = 22 WHERE id = 2").c_str());

    // Each side runs its closing statement; the side that is failed goes on
    // with an INSERT and a commit, which frees the side still waiting.
    struct Side {
        CDatabase* db;
        std::string sql;
        std::string failed{}, inserted{}, committed{};
        BOOL bCommitted = FALSE;
    };
    Side first{&m_db, "UPDATE " + t + " SET v = 21 WHERE id = 2"};
    Side second{&other, "UPDATE " + t + " SET v = 12 WHERE id = 1"};
    auto run = [&t](Side& side) {
        side.failed = Outcome([&] { side.db->ExecuteSQL(side.sql.c_str()); });
        if (side.failed.empty())
            return;
        side.inserted = Outcome([&] { side.db->ExecuteSQL(("INSERT INTO " + t + " VALUES (5, 50)").c_str()); });
        side.committed = Outcome([&] { side.bCommitted = side.db->CommitTrans(); });
    };
    CDatabase watcher;
    watcher.OpenEx(Connect().c_str());
    std::thread waiter([&] { run(first); });
    WaitUntilOneWaits(watcher);
    std::thread closer([&] { run(second); });
    waiter.join();
    closer.join();

    ASSERT_NE(first.failed.empty(), second.failed.empty())
        << "exactly one side is failed: " << first.failed << " / " << second.failed;
    Side& victim = first.failed.empty() ? second : first;
    Side& survivor = first.failed.empty() ? first : second;
    SCOPED_TRACE(&victim == &first ? "the first side was failed" : "the second side was failed");
    EXPECT_EQ(victim.failed.rfind(IsPg() ? "State:40P01" : "State:40001", 0), 0u) << victim.failed;
    EXPECT_EQ(victim.inserted, "");
    if (IsPg()) {
        EXPECT_EQ(victim.committed, "");
        EXPECT_TRUE(victim.bCommitted);
    } else {
        EXPECT_EQ(victim.committed.rfind("State:40001", 0), 0u) << victim.committed;
    }
    EXPECT_TRUE(survivor.db->CommitTrans());
    // Count and sum of v: the survivor's changes, the victim's changes but
    // its failed statement on PostgreSQL, none of the victim's on MariaDB.
    const char* held = IsPg() ? (&victim == &first ? "6084" : "6082") : (&victim == &first ? "5034" : "2032");
    EXPECT_EQ(Held(t), held);
}

DBTEST_ENGINES(TransactionTest);
