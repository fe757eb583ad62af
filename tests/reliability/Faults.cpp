// Faults from outside: the server (PostgreSQL, MariaDB) stopped in the
// middle of a fetch, an update and an open; a statement cancelled by the
// server; and a row changed by another connection between fetch and update.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "reliability/Reliability.h"
#include "support/EngineClient.h"

using Rowvane::CRowvane;

namespace reliability {
namespace {

std::string Env(const char* name)
{
    const char* s = std::getenv(name);
    return s ? s : "";
}

// A server of the run: its name, the variables its script exports, and the
// SQL it needs for the tests.
struct Server {
    const char* name;
    const char* connectVar;  // connection string
    const char* scriptVar;   // the script that halts and resumes it
    const char* durable;     // committed rows survive an abrupt stop (or empty)
    const char* fill;        // 5,000 rows of fault
    const char* slowSelect;  // the rows of fault, after about 2 seconds
};

const Server kPg = {"Postgres", "ROWVANE_TEST_PG", "ROWVANE_PG_SCRIPT", "SET synchronous_commit = on",
                    "INSERT INTO fault SELECT g, g, 'row ' || g FROM generate_series(1, 5000) g",
                    "SELECT id FROM fault, pg_sleep(2) ORDER BY id"};
const Server kMaria = {"MariaDB", "ROWVANE_TEST_MARIADB", "ROWVANE_MARIADB_SCRIPT", "",
                       "INSERT INTO fault SELECT seq, seq, CONCAT('row ', seq) FROM seq_1_to_5000",
                       "SELECT id FROM fault, (SELECT SLEEP(2) AS z) s ORDER BY id"};

std::string ServerName(const ::testing::TestParamInfo<Server>& info) { return info.param.name; }

bool RunScript(const Server& server, const char* command)
{
    const std::string line = "\"" + Env(server.scriptVar) + "\" " + command + " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

// A connection-failure SQLSTATE: class 08, PostgreSQL's administrator
// shutdown, or MariaDB's lost connection during a query (HY000, 2013).
bool IsConnectionFailure(const Thrown& t)
{
    return t.kind == "CDBException" &&
           (t.state.compare(0, 2, "08") == 0 || t.state == "57P01" ||
            (t.state == "HY000" && t.stateText.find("Native:2013,") != std::string::npos));
}

// Each test halts the server and always starts it again on the way out.
class ServerFault : public ::testing::TestWithParam<Server> {
protected:
    void SetUp() override
    {
        m_connect = Env(GetParam().connectVar);
        if (m_connect.empty())
            GTEST_SKIP() << GetParam().connectVar << " not set: no " << GetParam().name << " server";
        if (Env(GetParam().scriptVar).empty())
            GTEST_SKIP() << GetParam().scriptVar << " not set: the server cannot be halted";
        auto db = Connect(m_connect);
        if (*GetParam().durable)
            Exec(*db, GetParam().durable);
        Exec(*db, "DROP TABLE IF EXISTS fault");
        Exec(*db, "CREATE TABLE fault (id INTEGER PRIMARY KEY, n INTEGER, s VARCHAR(40))");
        Exec(*db, GetParam().fill);
    }

    void TearDown() override
    {
        if (m_halted) {
            EXPECT_TRUE(RunScript(GetParam(), "resume"));
            m_halted = false;
        }
    }

    void Halt()
    {
        ASSERT_TRUE(RunScript(GetParam(), "halt"));
        m_halted = true;
    }

    void Resume()
    {
        ASSERT_TRUE(RunScript(GetParam(), "resume"));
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
        printf("fault injected (%s, %s): survived\n", GetParam().name,
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    std::string m_connect;
    bool m_halted = false;
};

TEST_P(ServerFault, StopDuringFetchRaisesAConnectionFailure)
{
    if (std::string(GetParam().name) == "MariaDB")
        GTEST_SKIP() << "MariaDB's driver reads the whole result at execution: "
                        "StopDuringABufferedFetchKeepsEveryRowThenFails is its form";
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

// A result the driver holds whole: the rest of the rows come from the
// client's copy, each as it was; the next statement meets the stopped server.
TEST_P(ServerFault, StopDuringABufferedFetchKeepsEveryRowThenFails)
{
    auto db = Connect(m_connect);
    CRowvane rs(db.get());
    rs.Open(CRecordset::forwardOnly, "SELECT id, s FROM fault ORDER BY id", CRecordset::readOnly);
    for (int i = 0; i < 10; ++i)
        rs.MoveNext();
    Halt();
    long expected = 11;
    const Thrown t = Capture([&] {
        for (; !rs.IsEOF(); rs.MoveNext(), ++expected) {
            if (static_cast<long>(rs.Field(0)) != expected ||
                std::string(static_cast<const char*>(rs.Field(1))) != "row " + std::to_string(expected))
                break;
        }
    });
    EXPECT_EQ(t.kind, "none") << t.state << " " << t.message;
    EXPECT_EQ(expected, 5001) << "the rows after the stop differ from row " << expected;
    rs.Close();
    const Thrown next = Capture([&] {
        rs.Open(CRecordset::forwardOnly, "SELECT id FROM fault ORDER BY id", CRecordset::readOnly);
    });
    EXPECT_TRUE(IsConnectionFailure(next)) << next.kind << " " << next.state << " " << next.message;
    db.reset();
    Recover(rs, 1);
}

TEST_P(ServerFault, StopDuringUpdateRaisesAConnectionFailure)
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

TEST_P(ServerFault, StopBeforeAnOpenRaisesAConnectionFailure)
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

TEST_P(ServerFault, StopWhileTheServerRunsTheOpenRaisesAConnectionFailure)
{
    auto db = Connect(m_connect);
    CRowvane rs(db.get());
    std::thread halter([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        m_halted = RunScript(GetParam(), "halt");
    });
    const Thrown t = Capture([&] {
        rs.Open(CRecordset::forwardOnly, GetParam().slowSelect, CRecordset::readOnly);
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

// The server stops inside a transaction: the statement after throws, the
// commit throws instead of reporting success (PostgreSQL's driver returns
// SQL_SUCCESS for it: tests/probes/TransactionProbe.cpp), a rollback ends
// it without an error, and nothing of it is in the table.
TEST_P(ServerFault, StopInsideATransactionLosesItWhole)
{
    for (bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "CommitTrans" : "Rollback");
        auto db = Connect(m_connect);
        ASSERT_TRUE(db->BeginTrans());
        Exec(*db, "INSERT INTO fault (id, n, s) VALUES (9001, 1, 'lost')");
        Halt();
        const Thrown lost =
            Capture([&] { db->ExecuteSQL("INSERT INTO fault (id, n, s) VALUES (9002, 2, 'lost')"); });
        EXPECT_TRUE(IsConnectionFailure(lost)) << lost.kind << " " << lost.state << " " << lost.message;
        BOOL bEnded = FALSE;
        const Thrown ended = Capture([&] { bEnded = commit ? db->CommitTrans() : db->Rollback(); });
        if (commit) {
            EXPECT_TRUE(IsConnectionFailure(ended)) << ended.kind << " " << ended.state;
            EXPECT_NE(ended.message.find("not committed"), std::string::npos) << ended.message;
        } else {
            EXPECT_EQ(ended.kind, "none") << ended.state << " " << ended.message;
            EXPECT_TRUE(bEnded);
        }
        EXPECT_FALSE(db->Rollback()) << "no transaction is pending";
        db.reset();
        Resume();
        EXPECT_EQ(testdb::ClientScalar(m_connect, "SELECT COUNT(*) FROM fault WHERE id > 9000"), "0");
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerFault, ::testing::Values(kPg, kMaria), ServerName);

// The server cancels a statement that runs too long: its state and message,
// and the connection stays usable.
struct CancelCase {
    const char* name;
    std::string connect;
    const char* limit;    // sets a limit of 200 ms
    const char* unlimit;  // lifts it
    const char* sleep;    // runs 5 seconds
    const char* state;
    const char* message;
};

TEST(ServerCancel, StatementTimeoutGivesItsState)
{
    const CancelCase cases[] = {
        {"postgresql", testdb::PgConnect(), "SET statement_timeout = 200", "SET statement_timeout = 0",
         "SELECT pg_sleep(5)", "57014", "statement timeout"},
        {"mariadb", testdb::MariaConnect(), "SET SESSION max_statement_time = 0.2",
         "SET SESSION max_statement_time = 0", "SELECT SLEEP(5)", "70100", "max_statement_time"},
    };
    int tried = 0;
    for (const CancelCase& c : cases) {
        if (c.connect.empty())
            continue;
        ++tried;
        SCOPED_TRACE(c.name);
        auto db = Connect(c.connect);
        Exec(*db, c.limit);
        CRowvane rs(db.get());
        const Thrown t = Capture([&] { rs.Open(CRecordset::forwardOnly, c.sleep, CRecordset::readOnly); });
        EXPECT_EQ(t.kind, "CDBException");
        EXPECT_EQ(t.state, c.state) << t.message;
        EXPECT_NE(t.message.find(c.message), std::string::npos) << t.message;
        Exec(*db, c.unlimit);
        rs.Open(CRecordset::forwardOnly, "SELECT 42", CRecordset::readOnly);
        EXPECT_EQ(static_cast<long>(rs.Field(0)), 42);
    }
    if (tried == 0)
        GTEST_SKIP() << "no server started";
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
