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

    QProcess child;
    child.setProcessEnvironment(e2e::isolatedProgramEnvironment(root.path()));
    child.setChildProcessModifier([] { ::signal(SIGCHLD, SIG_IGN); });
    child.start(exe, {});
    ASSERT_TRUE(child.waitForStarted(kWaitMs)) << child.errorString().toStdString();

    // The start writes its settings file back once its window is made: by then main has
    // long passed the point where the disposition is put back.
    const QString settings = program + QStringLiteral("Settings.ini");
    const QDeadlineTimer deadline(kWaitMs);
    while (!QFileInfo::exists(settings) && child.state() == QProcess::Running && !deadline.hasExpired())
        child.waitForFinished(kPollMs);
    const bool written = QFileInfo::exists(settings);
    const std::optional<quint64> ignored = child.state() == QProcess::Running
        ? testsupport::statusMask(testsupport::statusFileOf(child.processId()), "SigIgn")
        : std::nullopt;
    child.kill();
    child.waitForFinished(kWaitMs);

    ASSERT_TRUE(written) << "the start wrote no settings file; it "
                         << (deadline.hasExpired() ? "ran past the wait" : "ended") << '\n'
                         << child.readAllStandardError().toStdString();
    ASSERT_TRUE(ignored.has_value()) << "the running program's ignored signals could not be read";
    const quint64 mask = ignored.value_or(0);
    EXPECT_EQ(mask & maskBit(SIGCHLD), 0u) << "SigIgn " << std::hex << mask;
}
