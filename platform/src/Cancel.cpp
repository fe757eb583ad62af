// Timeouts and cancelling: the registry of running statements, its
// watchdog, and the members of CDatabase and CRecordset that use them.
#include "Cancel.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/Database.h"
#include "platform/Recordset.h"

namespace odbcsupport {

namespace {

using Clock = std::chrono::steady_clock;

// The running statements of every connection. One lock for all: a statement
// holds it twice per execution, briefly, and a cancel holds it while the
// driver sends the cancel request, so that no statement leaves its call and
// frees its handle meanwhile.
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
        const std::lock_guard<std::mutex> hold(m_lock);
        (r.pPrev ? r.pPrev->pNext : m_pFirst) = r.pNext;
        if (r.pNext)
            r.pNext->pPrev = r.pPrev;
        return r.stop;
    }

    void Cancel(const CDatabase* pDatabase, const void* pOwner)
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        for (Running* r = m_pFirst; r; r = r->pNext) {
            if (pOwner ? r->pOwner != pOwner : r->pDatabase != pDatabase)
                continue;
            if (r->stop == Stop::none)
                r->stop = Stop::cancelled;
            // Result ignored: a driver that cannot cancel lets the statement end.
            SQLCancel(r->hstmt);
        }
    }

private:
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
            const Clock::time_point next = CancelOverdue(Clock::now());
            if (next == Clock::time_point::max())
                m_wake.wait(hold);
            else
                m_wake.wait_until(hold, next);
        }
    }

    // Cancels the watched statements past their deadline; the next deadline.
    Clock::time_point CancelOverdue(Clock::time_point now)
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
            SQLCancel(r->hstmt);
        }
        return next;
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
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
