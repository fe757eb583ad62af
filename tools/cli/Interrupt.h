// Ctrl-C while the tool runs: the statement running is cancelled on the
// server, the rows already written stay whole lines, and the tool exits
// with status 130. A second Ctrl-C exits at once.
#pragma once

class CDatabase;

namespace cli {

// Thrown out of a run that Ctrl-C interrupted, to end it.
struct Interrupted {};

// Takes SIGINT from the process, unless it is ignored (a background job),
// for a watcher thread: on the first one it marks the run interrupted and
// cancels the statements of the connection attached, again every 200 ms
// until the process exits; on a second one it ends the process with 130.
// One per process, made before other threads start.
class InterruptWatch {
public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;
};

// The connection whose statements a Ctrl-C cancels, while this lives.
class CancelOnInterrupt {
public:
    explicit CancelOnInterrupt(CDatabase& db);
    ~CancelOnInterrupt();
    CancelOnInterrupt(const CancelOnInterrupt&) = delete;
    CancelOnInterrupt& operator=(const CancelOnInterrupt&) = delete;
};

// TRUE once Ctrl-C was pressed.
bool WasInterrupted();

// Throws Interrupted once Ctrl-C was pressed.
void StopIfInterrupted();

}  // namespace cli
