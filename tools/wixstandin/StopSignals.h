// How a tool run stops when it is told to from outside (SIGTERM, SIGINT, SIGHUP: a
// kill, Ctrl-C, a logout). The handler only records the signal; the run notices it
// at once while it waits for wixl and otherwise at its next step, and then unwinds as
// a failed run, so that its temporary files and its wixl child go the normal way
// before the tool ends by that same signal.
#pragma once

#include <csignal>

namespace wixtool {

// Starts recording the stop signals. One the tool was started with ignored stays
// ignored, so that a run under nohup survives a logout as it expects.
void catchStopSignals();

// The first stop signal that arrived, 0 while none has.
int stopSignal();

// Becomes readable when a stop signal arrives, for a waiting loop's poll; -1 before
// catchStopSignals. Drain it with drainStopNotifier.
int stopNotifier();
void drainStopNotifier();

// Ends the process by SIGNAL with its default action, as if it had never been caught.
[[noreturn]] void endBySignal(int signal);

// Holds the stop signals back while a child process is being set up: between fork and
// exec the child still has this process's handler, which must not run there.
class StopSignalsDeferred {
public:
    StopSignalsDeferred();
    ~StopSignalsDeferred();
    StopSignalsDeferred(const StopSignalsDeferred &) = delete;
    StopSignalsDeferred &operator=(const StopSignalsDeferred &) = delete;

    // In the forked child (async-signal-safe): the caught signals get their default
    // action back and the signal mask is as it was, so one that is already pending
    // ends the child now.
    void releaseInChild() const;

private:
    sigset_t m_previous;
};

} // namespace wixtool
