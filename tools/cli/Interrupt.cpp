#include "cli/Interrupt.h"

#include <atomic>
#include <csignal>
#include <ctime>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#include <platform/Database.h>

namespace cli {

namespace {

std::atomic<bool> g_bInterrupted{false};
std::atomic<bool> g_bStopping{false};
std::mutex g_lock;  // guards g_pdb: the watcher cancels through it
CDatabase* g_pdb = nullptr;
std::thread g_watcher;

sigset_t InterruptSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    return set;
}

void CancelAttached()
{
    const std::lock_guard<std::mutex> hold(g_lock);
    if (g_pdb)
        g_pdb->Cancel();
}

// The first SIGINT marks the run and cancels; the cancel is sent again
// until the main thread has stopped, for a statement that was starting as
// the key was pressed. A second SIGINT ends the process.
void Watch()
{
    const sigset_t set = InterruptSet();
    int signal = 0;
    sigwait(&set, &signal);
    if (g_bStopping)
        return;
    g_bInterrupted = true;
    const timespec pause = {0, 200 * 1000 * 1000};
    for (;;) {
        CancelAttached();
        if (sigtimedwait(&set, nullptr, &pause) != SIGINT)
            continue;
        if (g_bStopping)
            return;
        _exit(130);
    }
}

bool IsIgnored()
{
    struct sigaction action = {};
    sigaction(SIGINT, nullptr, &action);
    return action.sa_handler == SIG_IGN;
}

}  // namespace

InterruptWatch::InterruptWatch()
{
    if (IsIgnored())
        return;
    const sigset_t set = InterruptSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    g_watcher = std::thread(Watch);
}

InterruptWatch::~InterruptWatch()
{
    if (!g_watcher.joinable())
        return;
    g_bStopping = true;
    pthread_kill(g_watcher.native_handle(), SIGINT);
    g_watcher.join();
}

CancelOnInterrupt::CancelOnInterrupt(CDatabase& db)
{
    const std::lock_guard<std::mutex> hold(g_lock);
    g_pdb = &db;
}

CancelOnInterrupt::~CancelOnInterrupt()
{
    const std::lock_guard<std::mutex> hold(g_lock);
    g_pdb = nullptr;
}

bool WasInterrupted() { return g_bInterrupted; }

void StopIfInterrupted()
{
    if (g_bInterrupted)
        throw Interrupted();
}

}  // namespace cli
