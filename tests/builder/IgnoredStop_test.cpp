// Builders that a launcher started with signals ignored or blocked. One killed outright
// while its linker runs, with its stop signal ignored or blocked, leaves no tool
// behind: the tools still end by their parent-death signal, so none holds the folder
// from the next build or writes a package that no build reports. One started with
// SIGCHLD ignored still reads its tools' exit codes and builds.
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

struct LaunchCase
{
    const char *name;
    Probe::Launcher launcher;
};

class IgnoredStopTest : public WindowTest
{
};

TEST_F(IgnoredStopTest, ABuilderStartedWithItsStopSignalIgnoredLeavesNoToolWhenKilled)
{
    const LaunchCase cases[] = {
        {"SIGTERM ignored", {{SIGTERM}, {}}},
        {"every stop signal ignored, as in the background under nohup", {{SIGTERM, SIGHUP, SIGINT, SIGQUIT}, {}}},
        {"SIGTERM blocked", {{}, {SIGTERM}}},
        {"SIGTERM ignored and blocked", {{SIGTERM}, {SIGTERM}}},
    };
    // A build's lock is held through a descriptor of bin/ itself.
    const QString lockFile = QDir::cleanPath(program.bin());
    const QString package = program.path() + QStringLiteral("QVZDist.msi");
    for (const LaunchCase &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(package);
        GatedTool linker(program, "light.exe");
        Probe killed(program, signing("sha256.exe"), package, Probe::As::ThisUser, c.launcher);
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

// With SIGCHLD ignored the kernel reaps every child at once and no exit code can be
// read; the builder puts the default back first, so its tools' results still count.
TEST_F(IgnoredStopTest, ABuilderStartedWithChildExitsIgnoredStillBuilds)
{
    const QString package = program.path() + QStringLiteral("QVZDist.msi");
    Probe build(program, signing("sha256.exe"), package, Probe::As::ThisUser, {{SIGCHLD}, {}});
    ASSERT_TRUE(build.finish());
    EXPECT_EQ(build.lines().value(build.lines().size() - 1), QStringLiteral("Build Complete"))
        << build.lines().join(u'\n').toStdString();
    EXPECT_EQ(build.exitCode(), 0);
    EXPECT_TRUE(packedSetup(package) == e2e::readAll(signing("sha256.exe")));
}

} // namespace
