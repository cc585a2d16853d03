// Starting programs and waiting for them. Command lines keep their Windows meaning:
// the text is split into arguments by the Windows C runtime's rules, so a quoted
// command line means the same here as there. No shell is involved.
#pragma once

#include <QString>
#include <QStringList>

namespace winapi {

// A command line split into its program name and arguments.
struct CommandLine
{
    QString program;
    QStringList arguments;
};

// Splits TEXT as the C runtime splits a program's command line into argv[1..]:
// blanks and tabs separate outside double quotes; 2N backslashes before a quote give
// N backslashes and the quote opens or closes quoting; 2N+1 give N backslashes and a
// literal quote; "" inside quotes is a literal quote; other backslashes are literal.
QStringList splitCommandLineArguments(const QString &text);

// Splits a whole command line: the first token is the program name (up to the next
// blank, or between double quotes without escapes), the rest as above.
CommandLine splitCommandLine(const QString &text);

// TEXT written so that, placed between double quotes in a command line, it arrives
// as exactly one argument equal to TEXT, whatever quotes or backslashes it holds.
QString escapeForQuotes(const QString &text);

// TEXT as one command-line argument: quoted and escaped when it needs it.
QString quoteArgument(const QString &text);

// Starts PROGRAM with ARGUMENTS (no shell, the caller's environment and current
// folder, no open files beyond the standard ones and those of keepOpenInChildren),
// waits without a time limit and answers the exit code; 128 + the signal number when a
// signal ended it; -1 when the program cannot be started. A PROGRAM without a '/' is
// searched on PATH when SEARCH_PATH is true, else taken from the current folder. The
// program gets SIGTERM when the thread that started it ends, and starts with SIGTERM
// at its default action even when this process ignores it, so it never outlives this
// process.
int runAndWait(const QString &program, const QStringList &arguments, bool searchPath);

// Puts SIGCHLD back to its default action when this process was started with it
// ignored (some launchers do that to avoid zombies, and it survives exec): the kernel
// would then reap every started program at once, and no exit code could be read. The
// first statement of main, before anything can start a program.
void restoreChildExitStatuses();

// FD stays open in every program runAndWait starts from now on, until
// stopKeepingOpenInChildren(FD). A build's lock is held this way: the kernel keeps it
// until the last process of the build has ended.
void keepOpenInChildren(int fd);
void stopKeepingOpenInChildren(int fd);

} // namespace winapi
