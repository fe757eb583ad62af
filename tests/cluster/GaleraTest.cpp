// A three-node Galera cluster of MariaDB (tests/galera.sh): rows written on
// one node and read on another, the same row edited on two nodes at once,
// and a node lost under a read and under a transaction.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <rowvane/Rowvane.h>

#include "Cluster.h"

using cluster::Outcome;
using cluster::Try;
using Rowvane::CRowvane;

namespace {

const char* const kNodeVars[] = {"ROWVANE_TEST_GALERA1", "ROWVANE_TEST_GALERA2", "ROWVANE_TEST_GALERA3"};

std::string Node(int n) { return cluster::Var(kNodeVars[n - 1]); }

std::unique_ptr<CDatabase> Open(int node)
{
    auto db = std::make_unique<CDatabase>();
    db->OpenEx(Node(node).c_str(), CDatabase::noOdbcDialog);
    return db;
}

// A read on this connection waits until the node has applied every write
// the cluster committed before it.
void SyncReads(CDatabase& db) { db.ExecuteSQL("SET SESSION wsrep_sync_wait = 1"); }

// The table galera_<name>, made on node 1 (the cluster replicates DDL) and
// dropped at the end; db[n] is a connection to node n.
class Galera : public testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_CLUSTER(kNodeVars[0], kNodeVars[1], kNodeVars[2], "ROWVANE_GALERA_SCRIPT");
        for (int n = 1; n <= 3; ++n)
            db[n] = Open(n);
        t = std::string("galera_") + testing::UnitTest::GetInstance()->current_test_info()->name();
        db[1]->ExecuteSQL(("DROP TABLE IF EXISTS " + t).c_str());
        db[1]->ExecuteSQL(("CREATE TABLE " + t + " (id INTEGER PRIMARY KEY, n INTEGER, note VARCHAR(40))").c_str());
    }
    void TearDown() override
    {
        if (!db[1])
            return;
        for (int n = 1; n <= 3; ++n)
            if (m_halted[n]) {
                EXPECT_TRUE(cluster::RunScript("ROWVANE_GALERA_SCRIPT", {"resume", std::to_string(n)}));
            }
        db[1]->ExecuteSQL(("DROP TABLE IF EXISTS " + t).c_str());
    }

    void Insert(CDatabase& on, int id, int n, const char* note)
    {
        CRowvane rs(&on);
        rs.Open(CRecordset::snapshot, ("SELECT id, n, note FROM " + t + " WHERE 1 = 0").c_str(), CRecordset::none);
        rs.AddNew();
        rs.Field("id") = id;
        rs.Field("n") = n;
        rs.Field("note") = note;
        rs.Update();
    }
    std::string Note(CDatabase& on, int id)
    {
        return cluster::Scalar(on, "SELECT note FROM " + t + " WHERE id = " + std::to_string(id));
    }
    void Halt(int n)
    {
        m_halted[n] = true;
        ASSERT_TRUE(cluster::RunScript("ROWVANE_GALERA_SCRIPT", {"halt", std::to_string(n)}));
    }
    void Resume(int n)
    {
        ASSERT_TRUE(cluster::RunScript("ROWVANE_GALERA_SCRIPT", {"resume", std::to_string(n)}));
        m_halted[n] = false;
    }

    std::unique_ptr<CDatabase> db[4];
    std::string t;

private:
    bool m_halted[4] = {};
};

TEST_F(Galera, RowWrittenOnOneNodeIsReadOnTheOthers)
{
    Insert(*db[1], 1, 7, "from node 1");
    SyncReads(*db[2]);
    EXPECT_EQ(Note(*db[2], 1), "from node 1");

    const cluster::ToolResult tool =
        cluster::RunTool(Node(3), {"-f", "-"},
                         "SET SESSION wsrep_sync_wait = 1;\nSELECT id, n, note FROM " + t + " ORDER BY id;\n");
    EXPECT_EQ(tool.status, 0) << tool.err;
    EXPECT_EQ(tool.out, "1\t7\tfrom node 1\n");
}

// Each node edits the row inside a transaction of its own: both edits pass
// on their node, the first commit wins, and the cluster refuses the second
// at its commit (a certification failure, reported as a deadlock, 40001).
TEST_F(Galera, SameRowEditedOnTwoNodesAtOnceOneWins)
{
    Insert(*db[1], 1, 0, "start");
    SyncReads(*db[2]);
    CRowvane first(db[1].get()), second(db[2].get());
    const std::string sql = "SELECT id, n, note FROM " + t + " WHERE id = 1";
    ASSERT_TRUE(db[1]->BeginTrans());
    ASSERT_TRUE(db[2]->BeginTrans());
    first.Open(CRecordset::snapshot, sql.c_str(), CRecordset::none);
    second.Open(CRecordset::snapshot, sql.c_str(), CRecordset::none);
    first.Edit();
    first.Field("n") = 1;
    first.Field("note") = "node 1";
    first.Update();
    second.Edit();
    second.Field("n") = 2;
    second.Field("note") = "node 2";
    second.Update();
    first.Close();
    second.Close();

    EXPECT_TRUE(db[1]->CommitTrans());
    const Outcome lost = Try([&] { db[2]->CommitTrans(); });
    EXPECT_EQ(lost.state, "40001") << lost.message;

    for (int n = 1; n <= 3; ++n) {
        SyncReads(*db[n]);
        EXPECT_EQ(Note(*db[n], 1), "node 1") << "node " << n;
        EXPECT_EQ(cluster::Scalar(*db[n], "SELECT n FROM " + t + " WHERE id = 1"), "1") << "node " << n;
    }
}

// Threads on every node read the counter and write it back one higher,
// each edit guarded by the value it read. An edit is done when Update
// returns; a conflict when the cluster refuses its commit (40001) or the
// guard finds the row changed (HY000). The counter ends at the number of
// edits done: none is lost.
TEST_F(Galera, ConcurrentIncrementsAcrossNodesLoseNoUpdate)
{
    constexpr int kThreads = 6, kTries = 25;
    Insert(*db[1], 1, 0, "counter");
    std::atomic<int> done{0}, certification{0}, changed{0};
    std::vector<std::string> otherErrors(kThreads);
    const std::string sql = "SELECT id, n FROM " + t + " WHERE id = 1";
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            const Outcome opened = Try([&] {
                auto mine = Open(i % 3 + 1);
                for (int k = 0; k < kTries; ++k) {
                    CRowvane rs(mine.get());
                    rs.Open(CRecordset::snapshot, sql.c_str(), CRecordset::none);
                    rs.Edit();
                    rs.Field("n") = static_cast<long>(rs.Field("n")) + 1;
                    const Outcome edit = Try([&] { rs.Update(); });
                    if (!edit.Failed())
                        ++done;
                    else if (edit.state == "40001")
                        ++certification;
                    else if (edit.state == "HY000" && edit.message.find("changed") != std::string::npos)
                        ++changed;
                    else if (otherErrors[i].empty())
                        otherErrors[i] = edit.state + " " + edit.message;
                }
            });
            if (opened.Failed())
                otherErrors[i] = opened.state + " " + opened.message;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const std::string& e : otherErrors)
        EXPECT_TRUE(e.empty()) << e;

    std::printf("galera counter: %d edits tried on 3 nodes, %d done, %d refused by certification (40001), "
                "%d found the row changed (HY000)\n",
                kThreads * kTries, done.load(), certification.load(), changed.load());
    EXPECT_EQ(done + certification + changed, kThreads * kTries);
    EXPECT_GT(done, 0);
    for (int n = 1; n <= 3; ++n) {
        SyncReads(*db[n]);
        EXPECT_EQ(cluster::Scalar(*db[n], "SELECT n FROM " + t + " WHERE id = 1"), std::to_string(done.load()))
            << "node " << n << ": updates lost";
    }
}

// Node 3 is killed while one of its connections runs a query and another
// holds an uncommitted edit. Both get a connection state (08); the
// caller's CDatabase opened again on node 1 works, finds every committed
// row and none of the uncommitted edit, and commits the edit anew. Node 3
// joins again with it.
TEST_F(Galera, NodeLostDuringAReadAndATransaction)
{
    for (int id = 1; id <= 3; ++id)
        Insert(*db[1], id, id, "committed");
    SyncReads(*db[3]);
    ASSERT_EQ(cluster::Count(*db[3], t), 3);

    CDatabase& inTrans = *db[3];
    ASSERT_TRUE(inTrans.BeginTrans());
    {
        CRowvane rs(&inTrans);
        rs.Open(CRecordset::snapshot, ("SELECT id, n, note FROM " + t + " WHERE id = 1").c_str(), CRecordset::none);
        rs.Edit();
        rs.Field("note") = "uncommitted";
        rs.Update();
    }

    auto reading = Open(3);
    Outcome read;
    std::atomic<bool> started{false};
    std::thread reader([&] {
        started = true;
        read = Try([&] { CRowvane rs(reading.get(), ("SELECT id, SLEEP(2) FROM " + t + " ORDER BY id").c_str()); });
    });
    while (!started)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Halt(3);
    reader.join();
    EXPECT_EQ(read.state.substr(0, 2), "08") << read.state << " " << read.message;

    const Outcome commit = Try([&] { inTrans.CommitTrans(); });
    EXPECT_EQ(commit.state.substr(0, 2), "08") << commit.state << " " << commit.message;

    const cluster::ToolResult tool = cluster::RunTool(Node(3), {"SELECT 1"});
    EXPECT_EQ(tool.status, 1);
    EXPECT_NE(tool.err.find("rowvane: "), std::string::npos) << tool.err;
    std::printf("galera node lost: read %s (%s); commit %s (%s); tool %s", read.state.c_str(),
                read.message.c_str(), commit.state.c_str(), commit.message.c_str(), tool.err.c_str());

    inTrans.Close();
    inTrans.OpenEx(Node(1).c_str(), CDatabase::noOdbcDialog);
    SyncReads(inTrans);
    EXPECT_EQ(cluster::Count(inTrans, t), 3);
    EXPECT_EQ(Note(inTrans, 1), "committed");
    ASSERT_TRUE(inTrans.BeginTrans());
    {
        CRowvane rs(&inTrans);
        rs.Open(CRecordset::snapshot, ("SELECT id, n, note FROM " + t + " WHERE id = 1").c_str(), CRecordset::none);
        rs.Edit();
        rs.Field("note") = "retried";
        rs.Update();
    }
    EXPECT_TRUE(inTrans.CommitTrans());

    Resume(3);
    auto back = Open(3);
    SyncReads(*back);
    EXPECT_EQ(Note(*back, 1), "retried");
    EXPECT_EQ(cluster::Count(*back, t), 3);
}

}  // namespace
