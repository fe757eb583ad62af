// Timeouts and cancelling: the registry of running statements, its
// watchdog, and the members of CDatabase and CRecordset that use them.
#include "Cancel.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Database.h"
#include "platform/Recordset.h"

namespace odbcsupport {

namespace {

using Clock = std::chrono::steady_clock;

// The running statements of every connection. One lock for all, held
// briefly: twice per execution, and to pick the statements to cancel. The
// cancel itself is sent without it (MariaDB's driver opens a connection
// for it), while the statement's FinishRunning waits, so that its handle
// is not freed meanwhile.
class Registry {
public:
    void Start(Running& r, DWORD nWatchSeconds)
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        r.pNext = m_pFirst;
        if (m_pFirst)
            m_pFirst->pPrev = &r;
        m_pFirst = &r;
        if (nWatchSeconds == 0)
            return;
        r.bWatched = true;
        r.deadline = Clock::now() + std::chrono::seconds(nWatchSeconds);
        StartWatchdog();
        m_wake.notify_one();
    }

    Stop Finish(Running& r)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_sent.wait(hold, [&r] { return r.nCancelling == 0; });
        (r.pPrev ? r.pPrev->pNext : m_pFirst) = r.pNext;
        if (r.pNext)
            r.pNext->pPrev = r.pPrev;
        return r.stop;
    }

    void Cancel(const CDatabase* pDatabase, const void* pOwner)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        std::vector<Running*> picked;
        for (Running* r = m_pFirst; r; r = r->pNext) {
            if (pOwner ? r->pOwner != pOwner : r->pDatabase != pDatabase)
                continue;
            if (r->stop == Stop::none)
                r->stop = Stop::cancelled;
            picked.push_back(r);
        }
        Send(hold, picked);
    }

private:
    // Sends SQLCancel to each statement picked, without the lock.
    void Send(std::unique_lock<std::mutex>& hold, const std::vector<Running*>& picked)
    {
        if (picked.empty())
            return;
        for (Running* r : picked)
            ++r->nCancelling;
        hold.unlock();
        // Results ignored: a driver that cannot cancel lets the statement end.
        for (Running* r : picked)
            SQLCancel(r->hstmt);
        hold.lock();
        for (Running* r : picked)
            --r->nCancelling;
        m_sent.notify_all();
    }

    // Started on the first statement a driver does not time out itself;
    // it lives as long as the process.
    void StartWatchdog()
    {
        if (m_bWatchdog)
            return;
        std::thread(&Registry::Watch, this).detach();
        m_bWatchdog = true;
    }

    void Watch()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        for (;;) {
            std::vector<Running*> overdue;
            const Clock::time_point next = PickOverdue(Clock::now(), overdue);
            Send(hold, overdue);
            if (!overdue.empty())
                continue;
            if (next == Clock::time_point::max())
                m_wake.wait(hold);
            else
                m_wake.wait_until(hold, next);
        }
    }

    // Marks the watched statements past their deadline as timed out into
    // overdue; the next deadline.
    Clock::time_point PickOverdue(Clock::time_point now, std::vector<Running*>& overdue)
    {
        Clock::time_point next = Clock::time_point::max();
        for (Running* r = m_pFirst; r; r = r->pNext) {
            if (!r->bWatched || r->stop != Stop::none)
                continue;
            if (r->deadline > now) {
                next = std::min(next, r->deadline);
                continue;
            }
            r->stop = Stop::timedOut;
            overdue.push_back(r);
        }
        return next;
    }

    std::mutex m_lock;
    std::condition_variable m_wake;  // the watchdog: a new deadline
    std::condition_variable m_sent;  // FinishRunning: cancels sent
    Running* m_pFirst = nullptr;
    bool m_bWatchdog = false;
};

// Never destroyed: statements may still run while the process exits, and
// the watchdog waits on it to the end.
Registry& TheRegistry()
{
    static Registry* const s_pRegistry = new Registry;
    return *s_pRegistry;
}

}  // namespace

void StartRunning(Running& r, DWORD nWatchSeconds) { TheRegistry().Start(r, nWatchSeconds); }

Stop FinishRunning(Running& r) { return TheRegistry().Finish(r); }

void CancelRunning(const CDatabase* pDatabase, const void* pOwner) { TheRegistry().Cancel(pDatabase, pOwner); }

}  // namespace odbcsupport

void CDatabase::SetLoginTimeout(DWORD dwSeconds) { m_dwLoginTimeout = dwSeconds; }

void CDatabase::SetQueryTimeout(DWORD dwSeconds)
{
    m_dwQueryTimeout = dwSeconds;
    m_bQueryTimeoutSet = TRUE;
}

void CDatabase::Cancel() { odbcsupport::CancelRunning(this, NULL); }

// Reads nothing of the recordset: the thread that owns it may be changing it.
void CRecordset::Cancel() { odbcsupport::CancelRunning(NULL, this); }
