/*
 * Runs programs and tests without root's privileges and reports each outcome as an
 * UnprivilegedRun. Every run gets its command line from unprivilegedCommand(), which leaves it
 * unchanged for a process that is not root and wraps it in setpriv for root, and then goes through
 * run(). identity() looks up the user and tries the switch on first use, then keeps the answer,
 * failures included. A non-empty skipReason carries an obstacle up to the test.
 */
#include "Unprivileged.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

namespace testsupport {

namespace {

const char kUser[] = "nobody";

// An empty skipReason means the other fields are filled in and the switch has worked once;
// otherwise they may be partly set.
struct Identity
{
    QString skipReason;
    uid_t uid = 0;
    gid_t gid = 0;
    QString setpriv;
};

UnprivilegedRun run(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    UnprivilegedRun result;
    if (!process.waitForStarted(30000)) {
        result.skipReason = QStringLiteral("cannot start %1: %2").arg(program, process.errorString());
        return result;
    }
    // Bounded below the watchdog's limit, so the run that hangs is named as the failure.
    if (!process.waitForFinished(100000)) {
        process.kill();
        process.waitForFinished(10000);
    }
    result.output = process.readAll();
    // A crash, or the kill above, leaves exitCode at its initial -1, so neither can look like a
    // pass.
    if (process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    return result;
}

// Without --clear-groups the program would keep root's supplementary groups and the access they
// give. The closing -- ends setpriv's own options; what follows is the program and its arguments.
QStringList switchArguments(const Identity &id)
{
    return {QStringLiteral("--reuid=%1").arg(id.uid), QStringLiteral("--regid=%1").arg(id.gid),
            QStringLiteral("--clear-groups"), QStringLiteral("--")};
}

// Who the checks run as, found once: the switch is tried on a harmless program so a
// machine that cannot switch users skips instead of failing every such test.
Identity identity()
{
    static const Identity found = [] {
        Identity id;
        const passwd *user = ::getpwnam(kUser);
        if (!user) {
            id.skipReason = QStringLiteral("this machine has no user \"%1\"").arg(QLatin1String(kUser));
            return id;
        }
        id.uid = user->pw_uid;
        id.gid = user->pw_gid;
        id.setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (id.setpriv.isEmpty()) {
            id.skipReason = QStringLiteral("setpriv (util-linux) is not installed");
            return id;
        }
        const UnprivilegedRun probe = run(id.setpriv, switchArguments(id) + QStringList{QStringLiteral("id"), QStringLiteral("-u")},
                                          QProcessEnvironment::systemEnvironment());
        // Exit code 0 alone would not prove the switch: for uid 65534, id -u must print "65534"
        // once the newline is trimmed. A probe that never started has a skipReason but no output,
        // so the message joins both.
        if (!probe.ran() || probe.exitCode != 0 || probe.output.trimmed() != QByteArray::number(id.uid))
            id.skipReason = QStringLiteral("cannot switch to the user \"%1\": %2")
                                .arg(QLatin1String(kUser), QString::fromLocal8Bit(probe.output.trimmed()) + probe.skipReason);
        return id;
    }();
    return found;
}

UnprivilegedRun runWith(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    const UnprivilegedCommand command = unprivilegedCommand(program, arguments);
    if (!command.ok())
        return UnprivilegedRun{command.skipReason, -1, {}};
    UnprivilegedRun result = run(command.program, command.arguments, env);
    // setpriv answers 127 with its own message when nobody may not run the program
    // (a build tree in a folder only root may enter, for one).
    if (result.exitCode == 127 && result.output.startsWith("setpriv:"))
        result.skipReason = QStringLiteral("the user \"%1\" cannot run %2: %3")
                                .arg(QLatin1String(kUser), program, QString::fromLocal8Bit(result.output.trimmed()));
    return result;
}

// The reason a skipped test gave: GoogleTest prints it between "<file>:<line>: Skipped"
// and the test's "[  SKIPPED ]" line.
QString skipMessage(const QByteArray &output)
{
    QStringList reason;
    bool inside = false;
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith("[  SKIPPED ]"))
            break;
        if (inside && !line.trimmed().isEmpty())
            reason << QString::fromLocal8Bit(line.trimmed());
        // Updated last, so the "Skipped" line itself is not collected. The lines "a.cpp:12:
        // Skipped", "no wixl", "" and "[  SKIPPED ] A.B" give "no wixl".
        inside = inside || line.endsWith(": Skipped");
    }
    return reason.join(u' ');
}

} // namespace

bool isUnprivileged() { return ::geteuid() != 0; }

UnprivilegedRun runAsUnprivileged(const QString &program, const QStringList &arguments)
{
    return runWith(program, arguments, QProcessEnvironment::systemEnvironment());
}

UnprivilegedRun runAsUnprivileged(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    return runWith(program, arguments, env);
}

UnprivilegedCommand unprivilegedCommand(const QString &program, const QStringList &arguments)
{
    // This also ends the recursion of rerunAsUnprivileged(): in the new process
    // RUN_THIS_TEST_UNPRIVILEGED finds no root and lets the test body run.
    if (isUnprivileged())
        return UnprivilegedCommand{program, arguments, {}};
    const Identity &id = identity();
    if (!id.skipReason.isEmpty())
        return UnprivilegedCommand{{}, {}, id.skipReason};
    return UnprivilegedCommand{id.setpriv, switchArguments(id) + QStringList{program} + arguments, {}};
}

UnprivilegedRun rerunAsUnprivileged()
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test)
        return UnprivilegedRun{QStringLiteral("no test is running"), -1, {}};
    const QString name = QString::fromUtf8(test->test_suite_name()) + u'.' + QString::fromUtf8(test->name());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The run makes its own registry store and runtime folder (this run's belong to
    // another user) and must not write this run's report.
    env.remove(QStringLiteral("DISPERSA_REGISTRY_DIR"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.remove(QStringLiteral("GTEST_OUTPUT"));
    // The exact name as filter selects this one test. Colour is off because escape codes could
    // split the summary markers searched for below.
    UnprivilegedRun result = runWith(QCoreApplication::applicationFilePath(),
                                     {QStringLiteral("--gtest_filter=") + name, QStringLiteral("--gtest_color=no")}, env);
    if (!result.ran() || result.exitCode != 0)
        return result;
    // GoogleTest exits 0 for a skipped test too, and its summary then counts no passed test, so
    // the skip has to be recognised before the check for a pass.
    if (result.output.contains("[  SKIPPED ] 1 test")) {
        result.skipReason = QStringLiteral("as the user \"%1\": %2").arg(QLatin1String(kUser), skipMessage(result.output));
    } else if (!result.output.contains("[  PASSED  ] 1 test.")) {
        // A filter that matched nothing also exits 0.
        result.exitCode = -1;
        result.output.prepend("the test did not run as an unprivileged user:\n");
    }
    return result;
}

bool handOver(const QString &path)
{
    if (isUnprivileged())
        return true;
    const Identity &id = identity();
    if (!id.skipReason.isEmpty())
        return false;
    // lchown() changes a symbolic link itself, not its target, so a link in the tree cannot give
    // away a file outside it. For a plain file the iterator below finds nothing and this call does
    // all the work.
    bool ok = ::lchown(QFile::encodeName(path).constData(), id.uid, id.gid) == 0;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // The call stands before "&& ok" so that one failure does not stop the remaining entries from
    // being handed over.
    while (it.hasNext())
        ok = ::lchown(QFile::encodeName(it.next()).constData(), id.uid, id.gid) == 0 && ok;
    return ok;
}

} // namespace testsupport
