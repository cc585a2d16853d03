// One build at a time per program folder: a build that finds another running fails at
// once and writes nothing, two build probes started together never mix their inputs,
// the tools of a killed build never change what a later build made, a lock whose
// owner is gone blocks nothing while a live one of any user always does, whatever
// lies in bin/, and the options dialog cannot save while a build runs.
#include "WindowTestSupport.h"

#include "../e2e/PackageFiles.h"

#include "BuildLock.h"
#include "LockLeftovers.h"
#include "QVZ_PLXTendloopAdvOptsDlg.h"
#include "Unprivileged.h"

#include "ui_QVZ_PLXTendloopAdvOptsDlg.h"

#include <QDirIterator>
#include <QElapsedTimer>

#include <optional>
#include <vector>

#include <sys/stat.h>

using namespace windowtest;

namespace {

const QString kBrandCopy = QStringLiteral("ED8F147C-7306-416E-AE7D-86DBC731622A.brnd");
// The lock file that builders once made in bin/: old program folders still hold one,
// and a stray file, folder or link may stand at that name.
const QString kOldLockFile = QStringLiteral("QVZBuild.lock");

// Every file below DIR by its path relative to DIR, with its bytes.
QMap<QString, QByteArray> contents(const QString &dir)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files.insert(QDir(dir).relativeFilePath(it.filePath()), e2e::readAll(it.filePath()));
    }
    return files;
}

class BuildLockTest : public WindowTest
{
protected:
    QMap<QString, QByteArray> buildFiles() const
    {
        QMap<QString, QByteArray> files = contents(program.bin());
        const QMap<QString, QByteArray> wix = contents(program.wix());
        for (auto it = wix.begin(); it != wix.end(); ++it)
            files.insert(QStringLiteral("wix/") + it.key(), it.value());
        return files;
    }
};

TEST_F(BuildLockTest, AWindowBuildThatFindsTheFolderTakenFailsAtOnceAndWritesNothing)
{
    makeForm();
    // Files of an earlier build, each of which a build replaces or deletes.
    ASSERT_TRUE(writeFile(program.bin(QStringLiteral("SetupConfig.ini")), "[Settings]\r\nRestart=1\r\n"));
    ASSERT_TRUE(writeFile(program.bin(QStringLiteral("TendloopConfig.ini")), "[TendloopTasks]\r\n"));
    ASSERT_TRUE(writeFile(program.bin(kBrandCopy), "an earlier branding file"));
    builder::BuildLock otherBuild(program.bin());
    ASSERT_TRUE(otherBuild.tryLock());
    const QMap<QString, QByteArray> before = buildFiles();

    toPage2();
    form->cbOverrideTLDefaults->setChecked(true);
    const QString package = program.path() + QStringLiteral("msi/QVZDist.msi");
    dialogs.fileAnswers.enqueue({true, package});
    next();
    ASSERT_EQ(page(), 3);

    EXPECT_EQ(form->Builder(), nullptr);
    EXPECT_EQ(form->lblBuildResult->text(), QStringLiteral("Build Failed"));
    EXPECT_EQ(form->lblBuildDetails->text(), busyText(program.path()));
    EXPECT_TRUE(form->pnlBuildPayloadComplete->isVisibleTo(form.get()));
    EXPECT_FALSE(form->Locked());
    EXPECT_TRUE(dialogs.messages.isEmpty()) << messages().join(u'|').toStdString();
    EXPECT_EQ(buildFiles(), before);
    EXPECT_FALSE(QFileInfo::exists(package));

    // Once the other build has ended, the same window builds, and gives the folder
    // free again when its worker has ended.
    otherBuild.unlock();
    back();
    dialogs.fileAnswers.enqueue({true, package});
    next();
    ASSERT_EQ(page(), 3);
    finishBuild();
    EXPECT_EQ(form->lblBuildResult->text(), QStringLiteral("Build Complete"))
        << form->lblBuildDetails->text().toStdString();
    EXPECT_TRUE(otherBuild.tryLock());
}

TEST_F(BuildLockTest, AProbeThatFindsTheFolderTakenFailsAtOnceAndWritesNothing)
{
    builder::BuildLock otherBuild(program.bin());
    ASSERT_TRUE(otherBuild.tryLock());
    const QMap<QString, QByteArray> before = buildFiles();
    Probe probe(program, signing("sha256.exe"), program.path() + QStringLiteral("QVZDist.msi"));
    ASSERT_TRUE(probe.finish(kRefusalWaitMs));
    EXPECT_EQ(probe.lines(), busyLines(program.path()));
    EXPECT_EQ(probe.exitCode(), 1);
    EXPECT_EQ(buildFiles(), before);
    EXPECT_FALSE(QFileInfo::exists(probe.package()));
}

TEST_F(BuildLockTest, ASecondProbeWhileTheFirstBuildsFailsAndTheFirstPacksItsOwnSetup)
{
    GatedTool compiler(program, "candle.exe");
    Probe first(program, signing("sha256.exe"), program.path() + QStringLiteral("First.msi"));
    ASSERT_TRUE(compiler.waitUntilStarted());

    const QMap<QString, QByteArray> held = buildFiles();
    Probe second(program, signing("maker-case.exe"), program.path() + QStringLiteral("Second.msi"));
    ASSERT_TRUE(second.finish(kRefusalWaitMs));
    EXPECT_EQ(second.lines(), busyLines(program.path()));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(buildFiles(), held) << "the first build's files are as it wrote them";

    compiler.open();
    ASSERT_TRUE(first.finish());
    ASSERT_EQ(first.lines().value(first.lines().size() - 1), QStringLiteral("Build Complete"))
        << first.lines().join(u'\n').toStdString();
    EXPECT_EQ(packedSetup(first.package()), e2e::readAll(signing("sha256.exe")));

    // The first has ended: the folder is free.
    Probe again(program, signing("maker-case.exe"), program.path() + QStringLiteral("Second.msi"));
    ASSERT_TRUE(again.finish());
    EXPECT_EQ(again.exitCode(), 0) << again.lines().join(u'\n').toStdString();
    EXPECT_EQ(packedSetup(again.package()), e2e::readAll(signing("maker-case.exe")));
}

TEST_F(BuildLockTest, EveryCompleteBuildOfTwoStartedTogetherPacksItsOwnSetup)
{
    const QString setups[] = {signing("sha256.exe"), signing("maker-case.exe")};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::unique_ptr<Probe> probes[2];
        for (int i = 0; i < 2; ++i)
            probes[i] = std::make_unique<Probe>(program, setups[i],
                                                program.path() + QStringLiteral("R%1-%2.msi").arg(round).arg(i));
        int complete = 0;
        for (int i = 0; i < 2; ++i) {
            Probe &probe = *probes[i];
            ASSERT_TRUE(probe.finish());
            if (probe.exitCode() == 0) {
                ++complete;
                EXPECT_EQ(probe.lines().value(probe.lines().size() - 1), QStringLiteral("Build Complete"));
                EXPECT_TRUE(packedSetup(probe.package()) == e2e::readAll(setups[i])) << "build " << i;
            } else {
                EXPECT_EQ(probe.lines(), busyLines(program.path())) << probe.lines().join(u'\n').toStdString();
                EXPECT_FALSE(QFileInfo::exists(probe.package()));
            }
        }
        EXPECT_GE(complete, 1);
    }
}

// The building process killed outright while its linker runs: the linker either ends
// with it, or, while it still runs, keeps the folder from every later build. Either
// way the package a later build reports complete is the one left at that path.
TEST_F(BuildLockTest, AKilledBuildsToolsNeverChangeTheNextBuildsPackage)
{
    struct Case
    {
        const char *name;
        bool linkerIgnoresStop;
    };
    const Case cases[] = {
        {"the linker ends with the build", false},
        {"the linker goes on after the build, then builds the killed build's package", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString package = program.path() + QStringLiteral("QVZDist.msi");
        QFile::remove(package);
        GatedTool linker(program, "light.exe", GatedTool::Then::RunRealTool, c.linkerIgnoresStop);
        Probe killed(program, signing("sha256.exe"), package);
        ASSERT_TRUE(linker.waitUntilStarted());
        killed.kill();

        if (c.linkerIgnoresStop) {
            // Held at its gate, the linker still owns the folder.
            Probe refused(program, signing("maker-case.exe"), package);
            ASSERT_TRUE(refused.finish(kRefusalWaitMs));
            EXPECT_EQ(refused.lines(), busyLines(program.path()));
            EXPECT_FALSE(QFileInfo::exists(package));
            linker.open();
        } else {
            EXPECT_TRUE(linker.waitUntilEnded()) << "the linker was told to stop when its build died";
            linker.open();
        }

        // A build refused while the killed build's tools end is tried again.
        std::unique_ptr<Probe> next;
        QElapsedTimer waited;
        waited.start();
        do {
            next = std::make_unique<Probe>(program, signing("maker-case.exe"), package);
            ASSERT_TRUE(next->finish());
            if (next->exitCode() != 0) {
                ASSERT_EQ(next->lines(), busyLines(program.path())) << next->lines().join(u'\n').toStdString();
            }
        } while (next->exitCode() != 0 && waited.elapsed() < kWaitMs);
        ASSERT_EQ(next->lines().value(next->lines().size() - 1), QStringLiteral("Build Complete"))
            << next->lines().join(u'\n').toStdString();

        ASSERT_TRUE(linker.waitUntilEnded());
        EXPECT_TRUE(packedSetup(package) == e2e::readAll(signing("maker-case.exe")))
            << "the package at that path is the later build's";
    }
}

// The window's build takes the same lock as the probe, and its tools hold it with it.
TEST_F(BuildLockTest, TheWindowsBuildHoldsTheFolderAndItsToolsHoldItWithIt)
{
    GatedTool compiler(program, "candle.exe");
    makeForm();
    toPage3();
    ASSERT_TRUE(compiler.waitUntilStarted());

    Probe probe(program, signing("maker-case.exe"), program.path() + QStringLiteral("Probe.msi"));
    ASSERT_TRUE(probe.finish(kRefusalWaitMs));
    EXPECT_EQ(probe.lines(), busyLines(program.path()));
    EXPECT_TRUE(openFiles(compiler.pid()).contains(QDir::cleanPath(program.bin())))
        << openFiles(compiler.pid()).join(u' ').toStdString();

    compiler.open();
    finishBuild();
    EXPECT_EQ(form->lblBuildResult->text(), QStringLiteral("Build Complete"))
        << form->lblBuildDetails->text().toStdString();
    Probe after(program, signing("maker-case.exe"), program.path() + QStringLiteral("Probe.msi"));
    ASSERT_TRUE(after.finish());
    EXPECT_EQ(after.exitCode(), 0) << after.lines().join(u'\n').toStdString();
}

// A build killed outright leaves no lock behind once its tools have ended.
TEST_F(BuildLockTest, AKilledBuildLeavesNoLockThatBlocksTheNextBuild)
{
    {
        GatedTool compiler(program, "candle.exe", GatedTool::Then::Fail);
        Probe killed(program, signing("sha256.exe"), program.path() + QStringLiteral("Killed.msi"));
        ASSERT_TRUE(compiler.waitUntilStarted());
        killed.kill();
    }
    // The gated tool has ended; the last short sleep it started may still hold the lock
    // for a moment.
    ASSERT_TRUE(waitUntilFolderFree(program)) << "the killed build's tools keep the folder";
    makeForm();
    toPage3();
    finishBuild();
    EXPECT_EQ(form->lblBuildResult->text(), QStringLiteral("Build Complete"))
        << form->lblBuildDetails->text().toStdString();
}

// Whatever stands at the old lock file's name in bin/: no build reads, writes, follows
// or removes it, none is stopped by it, and none is let in by it while another runs.
class LeftoverTest : public BuildLockTest
{
protected:
    static inline const QByteArray kOutsideText{"not the builder's"};

    void SetUp() override
    {
        BuildLockTest::SetUp();
        ASSERT_TRUE(otherBuild.tryLock());
    }

    // The forms a settings save meets too, and one of a build's own: bin/ is what a
    // build locks, so a build that followed this link would find it held.
    static std::vector<testsupport::LockLeftover> leftovers()
    {
        std::vector<testsupport::LockLeftover> all(std::begin(testsupport::kLockLeftovers),
                                                   std::end(testsupport::kLockLeftovers));
        all.push_back({"a link to another program folder's bin/, which that folder's live build holds",
                       testsupport::LeftoverForm::LinkToFolder});
        return all;
    }

    // Clears the old lock file's name and hands the program folder to the user without
    // privileges, and what the links lead to as well, so that a build following one
    // could open, lock or write what it finds; false when they cannot be handed over.
    bool prepare()
    {
        testsupport::clearLeftover(leftoverPath);
        QFile::remove(package);
        // The folders a standard user builds from are that user's: the folder's parent
        // is reachable, and bin/ may be written.
        QFile::setPermissions(program.path(), QFile::permissions(program.path()) | QFile::ExeOther | QFile::ReadOther);
        return copyFile(signing("sha256.exe"), setup) && writeFile(settings, "[Settings]\r\nRestart=0\r\n")
            && writeFile(targets.file, kOutsideText) && testsupport::handOver(program.path())
            && testsupport::handOver(elsewhere.path())
            && testsupport::handOver(otherProgram.path());
    }

    // Makes LEFTOVER, as this test's user (root in the suite), at the old lock file's name
    // and watches it from then on.
    void leave(const testsupport::LockLeftover &leftover)
    {
        ASSERT_TRUE(testsupport::makeLockLeftover(leftover, leftoverPath, targets));
        ASSERT_EQ(testsupport::formAt(leftoverPath), testsupport::formOf(leftover, targets));
        FWatch.emplace(leftoverPath);
    }

    // The leftover stands as it was made, nothing opened it or followed it, and nothing
    // was written through a link.
    void expectLeftoverUnchanged()
    {
        EXPECT_EQ(FWatch->changes(), QStringList());
        EXPECT_EQ(e2e::readAll(targets.file), kOutsideText) << "nothing written through a link";
    }

    testsupport::UnprivilegedRun buildUnprivileged()
    {
        return testsupport::runAsUnprivileged(QStringLiteral(BUILD_PROBE_PATH),
                                              {program.path().chopped(1), setup, settings, package});
    }

    QTemporaryDir elsewhere;
    ProgramFolder otherProgram;
    const testsupport::LeftoverTargets targets{elsewhere.filePath(QStringLiteral("missing")),
                                               elsewhere.filePath(QStringLiteral("precious.txt")),
                                               QDir::cleanPath(otherProgram.bin())};
    builder::BuildLock otherBuild{otherProgram.bin()};
    const QString leftoverPath = program.bin(kOldLockFile);
    const QString setup = program.path() + QStringLiteral("Setup.exe");
    const QString settings = program.path() + QStringLiteral("SetupConfig.ini");
    const QString package = program.path() + QStringLiteral("QVZDist.msi");

private:
    std::optional<testsupport::LeftoverWatch> FWatch;
};

TEST_F(LeftoverTest, NoLeftoverStopsAStandardUsersBuild)
{
    for (const testsupport::LockLeftover &leftover : leftovers()) {
        SCOPED_TRACE(leftover.name);
        if (!prepare())
            GTEST_SKIP() << "the folders cannot be given to a standard user";
        ASSERT_NO_FATAL_FAILURE(leave(leftover));
        const testsupport::UnprivilegedRun run = buildUnprivileged();
        if (!run.ran())
            GTEST_SKIP() << run.skipReason.toStdString();
        const QStringList lines = QString::fromUtf8(run.output).split(u'\n', Qt::SkipEmptyParts);
        EXPECT_EQ(lines.value(lines.size() - 1), QStringLiteral("Build Complete")) << run.output.toStdString();
        EXPECT_TRUE(packedSetup(package) == e2e::readAll(signing("sha256.exe")));
        expectLeftoverUnchanged();
    }
}

// Root's build holds the folder at its compiler's gate while a standard user's build
// is tried; the user's build is refused and root's packs its own setup.
TEST_F(LeftoverTest, NoLeftoverLetsABuildInWhileAnotherUsersBuildRuns)
{
    for (const testsupport::LockLeftover &leftover : leftovers()) {
        SCOPED_TRACE(leftover.name);
        if (!prepare())
            GTEST_SKIP() << "the folders cannot be given to a standard user";
        ASSERT_NO_FATAL_FAILURE(leave(leftover));
        const QString rootsPackage = program.path() + QStringLiteral("Root.msi");
        QFile::remove(rootsPackage);
        GatedTool compiler(program, "candle.exe");
        Probe rootsBuild(program, signing("maker-case.exe"), rootsPackage);
        ASSERT_TRUE(compiler.waitUntilStarted());

        const testsupport::UnprivilegedRun run = buildUnprivileged();
        if (!run.ran())
            GTEST_SKIP() << run.skipReason.toStdString();
        EXPECT_EQ(QString::fromUtf8(run.output).split(u'\n', Qt::SkipEmptyParts), busyLines(program.path()))
            << run.output.toStdString();
        EXPECT_FALSE(QFileInfo::exists(package));

        compiler.open();
        ASSERT_TRUE(rootsBuild.finish());
        EXPECT_EQ(rootsBuild.exitCode(), 0) << rootsBuild.lines().join(u'\n').toStdString();
        EXPECT_TRUE(packedSetup(rootsPackage) == e2e::readAll(signing("maker-case.exe")));
        expectLeftoverUnchanged();
    }
}

// umask 077 as a hardened root shell has it: nothing the holding build makes may
// decide whether another user is kept out.
class Umask
{
public:
    explicit Umask(mode_t mask) : FOld(::umask(mask)) {}
    ~Umask() { ::umask(FOld); }
    Umask(const Umask &) = delete;
    Umask &operator=(const Umask &) = delete;

private:
    mode_t FOld;
};

// Root and a standard user build from one folder at once, beside a leftover only root
// may read: whichever holds the folder first keeps the other out.
TEST_F(LeftoverTest, RootAndAStandardUserNeverBuildTogether)
{
    struct Case
    {
        const char *name;
        Probe::As holder;
        Probe::As refused;
    };
    const Case cases[] = {
        {"root's build, started under umask 077, keeps the standard user out", Probe::As::ThisUser, Probe::As::Unprivileged},
        {"the standard user's build keeps root out", Probe::As::Unprivileged, Probe::As::ThisUser},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString holdersPackage = program.path() + QStringLiteral("Holder.msi");
        QFile::remove(holdersPackage);
        GatedTool compiler(program, "candle.exe");
        if (!prepare())
            GTEST_SKIP() << "the folders cannot be given to a standard user";
        ASSERT_NO_FATAL_FAILURE(leave(testsupport::kUnreadableLockFile));
        std::unique_ptr<Probe> holder;
        {
            const Umask hardened(077);
            holder = std::make_unique<Probe>(program, setup, holdersPackage, c.holder);
        }
        if (!holder->skipReason().isEmpty())
            GTEST_SKIP() << holder->skipReason().toStdString();
        ASSERT_TRUE(compiler.waitUntilStarted());

        Probe refused(program, setup, package, c.refused);
        if (!refused.skipReason().isEmpty())
            GTEST_SKIP() << refused.skipReason().toStdString();
        ASSERT_TRUE(refused.finish(kRefusalWaitMs));
        EXPECT_EQ(refused.lines(), busyLines(program.path()));
        EXPECT_FALSE(QFileInfo::exists(package));

        compiler.open();
        ASSERT_TRUE(holder->finish());
        EXPECT_EQ(holder->exitCode(), 0) << holder->lines().join(u'\n').toStdString();
        expectLeftoverUnchanged();
    }
}

TEST_F(BuildLockTest, TheOptionsDialogCannotSaveWhileABuildRuns)
{
    GatedTool compiler(program, "candle.exe");
    const QString config = program.bin(QStringLiteral("TendloopConfig.ini"));
    const QByteArray saved = "[TendloopAdvancedOptions]\r\nRunPeriod=7200\r\n";
    ASSERT_TRUE(writeFile(config, saved));
    Probe build(program, signing("sha256.exe"), program.path() + QStringLiteral("QVZDist.msi"));
    ASSERT_TRUE(compiler.waitUntilStarted());

    TfrmTendloopAdvancedOptions dialog(nullptr);
    ASSERT_EQ(dialog.TLConfigFName(), config);
    dialog.show();
    dialog.ui().seDuration->setValue(12);
    dialog.btnSaveClick();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Another build is running from \"%1\". Save the settings when it "
                                                       "has finished.")
                                            .arg(program.path().chopped(1)));
    EXPECT_EQ(dialogs.messages[0].type, mtError);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(e2e::readAll(config), saved);

    compiler.open();
    ASSERT_TRUE(build.finish());
    ASSERT_EQ(build.exitCode(), 0) << build.lines().join(u'\n').toStdString();
    dialog.btnSaveClick();
    EXPECT_EQ(dialogs.messages.size(), 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(e2e::readAll(config).contains("RunPeriod=43200"));
}

} // namespace
