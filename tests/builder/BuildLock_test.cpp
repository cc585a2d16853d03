// One build at a time per program folder: a build that finds another running fails at
// once and writes nothing, two build probes started together never mix their inputs,
// a lock left by a killed build blocks nothing, and the options dialog cannot save
// while a build runs.
#include "WindowTestSupport.h"

#include "../e2e/PackageFiles.h"
#include "BuildLock.h"
#include "QVZ_PLXTendloopAdvOptsDlg.h"

#include "ui_QVZ_PLXTendloopAdvOptsDlg.h"

#include <QDirIterator>
#include <QProcess>

#include <functional>

using namespace windowtest;

namespace {

const QString kBrandCopy = QStringLiteral("ED8F147C-7306-416E-AE7D-86DBC731622A.brnd");

// What a build reports when the folder is taken, for the program folder FOLDER
// (given with its trailing '/').
QString busyText(const QString &folder)
{
    return QStringLiteral("Another build is running from \"%1\". Build again when it has finished.").arg(folder.chopped(1));
}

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

// The setup program a package carries, as unpacked from it.
QByteArray packedSetup(const QString &package)
{
    QTemporaryDir into;
    return e2e::readAll(e2e::extract(package, into.path()).value(QStringLiteral("QVZInst.exe")));
}

// A build probe started on a program folder; its output is read once it has ended.
class Probe
{
public:
    Probe(const ProgramFolder &program, const QString &setup, const QString &package)
        : FPackage(package)
    {
        const QString settings = FInputs.filePath(QStringLiteral("SetupConfig.ini"));
        writeFile(settings, "[Settings]\r\nRestart=0\r\n");
        FProcess.start(QStringLiteral(BUILD_PROBE_PATH), {program.path().chopped(1), setup, settings, package});
    }

    bool finish()
    {
        if (!FProcess.waitForFinished(600000) || FProcess.exitStatus() != QProcess::NormalExit)
            return false;
        FLines = QString::fromUtf8(FProcess.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        return true;
    }
    void kill()
    {
        FProcess.kill();
        FProcess.waitForFinished(-1);
    }

    int exitCode() const { return FProcess.exitCode(); }
    const QStringList &lines() const { return FLines; }
    const QString &package() const { return FPackage; }

private:
    QTemporaryDir FInputs;
    QString FPackage;
    QProcess FProcess;
    QStringList FLines;
};

class BuildLockTest : public WindowTest
{
protected:
    // TOOL makes "<tool>.started", waits for "<tool>.gate", then fails: a build held
    // there can be killed, and nothing it starts writes anything afterwards.
    void heldFailingTool(const char *tool)
    {
        const QString name = program.path() + QLatin1String(tool);
        writeScript(program.wix(QLatin1String(tool)),
                    QStringLiteral("touch '%1.started'\nwhile [ ! -e '%1.gate' ]; do sleep 0.05; done\n"
                                   "touch '%1.done'\nexit 1")
                        .arg(name)
                        .toUtf8());
    }
    void restoreTool(const char *tool)
    {
        copyFile(testpaths::stageDir() + QStringLiteral("wix/") + QLatin1String(tool), program.wix(QLatin1String(tool)));
    }
    bool waitForFile(const QString &path)
    {
        return QTest::qWaitFor([&] { return QFileInfo::exists(path); }, 120000);
    }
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
    ASSERT_TRUE(probe.finish());
    EXPECT_EQ(probe.lines(), QStringList({busyText(program.path()), QStringLiteral("Build Failed")}));
    EXPECT_EQ(probe.exitCode(), 1);
    EXPECT_EQ(buildFiles(), before);
    EXPECT_FALSE(QFileInfo::exists(probe.package()));
}

TEST_F(BuildLockTest, ASecondProbeWhileTheFirstBuildsFailsAndTheFirstPacksItsOwnSetup)
{
    program.gatedTool("candle.exe");
    Probe first(program, signing("sha256.exe"), program.path() + QStringLiteral("First.msi"));
    ASSERT_TRUE(waitForFile(program.started("candle.exe")));

    const QMap<QString, QByteArray> held = buildFiles();
    Probe second(program, signing("maker-case.exe"), program.path() + QStringLiteral("Second.msi"));
    ASSERT_TRUE(second.finish());
    EXPECT_EQ(second.lines(), QStringList({busyText(program.path()), QStringLiteral("Build Failed")}));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(buildFiles(), held) << "the first build's files are as it wrote them";

    program.openGate("candle.exe");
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
                EXPECT_EQ(probe.lines(), QStringList({busyText(program.path()), QStringLiteral("Build Failed")}))
                    << probe.lines().join(u'\n').toStdString();
                EXPECT_FALSE(QFileInfo::exists(probe.package()));
            }
        }
        EXPECT_GE(complete, 1);
    }
}

TEST_F(BuildLockTest, ALockLeftBehindDoesNotBlockTheNextBuild)
{
    struct Case
    {
        const char *name;
        std::function<void()> leaveLock;
    };
    const Case cases[] = {
        {"a build probe killed while it built",
         [this] {
             heldFailingTool("candle.exe");
             Probe killed(program, signing("sha256.exe"), program.path() + QStringLiteral("Killed.msi"));
             ASSERT_TRUE(waitForFile(program.started("candle.exe")));
             killed.kill();
             // Its compiler, left running, ends before the next build starts.
             program.openGate("candle.exe");
             ASSERT_TRUE(waitForFile(program.path() + QStringLiteral("candle.exe.done")));
             restoreTool("candle.exe");
         }},
        {"a lock file whose owner never finished writing it, from an hour ago",
         [this] {
             QFile lock(builder::BuildLock::lockFileName(program.bin()));
             ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
             ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(builder::BuildLock::lockFileName(program.bin()));
        c.leaveLock();
        ASSERT_TRUE(QFileInfo::exists(builder::BuildLock::lockFileName(program.bin())));
        makeForm();
        toPage3();
        finishBuild();
        EXPECT_EQ(form->lblBuildResult->text(), QStringLiteral("Build Complete"))
            << form->lblBuildDetails->text().toStdString();
        form.reset();
    }
}

TEST_F(BuildLockTest, TheOptionsDialogCannotSaveWhileABuildRuns)
{
    program.gatedTool("candle.exe");
    const QString config = program.bin(QStringLiteral("TendloopConfig.ini"));
    const QByteArray saved = "[TendloopAdvancedOptions]\r\nRunPeriod=7200\r\n";
    ASSERT_TRUE(writeFile(config, saved));
    Probe build(program, signing("sha256.exe"), program.path() + QStringLiteral("QVZDist.msi"));
    ASSERT_TRUE(waitForFile(program.started("candle.exe")));

    TfrmTendloopAdvancedOptions dialog(nullptr);
    ASSERT_EQ(dialog.TLConfigFName(), config);
    dialog.show();
    dialog.ui().seDuration->setValue(12);
    dialog.btnSaveClick();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].text, "The Tendloop settings could not be saved to\r\"" + config + "\"");
    EXPECT_EQ(dialogs.messages[0].type, mtError);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(e2e::readAll(config), saved);

    program.openGate("candle.exe");
    ASSERT_TRUE(build.finish());
    ASSERT_EQ(build.exitCode(), 0) << build.lines().join(u'\n').toStdString();
    dialog.btnSaveClick();
    EXPECT_EQ(dialogs.messages.size(), 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(e2e::readAll(config).contains("RunPeriod=43200"));
}

} // namespace
