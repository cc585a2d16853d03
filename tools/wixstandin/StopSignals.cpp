#include "StopSignals.h"

#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace wixtool {

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

volatile std::sig_atomic_t g_stopSignal = 0;
// Written before the handlers are installed and never again.
int g_notifyRead = -1;
int g_notifyWrite = -1;
sigset_t g_caught;  // the stop signals this process handles

extern "C" void recordStopSignal(int signal)
{
    const int savedErrno = errno;
    if (g_stopSignal == 0)
        g_stopSignal = signal;
    const char wake = 1;
    // A full pipe already wakes the waiting loop; the byte may then be dropped.
    [[maybe_unused]] const ssize_t written = ::write(g_notifyWrite, &wake, 1);
    errno = savedErrno;
}

} // namespace

void catchStopSignals()
{
    sigemptyset(&g_caught);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;  // without a notifier the tool keeps the default actions: it still ends
    g_notifyRead = fds[0];
    g_notifyWrite = fds[1];

    struct sigaction action = {};
    action.sa_handler = recordStopSignal;
    // One handler at a time: nested, a later signal would be recorded as the first.
    sigemptyset(&action.sa_mask);
    for (const int signal : kStopSignals)
        sigaddset(&action.sa_mask, signal);
    // The in-process steps (libxml2, libmsi) are not written to see EINTR; the waiting
    // loop does not need it, as the notifier wakes its poll.
    action.sa_flags = SA_RESTART;
    for (const int signal : kStopSignals) {
        struct sigaction current = {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        if (::sigaction(signal, &action, nullptr) == 0)
            sigaddset(&g_caught, signal);
    }
}

int stopSignal()
{
    return g_stopSignal;
}

int stopNotifier()
{
    return g_notifyRead;
}

void drainStopNotifier()
{
    char buffer[64];
    while (g_notifyRead >= 0 && ::read(g_notifyRead, buffer, sizeof buffer) > 0) {
    }
}

void endBySignal(int signal)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    // Only reached when the signal's default action does not end a process.
    ::_exit(128 + signal);
}

StopSignalsDeferred::StopSignalsDeferred()
{
    ::pthread_sigmask(SIG_BLOCK, &g_caught, &m_previous);
}

StopSignalsDeferred::~StopSignalsDeferred()
{
    ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

void StopSignalsDeferred::releaseInChild() const
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : kStopSignals)
        if (sigismember(&g_caught, signal) == 1)
            ::sigaction(signal, &action, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

} // namespace wixtool
