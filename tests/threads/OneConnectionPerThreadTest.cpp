// Eight threads at once, each with its own connection and its own
// recordsets, values and tabbed lines: each inserts, reads, edits and reads
// again rows of its own, and every value it gets back is checked.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include <platform/AfxDb.h>
#include <platform/Assert.h>
#include <platform/Trace.h>
#include <rowvane/Rowvane.h>
#include <tamsel/Recordset2.h>

#include "support/Databases.h"

using Rowvane::CQueryVar;
using Rowvane::CRowvane;
using Rowvane::CTabbedString;

namespace {

constexpr int kThreads = 8;
// Rows are numbered from 1 to kRows, so a complete read leaves its counter at 101.
constexpr int kRows = 100;

std::string Text(CQueryVar& value) { return static_cast<const char*>(value); }
std::string Text(const CString& text) { return static_cast<LPCTSTR>(text); }

// What worker n writes into row k; bEdited for the values after the edit
// pass, which changes the name and the amount. Every fourth amount starts
// NULL; dates differ between workers and rows.
struct RowValues {
    long id;
    std::string name;
    bool bNullAmount;
    double amount;
    COleDateTime placed;

    // Both the writer and the checks build a row from n and k alone, so nothing has to be
    // remembered between passes. Worker 3, row 5 gives "w3-5", 3005.25 and 6 June 2003 03:05;
    // after the edit "edited-3-5" and 3005.75. Row 4 starts NULL and is 3004.75 once edited.
    RowValues(int n, int k, bool bEdited)
        : id(k),
          name((bEdited ? "edited-" : "w") + std::to_string(n) + "-" + std::to_string(k)),
          bNullAmount(!bEdited && k % 4 == 0),
          amount(n * 1000 + k + (bEdited ? 0.75 : 0.25)),
          placed(2000 + n, 1 + k % 12, 1 + k % 28, n, k % 60, 0)
    {
    }

    std::string AmountText() const
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", amount);
        return bNullAmount ? "<NULL>" : text;
    }
    std::string DateText() const { return static_cast<LPCTSTR>(placed.Format("%d/%m/%Y %H:%M")); }
    // The line a tabbed string must produce from the same row: fields in SELECT order, a NULL
    // amount as "<NULL>" and the date without seconds.
    std::string Line() const
    {
        return std::to_string(id) + "\t" + name + "\t" + AmountText() + "\t" + DateText();
    }
};

// The table through the platform's exchange and the base recordset.
class RowSet : public CRecordset2 {
public:
    // m_nFields must equal the number of RFX calls in DoFieldExchange, and their order must follow
    // the columns of the SELECT.
    RowSet(CDatabase* pdb, std::string sql) : CRecordset2(pdb), m_sql(std::move(sql)) { m_nFields = 4; }

    LONG m_id = 0;
    CString m_name;
    double m_amount = 0;
    TIMESTAMP_STRUCT m_placed = {};

    // Supplies the statement when Open gets NULL for its SQL, as in ReadBase.
    CString GetDefaultSQL() override { return m_sql.c_str(); }
    void DoFieldExchange(CFieldExchange* pFX) override
    {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Long(pFX, "id", m_id);
        CTamsel::RFX_Text(pFX, "name", m_name, 40, SQL_VARCHAR, 0);
        RFX_Double(pFX, "amount", m_amount);
        RFX_Date(pFX, "placed", m_placed);
    }

private:
    std::string m_sql;
};

// One thread's work; what it found wrong is kept for the main thread.
class Worker {
public:
    // The process id and worker number in the table name keep workers apart on a shared server,
    // and two test processes running at once as well.
    Worker(int n, std::string connect, std::string dateType)
        : m_n(n),
          m_connect(std::move(connect)),
          m_dateType(std::move(dateType)),
          m_table("thr_" + std::to_string(getpid()) + "_" + std::to_string(n))
    {
    }

    // The whole life of one worker, on its own thread. The two readers run after the insert and
    // again after the edit, so both access paths must show each state. Exceptions end here,
    // because one that left a thread function would terminate the process.
    void Run()
    {
        try {
            m_db.OpenEx(m_connect.c_str(), CDatabase::noOdbcDialog);
            // A run that throws skips the drop at the end, so a table of this name may still
            // exist.
            Exec("DROP TABLE IF EXISTS " + m_table);
            Exec("CREATE TABLE " + m_table + " (id INTEGER PRIMARY KEY, name VARCHAR(40), amount DOUBLE PRECISION, placed " +
                 m_dateType + ")");
            Insert();
            Read(false);
            ReadBase(false);
            Edit();
            Read(true);
            ReadBase(true);
            Exec("DROP TABLE " + m_table);
            m_db.Close();
        } catch (CDBException* e) {
            Fail(std::string("CDBException ") + static_cast<LPCTSTR>(e->m_strStateNativeOrigin) + " " +
                 static_cast<LPCTSTR>(e->m_strError));
            // The exception is caught by pointer and has to be released by its own Delete, after
            // its texts were copied.
            e->Delete();
        } catch (...) {
            Fail("an exception");
        }
    }

    const std::vector<std::string>& Errors() const { return m_errors; }

private:
    void Exec(const std::string& sql) { m_db.ExecuteSQL(sql.c_str()); }
    // The order by id lets the readers and Edit pair the k-th row with RowValues k.
    std::string Select() const { return "SELECT id, name, amount, placed FROM " + m_table + " ORDER BY id"; }

    void Insert()
    {
        for (int k = 1; k <= kRows; ++k) {
            // Each row gets a fresh recordset, so no parameter carries over from the row before,
            // such as a NULL into the next amount.
            const RowValues v(m_n, k, false);
            CRowvane ins(&m_db);
            ins.Param(0) = v.id;
            ins.Param(1) = v.name.c_str();
            if (v.bNullAmount)
                ins.Param(2) = SQL_NULL;
            else
                ins.Param(2) = v.amount;
            COleDateTime placed = v.placed;
            ins.Param(3) = placed;
            ins.Open(CRecordset::forwardOnly, ("INSERT INTO " + m_table + " VALUES (?L, ?C, ?, ?T)").c_str(),
                     CRecordset::none);
        }
    }

    // Walks the result beside the expected rows and checks each field by typed access, as text and
    // as part of a tabbed line. A mismatch is noted and the walk goes on.
    void Read(bool bEdited)
    {
        CRowvane rs(&m_db);
        // Odd workers ask for blocks of 16. As 100 rows are six blocks and 4 rows, a block read
        // also meets a partly filled last block.
        rs.SetBlockRows(m_n % 2 ? 16 : 0);  /* half the threads read in blocks */
        rs.Open(CRecordset::forwardOnly, Select().c_str(), CRecordset::readOnly);
        /* SQLite, whose column sizes are no limits, takes no text column in blocks. */
        Check(rs.IsBlockFetch() == (m_n % 2 != 0 && m_db.m_bSizesAreLimits), 0, "block fetch");
        int k = 1;
        for (; !rs.IsEOF(); rs.MoveNext(), ++k) {
            const RowValues v(m_n, k, bEdited);
            Check(static_cast<long>(rs.Field(0)) == v.id, k, "id");
            Check(Text(rs.Field(1)) == v.name, k, "name");
            if (v.bNullAmount)
                Check(rs.Field(2).IsNull(), k, "null amount");
            else
                Check(static_cast<double>(rs.Field(2)) == v.amount, k, "amount");
            COleDateTime& placed = rs.Field(3);
            Check(placed == v.placed, k, "date");
            Check(Text(rs.Field(3)) == v.DateText(), k, "date text");
            CTabbedString line;
            line = rs;
            Check(Text(line) == v.Line(), k, "tabbed line " + Text(line));
            Check(Text(line[1]) == v.name, k, "tabbed field");
            // Within a thread the date object stays shared: the reference
            // taken above shows the date converted last.
            COleDateTime earlier(1990, 1 + m_n, 1 + k % 28, 0, 0, 0);
            // This has to follow the checks of placed, since converting other overwrites the
            // object placed refers to. The year 1990 lies outside the 2000 to 2007 of the rows, so
            // the two dates cannot match by chance.
            CQueryVar other(earlier);
            COleDateTime& second = other;
            Check(&second == &placed && placed == earlier, k, "shared date");
        }
        // Catches missing and surplus rows alike; with none read k would still be 1.
        Check(k == kRows + 1, k, "row count");
    }

    // Reads the same rows through the bound members of RowSet, which each MoveNext refills,
    // instead of through Field().
    void ReadBase(bool bEdited)
    {
        RowSet rs(&m_db, Select());
        rs.Open(CRecordset::forwardOnly, NULL, CRecordset::readOnly);
        int k = 1;
        for (; !rs.IsEOF(); rs.MoveNext(), ++k) {
            const RowValues v(m_n, k, bEdited);
            Check(rs.m_id == v.id, k, "base id");
            Check(Text(rs.m_name) == v.name, k, "base name");
            // A NULL has to be asked for by the member's address; the double itself does not tell
            // it from a number.
            Check(v.bNullAmount ? rs.IsFieldNull(&rs.m_amount) != FALSE : rs.m_amount == v.amount, k, "base amount");
            Check(COleDateTime(rs.m_placed.year, rs.m_placed.month, rs.m_placed.day, rs.m_placed.hour,
                               rs.m_placed.minute, rs.m_placed.second) == v.placed,
                  k, "base date");
        }
        Check(k == kRows + 1, k, "base row count");
    }

    // Changes name and amount in every row while walking the snapshot. The id stays, so the order
    // and the pairing with k hold; rows whose amount was NULL get a number.
    void Edit()
    {
        CRowvane rs(&m_db);
        rs.Open(CRecordset::snapshot, Select().c_str(), CRecordset::none);
        for (int k = 1; !rs.IsEOF(); rs.MoveNext(), ++k) {
            const RowValues v(m_n, k, true);
            rs.Edit();
            rs.Field("name") = v.name.c_str();
            rs.Field("amount") = v.amount;
            rs.Update();
        }
    }

    void Check(bool bOk, int k, const std::string& what)
    {
        if (!bOk)
            Fail("row " + std::to_string(k) + ": " + what);
    }
    void Fail(const std::string& what) { m_errors.push_back("worker " + std::to_string(m_n) + " " + what); }

    const int m_n;
    const std::string m_connect;
    const std::string m_dateType;
    const std::string m_table;
    CDatabase m_db;
    // Written by the worker's thread alone and read by the main thread after the join, so it needs
    // no lock.
    std::vector<std::string> m_errors;
};

// connectOf(n) gives worker n's connection string.
template <typename ConnectOf>
void RunWorkers(ConnectOf connectOf, const std::string& dateType)
{
    // The threads keep plain pointers to the workers, so this vector owns them until all threads
    // are joined.
    std::vector<std::unique_ptr<Worker>> workers;
    for (int n = 0; n < kThreads; ++n)
        workers.push_back(std::make_unique<Worker>(n, connectOf(n), dateType));
    std::vector<std::thread> threads;
    for (auto& worker : workers)
        threads.emplace_back(&Worker::Run, worker.get());
    for (auto& thread : threads)
        thread.join();
    for (auto& worker : workers) {
        const std::vector<std::string>& errors = worker->Errors();
        // The streamed text is evaluated only when the expectation fails, so front() is not called
        // on an empty list.
        EXPECT_TRUE(errors.empty()) << errors.size() << " wrong, first: " << errors.front();
    }
}

TEST(OneConnectionPerThread, SqliteFiles)
{
    std::vector<std::unique_ptr<testdb::TempSqlite>> files;
    // One database file per worker, so no two connections write to the same file.
    for (int n = 0; n < kThreads; ++n)
        files.push_back(std::make_unique<testdb::TempSqlite>());
    RunWorkers([&](int n) { return files[n]->Connect(); }, "TIMESTAMP");
}

TEST(OneConnectionPerThread, Postgres)
{
    REQUIRE_PG();
    // All workers connect to one server, each to its own table.
    RunWorkers([](int) { return testdb::PgConnect(); }, "TIMESTAMP");
}

TEST(OneConnectionPerThread, Mariadb)
{
    const char* connect = std::getenv("ROWVANE_TEST_MARIADB");
    if (connect == nullptr || *connect == '\0')
        GTEST_SKIP() << "ROWVANE_TEST_MARIADB not set: no MariaDB server";
    RunWorkers([&](int) { return std::string(connect); }, "DATETIME");
}

// Index 0 counts for the A functions and index 1 for the B ones. They are atomic because several
// threads report at once.
std::atomic<int> g_nTraced[2];
std::atomic<int> g_nAsserted[2];
void TraceA(const char*) { ++g_nTraced[0]; }
void TraceB(const char*) { ++g_nTraced[1]; }
void AssertA(const char*, int, const char*) { ++g_nAsserted[0]; }
void AssertB(const char*, int, const char*) { ++g_nAsserted[1]; }

// The trace sink and the assertion hook, swapped while other threads trace
// and fail checks: every report reaches one of the two installed.
TEST(ProcessHooks, SetWhileOtherThreadsReport)
{
    constexpr int kReports = 2000;
    // Setting a sink or hook returns the one before it, kept to be put back at the end.
    const AfxTraceSink oldSink = AfxSetTraceSink(TraceA);
    const AfxAssertHook oldHook = AfxSetAssertHook(AssertA);
    std::atomic<bool> bGo{false};
    std::vector<std::thread> threads;
    for (int n = 0; n < 4; ++n)
        threads.emplace_back([&] {
            // Holds the threads until all four exist, so that their reports overlap with the swaps
            // below.
            while (!bGo)
                std::this_thread::yield();
            for (int i = 0; i < kReports; ++i) {
                TRACE0("line\n");
                AfxAssertFailedLine(__FILE__, __LINE__, "check");
            }
        });
    bGo = true;
    for (int i = 0; i < kReports; ++i) {
        AfxSetTraceSink(i % 2 ? TraceA : TraceB);
        AfxSetAssertHook(i % 2 ? AssertA : AssertB);
    }
    // All reporters must have finished before the old sink and hook return, or late reports would
    // miss the counters.
    for (auto& thread : threads)
        thread.join();
    AfxSetTraceSink(oldSink);
    AfxSetAssertHook(oldHook);
    // How the reports split between A and B depends on timing; only the sum is fixed, at 4 * 2000
    // = 8000. A lost report would lower it, a doubled one raise it.
    EXPECT_EQ(g_nTraced[0] + g_nTraced[1], 4 * kReports);
    EXPECT_EQ(g_nAsserted[0] + g_nAsserted[1], 4 * kReports);
}

}  // namespace
