// A PostgreSQL hot standby fed by streaming replication
// (tests/pg-cluster.sh): it reads what the primary wrote, refuses every
// write with 25006 and keeps nothing of one, and takes writes once promoted.
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <rowvane/Rowvane.h>

#include "Cluster.h"

using cluster::Outcome;
using cluster::Try;
using Rowvane::CRowvane;

namespace {

// Gives the rows as "id=name " in id order, so tests can compare a whole table with one literal:
// (1, 'one') and (2, 'two') give "1=one 2=two ", with the trailing space, and an empty table gives
// "". A query that fails throws out of here; callers that expect this wrap the call in Try.
std::string Contents(CDatabase& db, const std::string& t)
{
    CRowvane rs(&db, ("SELECT id, name FROM " + t + " ORDER BY id").c_str());
    std::string rows;
    for (; !rs.IsEOF(); rs.MoveNext())
        rows += std::string(rs.Field(0)) + "=" + static_cast<const char*>(rs.Field(1)) + " ";
    return rows;
}

// Only the primary is written to during set-up. The standby gets the table by replication, so a
// test calls WaitForReplay before its first read there.
class Standby : public testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_CLUSTER("ROWVANE_TEST_PG_PRIMARY", "ROWVANE_TEST_PG_STANDBY", "ROWVANE_PGCLUSTER_SCRIPT");
        primary.OpenEx(cluster::Var("ROWVANE_TEST_PG_PRIMARY").c_str(), CDatabase::noOdbcDialog);
        standby.OpenEx(cluster::Var("ROWVANE_TEST_PG_STANDBY").c_str(), CDatabase::noOdbcDialog);
        // The drops clear what a run that ended before TearDown left behind; the CREATE statements
        // would fail on it.
        primary.ExecuteSQL(("DROP TABLE IF EXISTS " + t).c_str());
        primary.ExecuteSQL(("DROP SEQUENCE IF EXISTS " + t + "_seq").c_str());
        primary.ExecuteSQL(("CREATE TABLE " + t + " (id INTEGER PRIMARY KEY, name VARCHAR(20))").c_str());
        primary.ExecuteSQL(("CREATE SEQUENCE " + t + "_seq").c_str());
        primary.ExecuteSQL(("INSERT INTO " + t + " VALUES (1, 'one'), (2, 'two')").c_str());
    }
    void TearDown() override
    {
        // googletest runs TearDown even when SetUp stopped early, and then there may be no
        // connection to drop anything with.
        if (!primary.IsOpen())
            return;
        primary.ExecuteSQL(("DROP TABLE IF EXISTS " + t).c_str());
        primary.ExecuteSQL(("DROP SEQUENCE IF EXISTS " + t + "_seq").c_str());
    }

    // Returns once the standby has replayed everything the primary wrote
    // so far, or fails after 10 s.
    void WaitForReplay()
    {
        // Read once, before the loop, so the target stays fixed even if the primary writes on.
        const std::string lsn = cluster::Scalar(primary, "SELECT pg_current_wal_insert_lsn()");
        // The cast makes the server compare positions, not text: as text '0/9000000' sorts after
        // '0/10000000', though it is the earlier one. A NULL replay position falls to ELSE and
        // counts as not caught up.
        const std::string caught =
            "SELECT CASE WHEN pg_last_wal_replay_lsn() >= '" + lsn + "'::pg_lsn THEN 1 ELSE 0 END";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (cluster::Scalar(standby, caught) != "1") {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "standby did not replay " << lsn;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Opens an editable recordset of the table on db, on its first row.
    void OpenEditable(CRowvane& rs)
    {
        // ORDER BY id makes the first row id 1, which is the row the Edit and Delete cases below
        // act on.
        rs.Open(CRecordset::snapshot, ("SELECT id, name FROM " + t + " ORDER BY id").c_str(), CRecordset::none);
    }

    CDatabase primary, standby;
    const std::string t = "standby_items";
};

TEST_F(Standby, ReadsRefusesEveryWriteAndTakesWritesOncePromoted)
{
    // The test ends by promoting the standby, so it can pass only once per started cluster.
    ASSERT_EQ(cluster::Scalar(standby, "SELECT CASE WHEN pg_is_in_recovery() THEN 1 ELSE 0 END"), "1")
        << "the standby was promoted already: start tests/pg-cluster.sh again";
    WaitForReplay();
    const std::string before = "1=one 2=two ";
    CDatabase cursors;
    // Fetching one row at a time from a table of two leaves the cursor unfinished after its first
    // fetch, which the last write below relies on.
    cursors.OpenEx((cluster::Var("ROWVANE_TEST_PG_STANDBY") + ";UseDeclareFetch=1;Fetch=1").c_str(),
                   CDatabase::noOdbcDialog);
    for (CDatabase* db : {&standby, &cursors}) {
        const Outcome read = Try([&] { EXPECT_EQ(Contents(*db, t), before); });
        ASSERT_FALSE(read.Failed()) << read.state << " " << read.message;
    }
    struct Write {
        const char* what;
        std::function<void()> run;
    };
    // Entries 0 (INSERT) and 6 (Edit) are used again by index further down, so add new ones at the
    // end. nextval and FOR UPDATE look like reads, but one advances a sequence and the other locks
    // rows, which a standby refuses too.
    const std::vector<Write> writes = {
        {"INSERT", [&] { standby.ExecuteSQL(("INSERT INTO " + t + " VALUES (3, 'three')").c_str()); }},
        {"UPDATE", [&] { standby.ExecuteSQL(("UPDATE " + t + " SET name = 'x'").c_str()); }},
        {"CREATE TABLE", [&] { standby.ExecuteSQL("CREATE TABLE standby_new (id INTEGER)"); }},
        {"nextval", [&] { CRowvane rs(&standby, ("SELECT nextval('" + t + "_seq')").c_str()); }},
        {"FOR UPDATE", [&] { CRowvane rs(&standby, ("SELECT id FROM " + t + " FOR UPDATE").c_str()); }},
        {"AddNew",
         [&] {
             CRowvane rs(&standby);
             OpenEditable(rs);
             rs.AddNew();
             rs.Field("id") = 3;
             rs.Field("name") = "three";
             rs.Update();
         }},
        {"Edit",
         [&] {
             CRowvane rs(&standby);
             OpenEditable(rs);
             rs.Edit();
             rs.Field("name") = "uno";
             rs.Update();
         }},
        {"Delete",
         [&] {
             CRowvane rs(&standby);
             OpenEditable(rs);
             rs.Delete();
         }},
        {"Edit with a cursor of UseDeclareFetch open",
         [&] {
             // Stays open while the edit runs on the same connection, so the refusal comes with a
             // cursor in progress.
             CRowvane reading(&cursors, ("SELECT id FROM " + t + " ORDER BY id").c_str());
             CRowvane rs(&cursors);
             OpenEditable(rs);
             rs.Edit();
             rs.Field("name") = "uno";
             rs.Update();
         }},
    };
    for (const Write& write : writes) {
        const Outcome outcome = Try(write.run);
        EXPECT_EQ(outcome.state, "25006") << write.what << ": " << outcome.message;
        // Reading on the same connection also shows that the refusal left it usable.
        EXPECT_EQ(Contents(standby, t), before) << write.what;
    }

    // A refused edit inside the caller's transaction is undone to its
    // savepoint: the transaction reads on, and ends as the caller says.
    ASSERT_TRUE(standby.BeginTrans());
    const Outcome inTrans = Try(writes[6].run);
    EXPECT_EQ(inTrans.state, "25006") << inTrans.message;
    // Without the return to the savepoint, PostgreSQL would reject this read too, as it does every
    // query in a failed transaction.
    const Outcome readOn = Try([&] { EXPECT_EQ(Contents(standby, t), before); });
    EXPECT_FALSE(readOn.Failed()) << readOn.state << " " << readOn.message;
    EXPECT_TRUE(standby.Rollback());

    const std::string connect = cluster::Var("ROWVANE_TEST_PG_STANDBY");
    // Each pair holds the tool's arguments and its standard input. In the last one the SELECT
    // succeeds before the INSERT is refused, and the tool must still exit with 1.
    const std::vector<std::pair<std::vector<std::string>, std::string>> toolWrites = {
        {{"INSERT INTO " + t + " VALUES (3, 'three')"}, ""},
        {{"--format", "csv", "--import", "-", "INSERT INTO " + t + " VALUES (?L, ?C)"}, "3,three\n4,four\n"},
        {{"--single-transaction", "-f", "-"},
         "SELECT COUNT(*) FROM " + t + ";\nINSERT INTO " + t + " VALUES (3, 'three');\n"},
    };
    for (const auto& [args, input] : toolWrites) {
        const cluster::ToolResult tool = cluster::RunTool(connect, args, input);
        EXPECT_EQ(tool.status, 1) << args.back();
        EXPECT_NE(tool.err.find("25006"), std::string::npos) << tool.err;
        EXPECT_EQ(Contents(standby, t), before) << args.back();
    }
    EXPECT_EQ(Contents(primary, t), before);

    ASSERT_TRUE(cluster::RunScript("ROWVANE_PGCLUSTER_SCRIPT", {"promote"}));
    // The same calls on the same connection now succeed: entry 0 adds 3=three and entry 6 renames
    // row 1 to uno.
    for (size_t i : {0u, 6u})
        EXPECT_FALSE(Try(writes[i].run).Failed()) << writes[i].what;
    EXPECT_EQ(Contents(standby, t), "1=uno 2=two 3=three ");
    const cluster::ToolResult tool = cluster::RunTool(connect, {"INSERT INTO " + t + " VALUES (4, 'four')"});
    EXPECT_EQ(tool.status, 0) << tool.err;
    EXPECT_EQ(Contents(standby, t), "1=uno 2=two 3=three 4=four ");
}

}  // namespace
