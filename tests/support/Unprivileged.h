// Running a check as a user without privileges. The suite runs as root in CI, and root
// writes through every permission bit, so a check that something cannot be written
// proves nothing there. Every such check goes through here: as root it runs as the
// user "nobody" (through setpriv), as any other user it runs as that user; where
// neither works the test is skipped with the reason, never passed silently.
//
// Re-running the whole test as nobody is the usual way; put the macro first in the
// test body, so everything the test makes belongs to the user who checks it:
//
//     TEST(Store, RefusesAFolderItCannotWrite)
//     {
//         RUN_THIS_TEST_UNPRIVILEGED();
//         ... the check; it now runs without root's privileges ...
//     }
//
// To run one program instead (its files must be reachable by nobody; handOver() gives
// a folder tree to nobody):
//
//     const testsupport::UnprivilegedRun run = testsupport::runAsUnprivileged(program, args);
//     if (!run.ran())
//         GTEST_SKIP() << run.skipReason.toStdString();
//     EXPECT_EQ(run.exitCode, 3) << run.output.toStdString();
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace testsupport {

struct UnprivilegedRun
{
    QString skipReason;   // not empty: the check could not run without privileges
    int exitCode = -1;    // the program's exit code; -1 when it crashed or never ended
    QByteArray output;    // standard output and error, merged

    bool ran() const { return skipReason.isEmpty(); }
};

// True when this process already lacks root's privileges.
bool isUnprivileged();

// Runs PROGRAM with ARGUMENTS without root's privileges and waits for it. The program
// inherits this process's environment.
UnprivilegedRun runAsUnprivileged(const QString &program, const QStringList &arguments);
// The same with the environment ENV.
UnprivilegedRun runAsUnprivileged(const QString &program, const QStringList &arguments, const QProcessEnvironment &env);

// The program and arguments that run PROGRAM with ARGUMENTS without root's privileges,
// for a test that starts it itself and goes on while it runs; empty with SKIP_REASON
// set when that cannot be done here.
struct UnprivilegedCommand
{
    QString program;
    QStringList arguments;
    QString skipReason;

    bool ok() const { return skipReason.isEmpty(); }
};
UnprivilegedCommand unprivilegedCommand(const QString &program, const QStringList &arguments);

// Runs the current test again in a new process of this test program, without root's
// privileges; exitCode is 0 only when that run passed. A skip there is a skip here.
UnprivilegedRun rerunAsUnprivileged();

// Gives the folder or file PATH, and everything below it, to the user that
// runAsUnprivileged() runs as (nothing to do when this process is that user already).
bool handOver(const QString &path);

} // namespace testsupport

// First statement of a test whose check needs a user without root's privileges: as
// root it runs the same test as nobody, reports that run's verdict and returns.
#define RUN_THIS_TEST_UNPRIVILEGED()                                                            \
    do {                                                                                        \
        if (!::testsupport::isUnprivileged()) {                                                 \
            const ::testsupport::UnprivilegedRun unprivilegedRun_ = ::testsupport::rerunAsUnprivileged(); \
            if (!unprivilegedRun_.ran())                                                        \
                GTEST_SKIP() << unprivilegedRun_.skipReason.toStdString();                      \
            EXPECT_EQ(unprivilegedRun_.exitCode, 0)                                             \
                << "the run as an unprivileged user failed:\n"                                  \
                << unprivilegedRun_.output.toStdString();                                       \
            return;                                                                             \
        }                                                                                       \
    } while (false)
