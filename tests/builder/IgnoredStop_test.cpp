// A builder that a launcher started with its stop signal ignored or blocked, killed
// outright while its linker runs, leaves no tool behind: the tools still end by their
// parent-death signal, so none holds the folder from the next build or writes a
// package that no build reports.
#include "WindowTestSupport.h"

#include <QDirIterator>

#include <csignal>
#include <vector>

using namespace windowtest;

namespace {

// The processes that hold FILE (or folder) open, by their ids.
QStringList holdersOf(const QString &file)
{
    QStringList holders;
    QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        const QString process = QFileInfo(processes.next()).fileName();
        if (openFiles(process.toLongLong()).contains(file))
            holders << process;
    }
    return holders;
}

// A build probe as a launcher starts it: with the signals IGNORED ignored and BLOCKED
// blocked. It is killed (SIGKILL) when the object goes, if it still runs.
class LaunchedProbe
{
public:
    LaunchedProbe(const ProgramFolder &program, const QString &setup, const QString &package,
                  const std::vector<int> &ignored, const std::vector<int> &blocked)
    {
        const QString settings = FInputs.filePath(QStringLiteral("SetupConfig.ini"));
        writeFile(settings, "[Settings]\r\nRestart=0\r\n");
        sigset_t mask;
        sigemptyset(&mask);
        for (const int signal : blocked)
            sigaddset(&mask, signal);
        FProcess.setChildProcessModifier([ignored, mask] {
            for (const int signal : ignored)
                ::signal(signal, SIG_IGN);
            ::sigprocmask(SIG_BLOCK, &mask, nullptr);
        });
        FProcess.start(QStringLiteral(BUILD_PROBE_PATH), {program.path().chopped(1), setup, settings, package});
    }
    ~LaunchedProbe() { kill(); }
    LaunchedProbe(const LaunchedProbe &) = delete;
    LaunchedProbe &operator=(const LaunchedProbe &) = delete;

    void kill()
    {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        FProcess.kill();
        FProcess.waitForFinished(kWaitMs);
    }

private:
    QTemporaryDir FInputs;
    QProcess FProcess;
};

struct LaunchCase
{
    const char *name;
    std::vector<int> ignored;
    std::vector<int> blocked;
};

class IgnoredStopTest : public WindowTest
{
};

TEST_F(IgnoredStopTest, ABuilderStartedWithItsStopSignalIgnoredLeavesNoToolWhenKilled)
{
    const LaunchCase cases[] = {
        {"SIGTERM ignored", {SIGTERM}, {}},
        {"every stop signal ignored, as in the background under nohup", {SIGTERM, SIGHUP, SIGINT, SIGQUIT}, {}},
        {"SIGTERM blocked", {}, {SIGTERM}},
        {"SIGTERM ignored and blocked", {SIGTERM}, {SIGTERM}},
    };
    // A build's lock is held through a descriptor of bin/ itself.
    const QString lockFile = QDir::cleanPath(program.bin());
    const QString package = program.path() + QStringLiteral("QVZDist.msi");
    for (const LaunchCase &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(package);
        GatedTool linker(program, "light.exe");
        LaunchedProbe killed(program, signing("sha256.exe"), package, c.ignored, c.blocked);
        ASSERT_TRUE(linker.waitUntilStarted());
        const qint64 tool = linker.pid();
        ASSERT_GT(tool, 0);
        killed.kill();

        // Far beyond what a signal takes, far below the gated tool's own limit.
        ASSERT_TRUE(QTest::qWaitFor([&] { return processEnded(tool) && holdersOf(lockFile).isEmpty(); },
                                    kRefusalWaitMs))
            << "still running: the linker " << (processEnded(tool) ? "has ended" : "runs on")
            << ", the folder's lock is held by " << holdersOf(lockFile).join(u' ').toStdString();
        EXPECT_FALSE(QFileInfo::exists(package));

        // The folder is free at once: the next build is not refused.
        linker.open();
        Probe next(program, signing("maker-case.exe"), package);
        ASSERT_TRUE(next.finish());
        EXPECT_EQ(next.lines().value(next.lines().size() - 1), QStringLiteral("Build Complete"))
            << next.lines().join(u'\n').toStdString();
    }
}

} // namespace
