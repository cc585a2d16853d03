/*
 * Ends the test program when one test runs past kTestLimit. The listener callbacks, on the test
 * thread, record the running test and its deadline under fMutex and wake watch(), which sleeps on
 * its own thread until the deadline or the next change. On a timeout it reports the test, kills
 * the descendants found through /proc and exits with 1.
 */
#include "Watchdog.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {

namespace {

// Every process's parent, as /proc tells it now.
std::multimap<pid_t, pid_t> childrenByParent()
{
    std::multimap<pid_t, pid_t> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const QByteArray line = stat.readAll();
        // Counting from the last ')' copes with odd names: "42 (a) b) S 7 ..." leaves "S 7 ...",
        // so fields[1] is the parent, 7.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children.emplace(pid_t(fields[1].toInt()), pid);
    }
    return children;
}

} // namespace

// fThread is declared last in the class, so the mutex, condition and flag exist before watch()
// uses them. Keep that order.
Watchdog::Watchdog()
    : fThread([this] { watch(); })
{
}

Watchdog::~Watchdog()
{
    {
        std::lock_guard lock(fMutex);
        fStopping = true;
    }
    fChanged.notify_all();
    // Joined with the mutex released, since watch() must take it again to see fStopping.
    fThread.join();
}

void Watchdog::OnTestStart(const ::testing::TestInfo &test)
{
    {
        std::lock_guard lock(fMutex);
        fTest = std::string(test.test_suite_name()) + "." + test.name();
        fDeadline = std::chrono::steady_clock::now() + kTestLimit;
    }
    fChanged.notify_all();
}

void Watchdog::OnTestEnd(const ::testing::TestInfo &)
{
    {
        std::lock_guard lock(fMutex);
        fTest.clear();
    }
    fChanged.notify_all();
}

void Watchdog::watch()
{
    std::unique_lock lock(fMutex);
    while (!fStopping) {
        if (fTest.empty()) {
            fChanged.wait(lock);
            continue;
        }
        const std::string test = fTest;
        // The test may end just as the wait times out, so the state is checked again once the lock
        // is back.
        if (fChanged.wait_until(lock, fDeadline) != std::cv_status::timeout || fTest != test || fStopping)
            continue;
        std::fprintf(stderr, "\n[ WATCHDOG ] %s has not ended after %lld s: it failed, taken as hung\n[  FAILED  ] %s\n",
                     test.c_str(), static_cast<long long>(kTestLimit.count()), test.c_str());
        // _exit() flushes no stdio buffers, so pending output would be lost without this.
        std::fflush(stderr);
        std::fflush(stdout);
        killDescendants();
        ::_exit(1);
    }
}

void killDescendants()
{
    // Told first, so that the WiX tools among them remove their temporary files; then
    // killed, twice, as a process may have started another meanwhile.
    const auto signalAll = [](int signal) {
        // The tree is read before any signal goes out, so a parent's death cannot hide its
        // children from this pass.
        const std::multimap<pid_t, pid_t> children = childrenByParent();
        std::vector<pid_t> pending{::getpid()};
        bool any = false;
        while (!pending.empty()) {
            const pid_t parent = pending.back();
            pending.pop_back();
            const auto [first, last] = children.equal_range(parent);
            for (auto it = first; it != last; ++it) {
                // kill() comes first so that "any" being true never skips it.
                any = ::kill(it->second, signal) == 0 || any;
                pending.push_back(it->second);
            }
        }
        return any;
    };
    if (signalAll(SIGTERM))
        std::this_thread::sleep_for(std::chrono::seconds(2));
    signalAll(SIGKILL);
    signalAll(SIGKILL);
}

} // namespace testsupport
