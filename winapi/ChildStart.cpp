#include "ChildStart.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <string_view>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace winapi {

namespace {

std::vector<char *> pointersTo(const std::vector<std::string> &texts)
{
    std::vector<char *> pointers;
    pointers.reserve(texts.size() + 1);
    for (const std::string &text : texts)
        pointers.push_back(const_cast<char *>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// dup2 onto itself would keep close-on-exec, and the descriptor would be lost.
bool placeAt(int fd, int target)
{
    return fd == target ? ::fcntl(fd, F_SETFD, 0) == 0 : ::dup2(fd, target) == target;
}

[[noreturn]] void reportStartFailure(int reportFd, int error)
{
    [[maybe_unused]] const ssize_t written = ::write(reportFd, &error, sizeof error);
    ::_exit(127);
}

void closeRange(int first, int last)
{
    if (first > last)
        return;
    if (::close_range(unsigned(first), unsigned(last), 0) == 0)
        return;
    // A kernel without close_range: one by one, up to the descriptor limit.
    const long limit = ::sysconf(_SC_OPEN_MAX);
    const int end = std::min<long>(last, limit > 0 ? limit - 1 : 1023);
    for (int fd = first; fd <= end; ++fd)
        ::close(fd);
}

// Closes every descriptor from 3 up but KEPT (ascending). Async-signal-safe.
void closeAllBut(const std::vector<int> &kept)
{
    int next = 3;
    for (const int fd : kept) {
        closeRange(next, fd - 1);
        next = std::max(next, fd + 1);
    }
    closeRange(next, INT_MAX);
}

// SIGNAL does what it does by default and is not blocked, whatever the starter
// inherited: a program started with its parent-death signal ignored (as some
// launchers start theirs) would otherwise run on when its starter dies. Async-signal-safe.
void takeDefaultAction(int signal)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);  // fails harmlessly for SIGKILL
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
}

// Answers 0 once the child runs the program, else why it could not be started.
int startError(int reportFd)
{
    int error = 0;
    ssize_t n;
    do {
        n = ::read(reportFd, &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    return n == sizeof error ? error : 0;
}

} // namespace

std::vector<std::string> executableCandidates(const std::string &file, bool searchPath)
{
    if (!searchPath || file.find('/') != std::string::npos)
        return {file};
    const char *path = std::getenv("PATH");
    const std::string_view folders = path ? path : "/bin:/usr/bin";
    std::vector<std::string> candidates;
    for (size_t start = 0;;) {
        const size_t end = folders.find(':', start);
        const std::string_view folder = folders.substr(start, end == std::string_view::npos ? end : end - start);
        candidates.push_back(folder.empty() ? file : std::string(folder) + "/" + file);
        if (end == std::string_view::npos)
            return candidates;
        start = end + 1;
    }
}

ChildStart::ChildStart(std::vector<std::string> candidates, std::vector<std::string> argv)
    : fCandidates(std::move(candidates))
    , fArgv(std::move(argv))
{
}

void ChildStart::setStandardDescriptors(int input, int output, int error)
{
    fStandard[0] = input;
    fStandard[1] = output;
    fStandard[2] = error;
}

void ChildStart::keepOpen(int fd)
{
    if (fd > 2)
        fKeepOpen.push_back(fd);
}

void ChildStart::setParentDeathSignal(int signal)
{
    fParentDeathSignal = signal;
}

void ChildStart::setPrepareChild(std::function<void()> prepare)
{
    fPrepare = std::move(prepare);
}

pid_t ChildStart::start(int *error) const
{
    *error = 0;
    if (fArgv.empty() || fCandidates.empty()) {
        *error = ENOENT;
        return -1;
    }
    Descriptor reportRead, reportWrite;
    if (!makePipe(reportRead, reportWrite)) {
        *error = errno;
        return -1;
    }
    const std::vector<char *> candidates = pointersTo(fCandidates);
    const std::vector<char *> argv = pointersTo(fArgv);
    // What stays open until exec: the kept descriptors, and the start report, which
    // closes itself at exec.
    std::vector<int> kept = fKeepOpen;
    kept.push_back(reportWrite.fd);
    std::sort(kept.begin(), kept.end());

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only what was prepared above is used from here on.
        if (fPrepare)
            fPrepare();
        if (fParentDeathSignal != 0) {
            // Before the signal is armed: one that came while it was still ignored
            // would be lost, and the child would outlive its starter.
            takeDefaultAction(fParentDeathSignal);
            if (::prctl(PR_SET_PDEATHSIG, fParentDeathSignal) != 0)
                reportStartFailure(reportWrite.fd, errno);
            // The starter died before the signal was set: the child is an orphan already.
            if (::getppid() != parent)
                ::_exit(127);
        }
        for (int i = 0; i < 3; ++i)
            if (fStandard[i] >= 0 && !placeAt(fStandard[i], i))
                reportStartFailure(reportWrite.fd, errno);
        closeAllBut(kept);
        for (const int fd : fKeepOpen)
            if (::fcntl(fd, F_SETFD, 0) != 0)
                reportStartFailure(reportWrite.fd, errno);
        // As execvp: a path that cannot be entered or run is passed over, a lasting
        // failure ends the search, and "permission denied" wins over "not found".
        int reason = ENOENT;
        for (char *candidate : candidates) {
            if (!candidate)
                break;
            ::execve(candidate, argv.data(), environ);
            if (errno == EACCES)
                reason = EACCES;
            else if (errno != ENOENT && errno != ENOTDIR && errno != ESTALE && errno != ENODEV && errno != ETIMEDOUT)
                reportStartFailure(reportWrite.fd, errno);
        }
        reportStartFailure(reportWrite.fd, reason);
    }
    if (pid < 0) {
        *error = errno;
        return -1;
    }
    reportWrite.reset();
    if (const int reason = startError(reportRead.fd)) {
        waitForChild(pid);
        *error = reason;
        return -1;
    }
    return pid;
}

int waitForChild(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return status;
}

} // namespace winapi
