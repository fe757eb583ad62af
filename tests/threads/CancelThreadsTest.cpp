// Cancel and the query timeout across threads: statements running on
// connections of their own are stopped by another thread's Cancel (of the
// recordset, of the connection) or by the watchdog, while a connection that
// nobody cancels keeps running statements untouched.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <platform/AfxDb.h>
#include <rowvane/Rowvane.h>

#include "support/Databases.h"

using Rowvane::CRowvane;

namespace {

const char kLongCount[] = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 300000000) "
                          "SELECT count(*) FROM c";

// The state text and the messages of the CDBException fn throws, "" when none.
template <class Fn>
std::string FailureOf(Fn fn)
{
    try {
        fn();
    } catch (CDBException* e) {
        const std::string failure = std::string(e->m_strStateNativeOrigin) + "\n" + static_cast<LPCTSTR>(e->m_strError);
        e->Delete();
        return failure;
    }
    return "";
}

struct Target {
    testdb::TempSqlite file;
    CDatabase db;
    std::unique_ptr<CRowvane> rs;
    std::string failure;
    std::atomic<bool> bDone{false};
};

}  // namespace

TEST(CancelAcrossThreads, EachStatementIsStoppedByItsOwnCancelOrTimeoutOnly)
{
    // 0 and 1: CRecordset::Cancel; 2: CDatabase::Cancel; 3: a timeout.
    std::vector<std::unique_ptr<Target>> targets;
    for (int n = 0; n < 4; ++n) {
        targets.push_back(std::make_unique<Target>());
        Target& t = *targets.back();
        t.db.OpenEx(t.file.Connect().c_str());
        t.rs = std::make_unique<CRowvane>(&t.db);
    }
    targets[3]->db.SetQueryTimeout(1);
    testdb::TempSqlite untouchedFile;
    CDatabase untouched;
    untouched.OpenEx(untouchedFile.Connect().c_str());

    std::vector<std::thread> threads;
    for (auto& target : targets)
        threads.emplace_back([&t = *target] {
            t.failure = FailureOf([&] { t.rs->Open(CRecordset::forwardOnly, kLongCount, CRecordset::readOnly); });
            t.bDone = true;
        });
    std::atomic<int> nUntouched{0};
    std::string untouchedFailure;
    threads.emplace_back([&] {
        while (!targets[3]->bDone && untouchedFailure.empty()) {
            CRowvane rs(&untouched);
            untouchedFailure = FailureOf([&] { rs.Open(CRecordset::forwardOnly, "SELECT 1", CRecordset::readOnly); });
            ++nUntouched;
        }
    });
    while (!targets[0]->bDone || !targets[1]->bDone || !targets[2]->bDone) {
        targets[0]->rs->Cancel();
        targets[1]->rs->Cancel();
        targets[2]->db.Cancel();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (auto& thread : threads)
        thread.join();

    for (auto& target : targets)
        EXPECT_EQ(target->failure.rfind("State:S1000", 0), 0u) << target->failure;
    for (int n = 0; n < 3; ++n)
        EXPECT_NE(targets[n]->failure.find("The statement was cancelled: WITH"), std::string::npos) << targets[n]->failure;
    EXPECT_NE(targets[3]->failure.find("query timeout of 1 s: WITH"), std::string::npos) << targets[3]->failure;
    EXPECT_EQ(untouchedFailure, "");
    EXPECT_GT(nUntouched, 0);
}
