// PgBouncer in front of the PostgreSQL primary (tests/pg-cluster.sh), in
// session and in transaction pooling. In transaction pooling each
// transaction of a client may run on another server session (the set-up
// hands its server connections out in turn), so nothing of a session
// outlives a transaction: the open forms that keep a prepared statement on
// the server across transactions fail there, and must say so.
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <rowvane/Rowvane.h>

#include "Cluster.h"

using cluster::Outcome;
using cluster::Try;
using Rowvane::CRowvane;

namespace {

enum class Pool { Session, Transaction };

const char* VarOf(Pool pool)
{
    return pool == Pool::Session ? "ROWVANE_TEST_PGBOUNCER_SESSION" : "ROWVANE_TEST_PGBOUNCER_TRANSACTION";
}

std::string NameOf(Pool pool) { return pool == Pool::Session ? "Session" : "Transaction"; }

void PrintTo(Pool pool, std::ostream* os) { *os << NameOf(pool); }

// An open form: the connection's extra options, the open's options, and
// whether its runs share one transaction of the caller's. A form that
// keeps a prepared statement on the server from one transaction to the
// next cannot work in transaction pooling.
struct Form {
    const char* name;
    const char* options;
    DWORD dwOpen;
    bool inTransaction;
    bool failsInTransactionPooling;
};

const Form kForms[] = {
    {"direct execution", "", CRecordset::readOnly | CRecordset::executeDirect, false, false},
    {"prepare at the first Requery (server-side prepare, the driver's default)", "", CRecordset::readOnly, false,
     true},
    {"prepare at the first Requery, all runs in one transaction", "", CRecordset::readOnly, true, false},
    {"prepare at the first Requery, UseServerSidePrepare=0", "UseServerSidePrepare=0", CRecordset::readOnly, false,
     false},
    {"UseDeclareFetch cursor, prepare at the first Requery", "UseDeclareFetch=1;Fetch=2", CRecordset::readOnly,
     false, false},
    {"UseDeclareFetch cursor, direct execution", "UseDeclareFetch=1;Fetch=2",
     CRecordset::readOnly | CRecordset::executeDirect, false, false},
};

class Pooled : public testing::TestWithParam<Pool> {
protected:
    void SetUp() override
    {
        REQUIRE_CLUSTER("ROWVANE_TEST_PG_PRIMARY", VarOf(GetParam()));
        primary.OpenEx(cluster::Var("ROWVANE_TEST_PG_PRIMARY").c_str(), CDatabase::noOdbcDialog);
        primary.ExecuteSQL(("DROP TABLE IF EXISTS " + t).c_str());
        primary.ExecuteSQL(("CREATE TABLE " + t + " (id INTEGER PRIMARY KEY, name VARCHAR(20))").c_str());
        primary.ExecuteSQL(("INSERT INTO " + t + " SELECT i, 'n' || i FROM generate_series(1, 5) i").c_str());
        OpenTwoServerSessions();
    }
    void TearDown() override
    {
        if (primary.IsOpen())
            primary.ExecuteSQL(("DROP TABLE IF EXISTS " + t).c_str());
    }
    std::string Connect(const std::string& extra = "") const
    {
        return cluster::Var(VarOf(GetParam())) + (extra.empty() ? "" : ";" + extra);
    }
    bool IsTransaction() const { return GetParam() == Pool::Transaction; }
    // Two transactions at once make the pool hold two server connections
    // (it keeps them, min_pool_size), which it then hands out in turn.
    void OpenTwoServerSessions()
    {
        CDatabase a, b;
        for (CDatabase* db : {&a, &b}) {
            db->OpenEx(Connect().c_str(), CDatabase::noOdbcDialog);
            db->BeginTrans();
            cluster::Scalar(*db, "SELECT 1");
        }
        a.CommitTrans();
        b.CommitTrans();
    }

    CDatabase primary;
    const std::string t = "bouncer_items";
};

// The set-up's premise: in transaction pooling two statements of one
// client in autocommit meet two server sessions, in session pooling one.
TEST_P(Pooled, ServerSessionsPerClient)
{
    CDatabase db;
    db.OpenEx(Connect().c_str(), CDatabase::noOdbcDialog);
    std::set<std::string> pids;
    for (int i = 0; i < 4; ++i)
        pids.insert(cluster::Scalar(db, "SELECT pg_backend_pid()"));
    EXPECT_EQ(pids.size(), IsTransaction() ? 2u : 1u);
}

// Each form opens a query with a parameter and runs it again by Requery
// with other values: the rows are right, or (where the form cannot work)
// the first Requery throws the server's 26000, "prepared statement does
// not exist"; never a wrong or empty result.
TEST_P(Pooled, OpenForms)
{
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.name);
        CDatabase db;
        db.OpenEx(Connect(form.options).c_str(), CDatabase::noOdbcDialog);
        if (form.inTransaction) {
            ASSERT_TRUE(db.BeginTrans());
        }
        CRowvane rs(&db);
        std::string got;
        const Outcome outcome = Try([&] {
            rs.Param(0) = 0;
            rs.Open(CRecordset::forwardOnly, ("SELECT id, name FROM " + t + " WHERE id > ?L ORDER BY id").c_str(),
                    form.dwOpen);
            for (long after = 0; after < 4; ++after) {
                if (after > 0) {
                    rs.Param(0) = after;
                    rs.Requery();
                }
                for (; !rs.IsEOF(); rs.MoveNext())
                    got += static_cast<const char*>(rs.Field(1));
                got += " ";
            }
        });
        if (form.inTransaction)
            db.CommitTrans();
        std::printf("pgbouncer %s pooling, %s: %s\n", NameOf(GetParam()).c_str(), form.name,
                    outcome.Failed() ? (outcome.state + " " + outcome.message).c_str() : "works");
        if (IsTransaction() && form.failsInTransactionPooling) {
            EXPECT_EQ(outcome.state, "26000") << outcome.message;
            EXPECT_EQ(got, "n1n2n3n4n5 ");
        } else {
            EXPECT_FALSE(outcome.Failed()) << outcome.state << " " << outcome.message;
            EXPECT_EQ(got, "n1n2n3n4n5 n2n3n4n5 n3n4n5 n4n5 ");
        }
    }
}

// Edits run their statement and its commit in one transaction, and an edit
// of the same shape as one before it works in a later transaction, which
// transaction pooling may give another server session.
TEST_P(Pooled, EditsWork)
{
    CDatabase db;
    db.OpenEx(Connect().c_str(), CDatabase::noOdbcDialog);
    CRowvane rs(&db);
    rs.Open(CRecordset::snapshot, ("SELECT id, name FROM " + t + " ORDER BY id").c_str(), CRecordset::none);
    for (const char* name : {"edited", "again"}) {
        rs.Edit();
        rs.Field("name") = name;
        rs.Update();
        rs.MoveNext();
    }
    rs.Delete();
    for (long id : {6L, 7L}) {
        rs.AddNew();
        rs.Field("id") = id;
        rs.Field("name") = ("n" + std::to_string(id)).c_str();
        rs.Update();
    }
    EXPECT_EQ(cluster::Scalar(primary, "SELECT string_agg(name, ' ' ORDER BY id) FROM " + t), "edited again n4 n5 n6 n7");
    // Inside transactions, one after the other.
    long id = 8;
    for (int trans = 0; trans < 3; ++trans) {
        ASSERT_TRUE(db.BeginTrans());
        for (int i = 0; i < 2; ++i) {
            rs.AddNew();
            rs.Field("id") = id++;
            rs.Field("name") = "t";
            rs.Update();
        }
        EXPECT_TRUE(db.CommitTrans());
    }
    EXPECT_EQ(cluster::Count(primary, t), 12);
}

// The tool on the pooled connection: its defaults (UseDeclareFetch), typed
// markers and a script work in both poolings.
TEST_P(Pooled, Tool)
{
    struct Run {
        std::vector<std::string> args;
        std::string input;
        std::string out;
    };
    const std::vector<Run> runs = {
        {{"SELECT id, name FROM " + t + " ORDER BY id"}, "", "1\tn1\n2\tn2\n3\tn3\n4\tn4\n5\tn5\n"},
        {{"-p", "3", "SELECT name FROM " + t + " WHERE id > ?L ORDER BY id"}, "", "n4\nn5\n"},
        {{"-f", "-"}, "SELECT COUNT(*) FROM " + t + ";\nSELECT MAX(id) FROM " + t + ";\n", "5\n5\n"},
        {{"--format", "csv", "--import", "-", "INSERT INTO " + t + " VALUES (?L, ?C)"}, "6,n6\n7,n7\n", ""},
    };
    for (const Run& run : runs) {
        const cluster::ToolResult tool = cluster::RunTool(Connect(), run.args, run.input);
        EXPECT_EQ(tool.status, 0) << run.args.back() << ": " << tool.err;
        EXPECT_EQ(tool.out, run.out) << run.args.back();
    }
    EXPECT_EQ(cluster::Count(primary, t), 7);
}

// An import committed in batches runs its prepared statement in several
// transactions. In transaction pooling the batch after the first commit
// fails with 26000: the tool says so and how many records stay, and they
// are exactly those. With UseServerSidePrepare=0 the import works.
TEST_P(Pooled, ToolImportInBatches)
{
    const std::vector<std::string> args = {"--format", "csv", "--batch", "2", "--import", "-",
                                           "INSERT INTO " + t + " VALUES (?L, ?C)"};
    const std::string records = "6,n6\n7,n7\n8,n8\n9,n9\n10,n10\n";
    const cluster::ToolResult batched = cluster::RunTool(Connect(), args, records);
    if (IsTransaction()) {
        EXPECT_EQ(batched.status, 1);
        EXPECT_NE(batched.err.find("26000"), std::string::npos) << batched.err;
        EXPECT_NE(batched.err.find("the first 2 record(s) stay"), std::string::npos) << batched.err;
        EXPECT_EQ(cluster::Count(primary, t), 7);
    } else {
        EXPECT_EQ(batched.status, 0) << batched.err;
        EXPECT_EQ(cluster::Count(primary, t), 10);
    }
    primary.ExecuteSQL(("DELETE FROM " + t + " WHERE id > 5").c_str());

    const cluster::ToolResult textual = cluster::RunTool(Connect("UseServerSidePrepare=0"), args, records);
    EXPECT_EQ(textual.status, 0) << textual.err;
    EXPECT_EQ(cluster::Count(primary, t), 10);
}

INSTANTIATE_TEST_SUITE_P(Pools, Pooled, testing::Values(Pool::Session, Pool::Transaction),
                         [](const testing::TestParamInfo<Pool>& info) { return NameOf(info.param); });

}  // namespace
