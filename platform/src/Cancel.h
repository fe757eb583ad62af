// Internal: the statements running at a moment, so that another thread can
// cancel them (CDatabase::Cancel, CRecordset::Cancel) and a watchdog can stop
// those whose driver keeps no query timeout of its own.
#pragma once

#include <chrono>

#include "platform/Types.h"

class CDatabase;

namespace odbcsupport {

// Why a running statement was asked to stop.
enum class Stop { none, cancelled, timedOut };

// One statement inside its execution call. Lives on the executing thread's
// stack between StartRunning and FinishRunning; the other fields belong to
// the registry meanwhile.
struct Running {
    const CDatabase* pDatabase = nullptr;
    const void* pOwner = nullptr;  // the object whose Cancel reaches it besides the connection's
    HSTMT hstmt = SQL_NULL_HSTMT;

    bool bWatched = false;  // the watchdog cancels it at deadline
    std::chrono::steady_clock::time_point deadline;
    Stop stop = Stop::none;
    int nCancelling = 0;  // cancels being sent: FinishRunning waits for them
    Running* pPrev = nullptr;
    Running* pNext = nullptr;
};

// Registers r, which is about to run; with nWatchSeconds > 0 the watchdog
// cancels it once it has run that long.
void StartRunning(Running& r, DWORD nWatchSeconds);
// Unregisters r, whose call has returned, once no cancel is being sent to
// it: nothing cancels it after this. Why it was asked to stop, if it was.
Stop FinishRunning(Running& r);

// Calls SQLCancel on each statement running for pOwner, or (pOwner NULL) on
// the connection pDatabase. Safe from any thread.
void CancelRunning(const CDatabase* pDatabase, const void* pOwner);

}  // namespace odbcsupport
