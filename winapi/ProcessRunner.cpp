#include "ProcessRunner.h"

#include <QFile>

#include "ChildStart.h"

#include <algorithm>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace winapi {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Descriptors every started program keeps (see keepOpenInChildren).
struct KeptDescriptors
{
    std::mutex mutex;
    std::vector<int> fds;
};

KeptDescriptors &keptDescriptors()
{
    static KeptDescriptors kept;
    return kept;
}

// The child blocks nothing, whatever this process (or a worker thread of it) blocks,
// and takes SIGPIPE and SIGCHLD by their default actions; SIGTERM, its parent-death
// signal, the child start sets so too. Every other signal keeps what this process
// inherited: a program started under nohup gives its tools SIGHUP ignored as well.
// Async-signal-safe.
void resetSignalState()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGPIPE, SIGCHLD})
        ::sigaction(signal, &action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
}

} // namespace

QStringList splitCommandLineArguments(const QString &text)
{
    QStringList result;
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool inQuotes = false;
    while (true) {
        while (i < n && isBlank(text[i]))
            ++i;
        if (i >= n)
            break;
        QString argument;
        while (i < n) {
            qsizetype backslashes = 0;
            while (i < n && text[i] == QLatin1Char('\\')) {
                ++backslashes;
                ++i;
            }
            if (i < n && text[i] == QLatin1Char('"')) {
                argument += QString(backslashes / 2, QLatin1Char('\\'));
                if (backslashes % 2 == 1) {
                    argument += QLatin1Char('"');
                    ++i;
                } else if (inQuotes && i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                    argument += QLatin1Char('"');
                    i += 2;
                } else {
                    inQuotes = !inQuotes;
                    ++i;
                }
                continue;
            }
            argument += QString(backslashes, QLatin1Char('\\'));
            if (i >= n || (!inQuotes && isBlank(text[i])))
                break;
            argument += text[i];
            ++i;
        }
        result.append(argument);
    }
    return result;
}

CommandLine splitCommandLine(const QString &text)
{
    CommandLine line;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isBlank(text[i]))
        ++i;
    if (i < n && text[i] == QLatin1Char('"')) {
        const qsizetype close = text.indexOf(QLatin1Char('"'), i + 1);
        const qsizetype end = close < 0 ? n : close;
        line.program = text.mid(i + 1, end - i - 1);
        i = close < 0 ? n : close + 1;
    } else {
        const qsizetype start = i;
        while (i < n && !isBlank(text[i]))
            ++i;
        line.program = text.mid(start, i - start);
    }
    line.arguments = splitCommandLineArguments(text.mid(i));
    return line;
}

QString escapeForQuotes(const QString &text)
{
    QString out;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        qsizetype backslashes = 0;
        while (i < n && text[i] == QLatin1Char('\\')) {
            ++backslashes;
            ++i;
        }
        if (i >= n) {
            // Before the closing quote every backslash must be doubled.
            out += QString(backslashes * 2, QLatin1Char('\\'));
        } else if (text[i] == QLatin1Char('"')) {
            out += QString(backslashes * 2 + 1, QLatin1Char('\\'));
            out += QLatin1Char('"');
            ++i;
        } else {
            out += QString(backslashes, QLatin1Char('\\'));
            out += text[i];
            ++i;
        }
    }
    return out;
}

QString quoteArgument(const QString &text)
{
    const bool plain = !text.isEmpty()
        && !text.contains(QLatin1Char(' ')) && !text.contains(QLatin1Char('\t'))
        && !text.contains(QLatin1Char('"'));
    if (plain)
        return text;
    return QLatin1Char('"') + escapeForQuotes(text) + QLatin1Char('"');
}

void restoreChildExitStatuses()
{
    struct sigaction current = {};
    if (::sigaction(SIGCHLD, nullptr, &current) != 0 || current.sa_handler != SIG_IGN)
        return;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGCHLD, &action, nullptr);
}

void keepOpenInChildren(int fd)
{
    std::lock_guard lock(keptDescriptors().mutex);
    keptDescriptors().fds.push_back(fd);
}

void stopKeepingOpenInChildren(int fd)
{
    std::lock_guard lock(keptDescriptors().mutex);
    auto &fds = keptDescriptors().fds;
    fds.erase(std::remove(fds.begin(), fds.end(), fd), fds.end());
}

int runAndWait(const QString &program, const QStringList &arguments, bool searchPath)
{
    // A NUL cannot travel in an argument vector; such a name names no program here.
    if (program.isEmpty() || program.contains(QChar(0)))
        return -1;

    std::vector<std::string> argv;
    argv.reserve(size_t(arguments.size()) + 1);
    argv.push_back(QFile::encodeName(program).toStdString());
    for (const QString &argument : arguments)
        argv.push_back(QFile::encodeName(argument).toStdString());

    ChildStart child(executableCandidates(argv.front(), searchPath), argv);
    // A program started here ends with this process, killed or not, so nothing it
    // does outlives the run that started it; told by SIGTERM, it can still clean up.
    child.setParentDeathSignal(SIGTERM);
    child.setPrepareChild(resetSignalState);
    {
        std::lock_guard lock(keptDescriptors().mutex);
        for (const int fd : keptDescriptors().fds)
            child.keepOpen(fd);
    }
    int error = 0;
    const pid_t pid = child.start(&error);
    if (pid < 0)
        return -1;

    const int status = waitForChild(pid);
    if (status < 0)
        return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

} // namespace winapi
