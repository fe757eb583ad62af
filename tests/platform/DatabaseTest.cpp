// CDatabase and CDBException on every engine: connecting, the exception's
// texts, transactions, closing in any order, a server that went away.
#include <memory>

#include <rowvane/Rowvane.h>

#include "support/DbEngine.h"
#include "support/DbRecordsets.h"

using namespace dbtest;

namespace {

bool ContainsNoCase(const std::string& text, const std::string& part)
{
    auto lower = [](std::string s) {
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char can have.
        for (char& c : s)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        return s;
    };
    return lower(text).find(lower(part)) != std::string::npos;
}

std::string AllText(CDBException* e)
{
    // The line break lets a caller find the state text at the start of a line, even when an error
    // text comes before it.
    return std::string(e->m_strError) + "\n" + static_cast<LPCTSTR>(e->m_strStateNativeOrigin);
}

std::string PasswordOf(const std::string& c)
{
    const size_t p = c.find("Pwd=");
    // In "Uid=u;Pwd=abc;Port=1" p is 6 and the next semicolon is at 13, so 13 - 6 - 4 = 3
    // characters are taken from 10. Without a closing semicolon the length is huge and substr
    // stops at the end of the string.
    return p == std::string::npos ? "" : c.substr(p + 4, c.find(';', p) - p - 4);
}

// The servers started for this run: their connection strings.
std::vector<std::string> Servers()
{
    std::vector<std::string> servers;
    // An empty connection string means that the server isn't running, so it is left out.
    for (const std::string& c : {testdb::PgConnect(), testdb::MariaConnect()})
        if (!c.empty())
            servers.push_back(c);
    return servers;
}

}  // namespace

class DatabaseTest : public DbEngineTest {};

TEST_P(DatabaseTest, ConnectsAndKeepsNoPassword)
{
    EXPECT_TRUE(m_db.IsOpen());
    EXPECT_TRUE(m_db.CanUpdate());
    const std::string connect = static_cast<LPCTSTR>(m_db.GetConnect());
    EXPECT_EQ(connect.rfind("ODBC;", 0), 0u) << connect;
    EXPECT_FALSE(ContainsNoCase(connect, "PWD=")) << connect;
    // Without a password there is nothing to look for, and find with an empty string would report
    // a match at 0.
    if (!PasswordOf(Connect()).empty()) {
        EXPECT_EQ(connect.find(PasswordOf(Connect())), std::string::npos);
    }
    m_db.Close();
    EXPECT_FALSE(m_db.IsOpen());
    EXPECT_TRUE(m_db.GetConnect().IsEmpty());
    // A second Close must do nothing, and the same object can be opened again afterwards, here
    // with the prefix that GetConnect showed.
    m_db.Close();
    EXPECT_TRUE(m_db.OpenEx(("ODBC;" + Connect()).c_str()));
}

TEST_P(DatabaseTest, BadSqlGivesEveryTextOfTheDriver)
{
    try {
        Exec("SELEC nothing FROM nowhere");
        FAIL() << "no exception";
    } catch (CDBException* e) {
        EXPECT_EQ(e->m_nRetCode, SQL_ERROR);
        const std::string state = static_cast<LPCTSTR>(e->m_strStateNativeOrigin);
        EXPECT_EQ(state.rfind("State:", 0), 0u) << state;
        // "State:" takes six characters and an SQLSTATE five, so the next part starts at 11.
        EXPECT_EQ(state.find(",Native:"), 11u) << state;
        EXPECT_NE(state.find(",Origin:"), std::string::npos) << state;
        const std::string error = static_cast<LPCTSTR>(e->m_strError);
        EXPECT_FALSE(error.empty());
        EXPECT_NE(error[0], '[') << "origin prefixes belong to the state text: " << error;
        char buf[8];
        EXPECT_TRUE(e->GetErrorMessage(buf, sizeof buf));
        // Eight bytes hold seven characters and the terminator; a longer message is cut, and the
        // call still reports success.
        EXPECT_EQ(std::string(buf), error.substr(0, 7));
        // The exception is caught by pointer, so the handler has to release it.
        e->Delete();
    }
}

TEST_P(DatabaseTest, OpenTwiceAndClosedConnectionAreRefused)
{
    // 08002 says the connection is already in use, 08003 that none is open.
    EXPECT_DB_STATE(m_db.OpenEx(Connect().c_str()), "08002");
    m_db.Close();
    EXPECT_DB_STATE(Exec("SELECT 1"), "08003");
    AllTypesSet rs(&m_db);
    EXPECT_DB_STATE(rs.Open(), "08003");
}

TEST_P(DatabaseTest, TransactionsCommitAndRollBack)
{
    const std::string t = Table("txn");
    Exec("CREATE TABLE " + t + " (id INTEGER)");
    ASSERT_TRUE(m_db.CanTransact());
    ASSERT_TRUE(m_db.BeginTrans());
    // A nested start is refused but leaves the running transaction intact, as the rollback of the
    // next insert shows.
    EXPECT_FALSE(m_db.BeginTrans());
    Exec("INSERT INTO " + t + " VALUES (1)");
    EXPECT_TRUE(m_db.Rollback());
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + t), "0");
    ASSERT_TRUE(m_db.BeginTrans());
    Exec("INSERT INTO " + t + " VALUES (2)");
    EXPECT_TRUE(m_db.CommitTrans());
    // The first commit ended the transaction, so there is none left to commit.
    EXPECT_FALSE(m_db.CommitTrans());
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + t), "1");
}

// A commit refused by a deferred constraint reports the driver's reason and
// leaves nothing of the transaction; the connection goes on in autocommit.
// The same holds for the commit of an edit's own transaction.
TEST_P(DatabaseTest, FailedCommitReportsTheDriversReasonAndKeepsNothing)
{
    char dbms[64] = "";
    SQLGetInfo(m_db.m_hdbc, SQL_DBMS_NAME, dbms, sizeof dbms, NULL);
    if (std::string(dbms) != "SQLite" && std::string(dbms) != "PostgreSQL")
        GTEST_SKIP() << dbms << " has no deferred constraints";
    const std::string child = Table("fkchild");  // dropped first
    const std::string parent = Table("fkparent");
    // Only SQLite and PostgreSQL get past the skip, so this is SQLite, which enforces foreign keys
    // only after this setting. It belongs to the connection and has no effect inside a
    // transaction, so it comes before BeginTrans.
    if (!IsPg())
        Exec("PRAGMA foreign_keys = ON");
    Exec("CREATE TABLE " + parent + " (id INTEGER PRIMARY KEY)");
    Exec("CREATE TABLE " + child + " (id INTEGER PRIMARY KEY, p INTEGER REFERENCES " + parent +
         " (id) DEFERRABLE INITIALLY DEFERRED)");
    const std::string reason = IsPg() ? "foreign key" : "FOREIGN KEY";
    ASSERT_TRUE(m_db.BeginTrans());
    // No parent 99 exists, but the deferred constraint lets the insert pass and is checked at the
    // commit.
    Exec("INSERT INTO " + child + " VALUES (1, 99)");
    try {
        m_db.CommitTrans();
        ADD_FAILURE() << "no exception";
    } catch (CDBException* e) {
        EXPECT_NE(std::string(e->m_strError).find(reason), std::string::npos) << AllText(e);
        e->Delete();
    }
    // SQLite keeps a transaction open after a refused commit, so false here shows that CommitTrans
    // has already ended it.
    EXPECT_FALSE(m_db.Rollback()) << "the transaction has ended";
    Exec("INSERT INTO " + parent + " VALUES (5)");
    CDatabase other;
    other.OpenEx(Connect().c_str());
    // Reads through another connection, which sees only what was really committed.
    auto otherSees = [&other](const std::string& sql) {
        Rowvane::CRowvane rs(&other);
        rs.Open(CRecordset::forwardOnly, sql.c_str(), CRecordset::readOnly);
        return std::string(static_cast<const char*>(rs.Field(0)));
    };
    // Packs both counts into one number: no children and one parent give 0 * 10 + 1 = 1, while a
    // surviving child would give 11.
    EXPECT_EQ(otherSees("SELECT (SELECT COUNT(*) FROM " + child + ") * 10 + (SELECT COUNT(*) FROM " + parent + ")"),
              "1")
        << "no child, the parent written after";

    class ChildSet : public CRecordset {
    public:
        using CRecordset::CRecordset;
        LONG m_id = 0, m_p = 0;
        void DoFieldExchange(CFieldExchange* pFX) override
        {
            pFX->SetFieldType(CFieldExchange::outputColumn);
            RFX_Long(pFX, "id", m_id);
            RFX_Long(pFX, "p", m_p);
        }
    } rs(&m_db);
    // Has to match the two columns exchanged in DoFieldExchange.
    rs.m_nFields = 2;
    rs.Open(CRecordset::snapshot, ("SELECT id, p FROM " + child).c_str());
    rs.AddNew();
    rs.m_id = 2;
    rs.m_p = 98;
    try {
        rs.Update();
        ADD_FAILURE() << "no exception";
    } catch (CDBException* e) {
        EXPECT_NE(std::string(e->m_strError).find(reason), std::string::npos) << AllText(e);
        e->Delete();
    }
    // A failed Update leaves the pending record behind; it is dropped before the next AddNew
    // begins.
    rs.CancelUpdate();
    rs.AddNew();
    rs.m_id = 3;
    rs.m_p = 5;
    EXPECT_TRUE(rs.Update());
    rs.Close();
    // One row with id 3 gives 1 * 10 + 3 = 13; if row 2 had stayed, the result would be 23.
    EXPECT_EQ(otherSees("SELECT COUNT(*) * 10 + MAX(id) FROM " + child), "13")
        << "only the row that keeps the constraint";
}

TEST_P(DatabaseTest, ClosingTheConnectionClosesItsRecordsetsInAnyOrder)
{
    const std::string t = Table("order");
    Exec(AllTypesDDL(t, GetParam()));
    Exec("INSERT INTO " + t + " (id) VALUES (1)");
    const std::string sql = "SELECT id, b, y, i, f, d, t, s, x FROM " + t;
    {
        AllTypesSet rs(&m_db);
        rs.Open(CRecordset::snapshot, sql.c_str());
        // The connection closes under the open recordset, which must notice: it reports itself
        // closed, moving fails with a sequence error, and its own Close still works.
        m_db.Close();
        EXPECT_FALSE(rs.IsOpen());
        EXPECT_DB_STATE(rs.MoveNext(), "HY010");
        rs.Close();
    }
    auto db = std::make_unique<CDatabase>();
    db->OpenEx(Connect().c_str());
    auto rs = std::make_unique<AllTypesSet>(db.get());
    rs->Open(CRecordset::snapshot, sql.c_str());
    // Here the connection object itself is destroyed first, so the recordset's destructor must no
    // longer use it.
    db.reset();
    EXPECT_FALSE(rs->IsOpen());
    rs.reset();
}

DBTEST_ENGINES(DatabaseTest);

TEST(DatabaseConnect, BadConnectionStringsThrowWithoutThePassword)
{
    const std::string secret = "Zq7secretPw";
    std::vector<std::string> cases = {
        "Driver=NoSuchDriverAtAll;Database=x;Pwd=" + secret,
        "DSN=NoSuchDataSource;UID=u;PWD={" + secret + "};",
        "Driver=SQLite3;Database=/nonexistent-dir/x/y.db;Password=" + secret,
    };
    for (const std::string& server : Servers()) {
        std::string wrong = server;
        // Cuts everything from the password onwards and puts the wrong one in its place; a server
        // string without "Pwd=" would make replace throw.
        wrong.replace(wrong.find("Pwd="), std::string::npos, "Pwd=" + secret + ";");
        cases.push_back(wrong);
        std::string badPort = server;
        // Turns "Port=5432;" into "Port=1;Ignored=5432;", so nothing else needs parsing. This case
        // keeps the server's real password, which is why the handler below looks for that as well.
        badPort.replace(badPort.find("Port="), 5, "Port=1;Ignored=");
        cases.push_back(badPort);
    }
    for (const std::string& c : cases) {
        CDatabase db;
        try {
            db.OpenEx(c.c_str());
            ADD_FAILURE() << "connected: " << c.substr(0, 20);
        } catch (CDBException* e) {
            const std::string all = AllText(e);
            EXPECT_EQ(all.find(secret), std::string::npos) << all;
            for (const std::string& server : Servers())
                EXPECT_EQ(all.find(PasswordOf(server)), std::string::npos) << all;
            EXPECT_EQ(all.rfind("State:", 0) == 0 || all.find("\nState:") != std::string::npos, true) << all;
            EXPECT_FALSE(db.IsOpen());
            e->Delete();
        }
    }
}

TEST(DatabaseConnect, OpenWithDataSourceNameAndConnectPairs)
{
    testdb::TempSqlite file;
    CDatabase db;
    // The third argument asks for read-only access, which CanUpdate then reflects.
    EXPECT_TRUE(db.Open(NULL, FALSE, TRUE, ("ODBC;" + file.Connect()).c_str()));
    EXPECT_FALSE(db.CanUpdate());
    // The open connection is noticed before the name is looked up. After Close the same call gets
    // as far as the lookup and fails with IM002, data source not found.
    EXPECT_DB_STATE(db.Open("NoSuchDataSourceName"), "08002");
    db.Close();
    EXPECT_DB_STATE(db.Open("NoSuchDataSourceName"), "IM002");
}

// The server ends the connection under an open recordset.
struct LostServerCase {
    std::string connect;
    Engine engine;
    const char* sessionSql;  // the session's id
    // Ends with an open parenthesis; the caller appends the id and the closing one.
    const char* killSql;     // ends the session whose id follows
};

std::vector<LostServerCase> LostServerCases()
{
    std::vector<LostServerCase> cases;
    if (!testdb::PgConnect().empty())
        cases.push_back({testdb::PgConnect(), Engine::Postgres, "SELECT pg_backend_pid()",
                         "SELECT pg_terminate_backend("});
    if (!testdb::MariaConnect().empty())
        cases.push_back({testdb::MariaConnect(), Engine::MariaDB, "SELECT CONNECTION_ID()", "KILL ("});
    return cases;
}

TEST(DatabaseLostServer, OperationsThrowAndClosingDoesNot)
{
    const std::vector<LostServerCase> cases = LostServerCases();
    // SQLite runs inside the process and has no server session to end, so this test needs a
    // started server.
    if (cases.empty())
        GTEST_SKIP() << "no server started";
    for (const LostServerCase& c : cases) {
        SCOPED_TRACE(c.connect.substr(0, c.connect.find(';')));
        auto db = std::make_unique<CDatabase>();
        db->OpenEx(c.connect.c_str());
        // A second session does the setup, the kill and the final cleanup, because the first one
        // won't survive.
        CDatabase killer;
        killer.OpenEx(c.connect.c_str());
        // The process id keeps the table names of parallel runs apart.
        const std::string t = "lost_" + std::to_string(getpid());
        killer.ExecuteSQL(("DROP TABLE IF EXISTS " + t).c_str());
        killer.ExecuteSQL(AllTypesDDL(t, c.engine).c_str());
        killer.ExecuteSQL(("INSERT INTO " + t + " (id) VALUES (1), (2)").c_str());
        auto rs = std::make_unique<AllTypesSet>(db.get());
        rs->Open(CRecordset::forwardOnly, ("SELECT id, b, y, i, f, d, t, s, x FROM " + t).c_str());

        HSTMT h = SQL_NULL_HSTMT;
        // The id must be asked for on the connection that is to be lost, so the statement is
        // allocated on its handle, beside the open recordset, and freed before the session ends.
        SQLAllocHandle(SQL_HANDLE_STMT, db->m_hdbc, &h);
        SQLExecDirect(h, (SQLCHAR*)c.sessionSql, SQL_NTS);
        SQLFetch(h);
        long pid = 0;
        SQLLEN ind;
        SQLGetData(h, 1, SQL_C_SLONG, &pid, 0, &ind);
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        // For id 123 on PostgreSQL this sends "SELECT pg_terminate_backend(123)".
        killer.ExecuteSQL((c.killSql + std::to_string(pid) + ")").c_str());

        try {
            rs->Requery();
            ADD_FAILURE() << "requery on a lost connection succeeded";
        } catch (CDBException* e) {
            EXPECT_FALSE(e->m_strError.IsEmpty());
            // 08S01 is the state for a broken communication link, so the caller can tell a lost
            // server from bad SQL.
            EXPECT_EQ(std::string(e->m_strStateNativeOrigin).rfind("State:08S01,", 0), 0u)
                << static_cast<LPCTSTR>(e->m_strStateNativeOrigin);
            e->Delete();
        }
        // The inner handler releases the exception object and throws an int in its place, so
        // EXPECT_THROW has a type to match and nothing leaks.
        EXPECT_THROW(
            try { db->ExecuteSQL("SELECT 1"); } catch (CDBException* e) {
                e->Delete();
                throw 1;
            },
            int);
        // Closing and destroying run outside any handler, so an exception from the dead connection
        // would fail the test.
        rs->Close();
        rs.reset();
        db->Close();
        db.reset();
        killer.ExecuteSQL(("DROP TABLE " + t).c_str());
    }
}
