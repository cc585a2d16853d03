// The program itself, started by a launcher that ignores SIGCHLD (a common way to leave
// no zombies): the ignored disposition survives exec, and the program puts it back to
// its default before anything else, so its builds can read their tools' exit codes.
// The staged program runs in a program folder of its own with the isolated environment
// of every real start; no build is needed to see the disposition it runs with.
#include "ProcessStatus.h"
#include "ProgramEnvironment.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <optional>
#include <unistd.h>

namespace {

// The bound of every wait on the start: far beyond what a start takes under the
// sanitizers, and below the watchdog's, so a start that hangs fails with this test's
// own message.
constexpr int kWaitMs = 60 * 1000;
constexpr int kPollMs = 20;

// The bit of SIGNAL in a /proc signal mask.
constexpr quint64 maskBit(int signal) { return quint64(1) << (signal - 1); }

// Starts a program the way a launcher that ignores SIGCHLD would.
void startIgnoringChildExits(QProcess &child, const QString &program, const QStringList &arguments)
{
    child.setChildProcessModifier([] { ::signal(SIGCHLD, SIG_IGN); });
    child.start(program, arguments);
}

// Kills CHILD and reaps it, on every path out of the scope it guards.
struct KilledAtExit
{
    QProcess &child;
    ~KilledAtExit()
    {
        if (child.state() == QProcess::NotRunning)
            return;
        child.kill();
        child.waitForFinished(kWaitMs);
    }
};

// The signals the running CHILD ignores; none once it has ended or cannot be read.
std::optional<quint64> ignoredSignalsOf(const QProcess &child)
{
    if (child.state() != QProcess::Running)
        return std::nullopt;
    return testsupport::statusMask(testsupport::statusFileOf(child.processId()), "SigIgn");
}

} // namespace

TEST(LaunchedProgram, ALaunchersIgnoredChildExitSignalIsPutBackToItsDefault)
{
    // Beside the staged program, so the copy can be a hard link to it.
    const QTemporaryDir root(QDir(testpaths::stageDir()).absoluteFilePath(QStringLiteral("../launched-XXXXXX")));
    ASSERT_TRUE(root.isValid());
    const QString program = root.path() + QStringLiteral("/Dispersa/");
    ASSERT_TRUE(QDir().mkpath(program));
    const QString staged = testpaths::stageDir() + QStringLiteral("dispersa");
    const QString exe = program + QStringLiteral("dispersa");
    if (::link(QFile::encodeName(staged).constData(), QFile::encodeName(exe).constData()) != 0) {
        ASSERT_TRUE(QFile::copy(staged, exe));
    }
    // The help control beside the program, so the start shows no warning about it.
    ASSERT_TRUE(QFile::copy(testpaths::stageDir() + QStringLiteral("HHCTRL.OCX"), program + QStringLiteral("HHCTRL.OCX")));

    // A program that keeps SIGCHLD as it finds it, started the same way, shows that the
    // launcher's disposition reaches the program and is read as the kernel states it: so
    // the program's own clear bit below is its own doing.
    {
        const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        ASSERT_FALSE(sleep.isEmpty()) << "no sleep program to compare with";
        QProcess keeper;
        const KilledAtExit killed{keeper};
        startIgnoringChildExits(keeper, sleep, {QStringLiteral("60")});
        ASSERT_TRUE(keeper.waitForStarted(kWaitMs)) << keeper.errorString().toStdString();
        const std::optional<quint64> kept = ignoredSignalsOf(keeper);
        ASSERT_TRUE(kept.has_value()) << "the ignored signals of sleep could not be read";
        EXPECT_NE(kept.value_or(0) & maskBit(SIGCHLD), 0u) << "sleep's SigIgn " << std::hex << kept.value_or(0);
    }

    QProcess child;
    const KilledAtExit killed{child};
    child.setProcessEnvironment(e2e::isolatedProgramEnvironment(root.path()));
    startIgnoringChildExits(child, exe, {});
    ASSERT_TRUE(child.waitForStarted(kWaitMs)) << child.errorString().toStdString();

    // The start writes its settings file back once its window is made: by then main has
    // long passed the point where the disposition is put back.
    const QString settings = program + QStringLiteral("Settings.ini");
    const QDeadlineTimer deadline(kWaitMs);
    while (!QFileInfo::exists(settings) && child.state() == QProcess::Running && !deadline.hasExpired())
        child.waitForFinished(kPollMs);
    const bool written = QFileInfo::exists(settings);
    const std::optional<quint64> ignored = ignoredSignalsOf(child);
    child.kill();
    child.waitForFinished(kWaitMs);

    ASSERT_TRUE(written) << "the start wrote no settings file; it "
                         << (deadline.hasExpired() ? "ran past the wait" : "ended") << '\n'
                         << child.readAllStandardError().toStdString();
    ASSERT_TRUE(ignored.has_value()) << "the running program's ignored signals could not be read";
    const quint64 mask = ignored.value_or(0);
    EXPECT_EQ(mask & maskBit(SIGCHLD), 0u) << "SigIgn " << std::hex << mask;
}
