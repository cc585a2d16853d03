/*
 * Turns one command-line string into an argument vector, spawns the program directly with no shell
 * between, and blocks until it ends. The splitter makes a single pass with two flags, one for
 * being inside quotes and one for having an argument under way.
 */
#include "LocalRunner.h"

#include <QFile>

#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace e2e {

QStringList splitWindowsCommandLine(const QString &commandLine)
{
    QStringList args;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    const qsizetype n = commandLine.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = commandLine.at(i);
        if (c == u'\\') {
            qsizetype slashes = 0;
            while (i < n && commandLine.at(i) == u'\\') {
                ++slashes;
                ++i;
            }
            inArgument = true;
            // Backslashes are special only before a quote: three give one backslash and a literal
            // quote, while four give two and leave the quote to switch quoting on the next pass.
            if (i < n && commandLine.at(i) == u'"') {
                current += QString(slashes / 2, u'\\');
                if (slashes % 2) {
                    current += u'"';
                    ++i;
                }
            } else {
                current += QString(slashes, u'\\');
            }
            continue;
        }
        if (c == u'"') {
            // Set even if no character follows, so "" yields an empty argument.
            inArgument = true;
            // Inside quotes a doubled quote adds one quote and quoting stays on.
            if (quoted && i + 1 < n && commandLine.at(i + 1) == u'"') {
                current += u'"';
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        if (!quoted && (c == u' ' || c == u'\t')) {
            if (inArgument)
                args << current;
            current.clear();
            inArgument = false;
            ++i;
            continue;
        }
        current += c;
        inArgument = true;
        ++i;
    }
    if (inArgument)
        args << current;
    return args;
}

int runAndWait(const QString &program, const QString &commandLine)
{
    // Owns the bytes argv points into, so it is filled before any pointer is taken and must
    // outlive the spawn.
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QString &arg : splitWindowsCommandLine(commandLine))
        storage.push_back(QFile::encodeName(arg));
    std::vector<char *> argv;
    for (QByteArray &a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    // A signal can interrupt the wait, which is then repeated.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace e2e
