#include "ProcessRunner.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char **environ;

namespace winapi {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Owns the spawn attribute objects for one start.
struct SpawnSetup
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    bool ok = false;

    SpawnSetup()
    {
        if (posix_spawn_file_actions_init(&actions) != 0)
            return;
        if (posix_spawnattr_init(&attributes) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return;
        }
        ok = true;
        // Handles are not inherited: only standard input, output and error reach the child.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        // The child starts with a clean signal state, not with what this process
        // (or a worker thread of it) blocked or ignored.
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGCHLD);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSetup()
    {
        if (!ok)
            return;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;
};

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

int runAndWait(const QString &program, const QStringList &arguments, bool searchPath)
{
    // A NUL cannot travel in an argument vector; such a name names no program here.
    if (program.isEmpty() || program.contains(QChar(0)))
        return -1;

    std::vector<QByteArray> storage;
    storage.reserve(size_t(arguments.size()) + 1);
    storage.push_back(QFile::encodeName(program));
    for (const QString &argument : arguments)
        storage.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    argv.reserve(storage.size() + 1);
    for (QByteArray &bytes : storage)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);

    SpawnSetup setup;
    if (!setup.ok)
        return -1;
    pid_t pid = -1;
    const bool search = searchPath && !program.contains(QLatin1Char('/'));
    const int rc = search
        ? posix_spawnp(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environ)
        : posix_spawn(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environ);
    if (rc != 0)
        return -1;

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

} // namespace winapi
