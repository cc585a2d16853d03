// What the main window's tests share: a program folder of their own with the shipped
// template, the helper and WiX tools (real ones, or stand-ins that fail or wait for a
// gate file), the fixtures' trust root, a desktop, and a dialog service that answers
// every dialog.
#pragma once

#include "QVZ_PLXMain.h"

#include "../e2e/PackageFiles.h"

#include "BuildLock.h"
#include "Desktop.h"
#include "Forms.h"
#include "HelpIntfs.h"
#include "RecordingDialogService.h"
#include "TestPaths.h"
#include "Unprivileged.h"
#include "WindowsMachine.h"
#include "Authenticode.h"
#include "vexaDigiSign.h"
#include "vexaLocaleTools.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <vector>

namespace windowtest {

inline bool copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to) && QFile::setPermissions(to, QFile(from).permissions());
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline bool writeScript(const QString &path, const QByteArray &body)
{
    QFile::remove(path);
    return writeFile(path, "#!/bin/sh\n" + body + "\n")
        && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                           | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

// A program folder as the staged one, in a temporary folder of its own.
class ProgramFolder
{
public:
    ProgramFolder()
    {
        const QString stage = testpaths::stageDir();
        QDir().mkpath(path() + QStringLiteral("bin"));
        QDir().mkpath(path() + QStringLiteral("wix"));
        for (const char *file : {"bin/QVZTemplate.wxs", "bin/QVZInstallerHelper.exe", "wix/candle.exe", "wix/light.exe"})
            copyFile(stage + QLatin1String(file), path() + QLatin1String(file));
    }

    // With a trailing '/'.
    QString path() const { return FDir.path() + u'/'; }
    QString exeName() const { return path() + QStringLiteral("dispersa"); }
    QString bin(const QString &name = {}) const { return path() + QStringLiteral("bin/") + name; }
    QString wix(const QString &name = {}) const { return path() + QStringLiteral("wix/") + name; }

    // TOOL ("candle.exe" or "light.exe") fails with exit code 1.
    void failingTool(const char *tool) { writeScript(wix(QLatin1String(tool)), "exit 1"); }

private:
    QTemporaryDir FDir;
};

// The bounds of the window tests' waits: far beyond what a build step takes under the
// sanitizers, yet short enough that a regression fails its test instead of stalling
// the suite.
inline constexpr int kWaitMs = 60000;
// A build refused because the folder is taken ends at once; one that was let in by
// mistake would wait at the other build's gate, and fails at this bound instead.
inline constexpr int kRefusalWaitMs = 20000;
inline constexpr int kGateLimitSeconds = 60;

// True once process PID has ended (gone, or a zombie that nobody has reaped yet).
inline bool processEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) == "Z";
}

// The files and folders process PID holds open, by the paths they name.
inline QStringList openFiles(qint64 pid)
{
    QStringList files;
    QDirIterator it(QStringLiteral("/proc/%1/fd").arg(pid), QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext())
        files << QFileInfo(it.next()).symLinkTarget();
    return files;
}

// A WiX tool of a program folder that stops at a gate: it makes "<tool>.started",
// waits until the gate opens, then runs the real tool (or fails, as chosen). The gate
// opens when the object goes, on every way out of a test, and the tool gives up on its
// own after kGateLimitSeconds, so none outlives its test or polls a folder that is gone.
class GatedTool
{
public:
    enum class Then { RunRealTool, Fail };

    // IGNORES_STOP: the tool, and the real one it becomes, go on when told to stop
    // (SIGTERM, SIGHUP, SIGINT), as a tool still busy ending would.
    GatedTool(const ProgramFolder &program, const char *tool, Then then = Then::RunRealTool, bool ignoresStop = false)
        : FName(program.path() + QLatin1String(tool))
        , FTool(program.wix(QLatin1String(tool)))
        , FReal(testpaths::stageDir() + QStringLiteral("wix/") + QLatin1String(tool))
    {
        for (const char *left : {".gate", ".started", ".pid"})
            QFile::remove(FName + QLatin1String(left));
        const QString after = then == Then::RunRealTool ? QStringLiteral("exec '%1' \"$@\"").arg(FReal)
                                                        : QStringLiteral("exit 1");
        writeScript(FTool,
                    QStringLiteral("%1echo $$ > '%2.pid'\ntouch '%2.started'\nwaited=0\n"
                                   "while [ ! -e '%2.gate' ]; do\n"
                                   "  [ $waited -ge %3 ] && exit 99\n"
                                   "  waited=$((waited + 1))\n  sleep 0.05\ndone\n%4")
                        .arg(ignoresStop ? QStringLiteral("trap '' TERM HUP INT\n") : QString(), FName)
                        .arg(kGateLimitSeconds * 20)
                        .arg(after)
                        .toUtf8());
    }
    // Opens the gate, waits until the tool has ended and puts the real tool back.
    ~GatedTool()
    {
        open();
        waitUntilEnded();
        copyFile(FReal, FTool);
    }
    GatedTool(const GatedTool &) = delete;
    GatedTool &operator=(const GatedTool &) = delete;

    bool hasStarted() const { return QFileInfo::exists(FName + QStringLiteral(".started")); }
    bool waitUntilStarted() const { return QTest::qWaitFor([&] { return hasStarted(); }, kWaitMs); }
    void open() const { writeFile(gate(), {}); }
    // The process of the tool's last run; 0 before it ran.
    qint64 pid() const
    {
        QFile file(FName + QStringLiteral(".pid"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    }
    // True once the tool's last run (the real tool too, when it became that) has ended.
    bool waitUntilEnded() const
    {
        const qint64 process = pid();
        return process == 0 || QTest::qWaitFor([&] { return processEnded(process); }, kWaitMs);
    }

private:
    QString gate() const { return FName + QStringLiteral(".gate"); }

    QString FName;   // the gate's files are named after it
    QString FTool;
    QString FReal;
};

// The setup program a package carries, as unpacked from it.
inline QByteArray packedSetup(const QString &package)
{
    QTemporaryDir into;
    return e2e::readAll(e2e::extract(package, into.path()).value(QStringLiteral("QVZInst.exe")));
}

// What a build reports when the folder is taken, for the program folder FOLDER
// (given with its trailing '/').
inline QString busyText(const QString &folder)
{
    return QStringLiteral("Another build is running from \"%1\". Build again when it has finished.").arg(folder.chopped(1));
}

inline QStringList busyLines(const QString &folder)
{
    return {busyText(folder), QStringLiteral("Build Failed")};
}

// A build probe started on a program folder; its output is read once it has ended.
// One still running when the object goes is killed.
class Probe
{
public:
    // Who runs the probe: this process's user, or a user without privileges (whose
    // program folder, setup program and package folder must be that user's or readable).
    enum class As { ThisUser, Unprivileged };
    // The signals a launcher leaves the probe: ignored ones and blocked ones. Both
    // survive exec, so the probe starts with them.
    struct Launcher
    {
        std::vector<int> ignored;
        std::vector<int> blocked;
    };

    Probe(const ProgramFolder &program, const QString &setup, const QString &package, As as = As::ThisUser,
          const Launcher &launcher = {})
        : FPackage(package)
    {
        const QString settings = FInputs.filePath(QStringLiteral("SetupConfig.ini"));
        writeFile(settings, "[Settings]\r\nRestart=0\r\n");
        launchAs(launcher);
        QString exe = QStringLiteral(BUILD_PROBE_PATH);
        QStringList arguments{program.path().chopped(1), setup, settings, package};
        if (as == As::Unprivileged) {
            testsupport::handOver(FInputs.path());
            const testsupport::UnprivilegedCommand command = testsupport::unprivilegedCommand(exe, arguments);
            if (!command.ok()) {
                FSkipReason = command.skipReason;
                return;
            }
            exe = command.program;
            arguments = command.arguments;
        }
        FProcess.start(exe, arguments);
    }
    ~Probe() { kill(); }

    // Not empty: the probe could not be started as asked, and the test is to be skipped.
    const QString &skipReason() const { return FSkipReason; }

    bool finish(int withinMs = kWaitMs)
    {
        if (!FProcess.waitForFinished(withinMs) || FProcess.exitStatus() != QProcess::NormalExit)
            return false;
        FLines = QString::fromUtf8(FProcess.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        return true;
    }
    // SIGKILL: the probe ends without a chance to clean up.
    void kill()
    {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        FProcess.kill();
        FProcess.waitForFinished(kWaitMs);
    }

    int exitCode() const { return FProcess.exitCode(); }
    const QStringList &lines() const { return FLines; }
    const QString &package() const { return FPackage; }

private:
    void launchAs(const Launcher &launcher)
    {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (const int signal : launcher.blocked)
            sigaddset(&blocked, signal);
        FProcess.setChildProcessModifier([ignored = launcher.ignored, blocked] {
            for (const int signal : ignored)
                ::signal(signal, SIG_IGN);
            ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
        });
    }

    QTemporaryDir FInputs;
    QString FPackage;
    QString FSkipReason;
    QProcess FProcess;
    QStringList FLines;
};

// True once no process holds the program folder's build lock, within the tests' bound:
// a killed build's tools, and every program they started, have all ended.
inline bool waitUntilFolderFree(const ProgramFolder &program)
{
    return QTest::qWaitFor(
        [&] {
            builder::BuildLock lock(program.bin());
            return lock.tryLock();
        },
        kWaitMs);
}

// Records the help contexts asked for.
class RecordingViewer : public ICustomHelpViewer, public IExtendedHelpViewer
{
public:
    QString GetViewerName() override { return QStringLiteral("test viewer"); }
    int UnderstandsKeyword(const QString &) override { return 0; }
    QStringList GetHelpStrings(const QString &) override { return {}; }
    bool CanShowTableOfContents() override { return false; }
    void ShowTableOfContents() override {}
    void ShowHelp(const QString &) override {}
    void NotifyID(int ViewerID) override { id = ViewerID; }
    void SoftShutDown() override {}
    void ShutDown() override {}
    bool UnderstandsTopic(const QString &) override { return false; }
    void DisplayTopic(const QString &) override {}
    bool UnderstandsContext(int, const QString &) override { return true; }
    void DisplayHelpByContext(int ContextID, const QString &) override { contexts << ContextID; }

    int id = 0;
    QList<int> contexts;
};

inline QString signing(const char *name) { return testpaths::fixture(QStringLiteral("signing/") + QLatin1String(name)); }
inline QString pe(const char *name) { return testpaths::fixture(QStringLiteral("pe/") + QLatin1String(name)); }

class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!CultureInfo)
            CreateCultureInfo();
        common::BindTrustFunctions();
        FOldTrust = winapi::trustFolder();
        winapi::setTrustFolder(signing("trust"));
        winapi::setDesktopLayout(winapi::DesktopLayout{QRect(0, 0, 1920, 1080), QRect(0, 1040, 1920, 40), false});
        winapi::resetWindowsMachine();
        Application->SetExeName(program.exeName());
    }

    void TearDown() override
    {
        form.reset();
        winapi::setTrustFolder(FOldTrust);
        winapi::setDesktopLayout(std::nullopt);
        winapi::resetWindowsMachine();
        Application->SetExeName(QString());
    }

    TForm1 &makeForm()
    {
        form = std::make_unique<TForm1>();
        dialogs.messages.clear();
        return *form;
    }

    int page() const { return form->WizardNotebook->PageIndex(); }
    void next() { form->btnNext->Click(); }
    void back() { form->btnBack->Click(); }

    // Page 0 accepted with the maker's signed setup program: page 1 shows.
    void toPage1(const QString &installer = signing("sha256.exe"))
    {
        form->edtQVZInstaller->setText(installer);
        next();
        ASSERT_EQ(page(), 1) << messages().join(u'|').toStdString();
    }
    void toPage2()
    {
        toPage1();
        next();
        ASSERT_EQ(page(), 2) << messages().join(u'|').toStdString();
    }
    // Page 3 with the package named PACKAGE (default: in the msi folder); the build runs.
    void toPage3(const QString &package = {})
    {
        toPage2();
        dialogs.fileAnswers.enqueue({true, package.isEmpty() ? program.path() + QStringLiteral("msi/QVZDist.msi") : package});
        next();
        ASSERT_EQ(page(), 3) << messages().join(u'|').toStdString();
    }
    // Lets the worker run to its end notification.
    void finishBuild()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->Builder() == nullptr; }, kWaitMs));
    }

    QStringList messages() const
    {
        QStringList out;
        for (const classlib::MessageRequest &m : dialogs.messages)
            out << m.text;
        return out;
    }

    testsupport::RecordingDialogService dialogs;
    ProgramFolder program;
    std::unique_ptr<TForm1> form;

private:
    QString FOldTrust;
};

} // namespace windowtest
