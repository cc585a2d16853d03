// A build through the real window: from page 0 to "Build Complete" with the staged
// WiX tools, a failing linker, the window locked while the worker runs (held at a
// gate), the moving bar, help contexts, the ways back to the pages, and a new build
// asked for before the last worker's end has been handled.
#include "WindowTestSupport.h"

#include "../e2e/PackageFiles.h"

#include "IniFiles.h"
#include "SysUtils.h"
#include "vexaVCLTools.h"

#include <QDirIterator>
#include <QMetaObject>
#include <QProcess>
#include <QTimer>

#include <utility>

using namespace windowtest;

namespace {

// Drives the real form through complete builds and checks what the window shows, which buttons it
// gives back and what the finished package holds. Reaching page 3 starts the build, and the tests
// then run the event loop until the worker has ended and been released. Two form subclasses hook
// into the end report and the release of the worker to reach moments that a plain run passes too
// quickly. Answers for the file dialog must be queued before the step that asks for them, and
// gates or failing tools must be in place before the build they affect.
class BuildPass : public WindowTest
{
protected:
    // The order matters: enabledStates() returns its values by position, and a test corrects index
    // 7, which is btnStep4.
    QList<TIPButton *> lockedControls() const
    {
        return {form->btnBack, form->btnNext, form->btnExit, form->btnHelp,
                form->btnStep1, form->btnStep2, form->btnStep3, form->btnStep4};
    }
    QList<bool> enabledStates() const
    {
        QList<bool> out;
        for (TIPButton *b : lockedControls())
            out << b->isEnabled();
        return out;
    }
};

// Throws from the release of the worker, after releasing it.
class ThrowingForm : public TForm1
{
protected:
    void ReleaseBuilder(TBuildMSIThread *worker) override
    {
        TForm1::ReleaseBuilder(worker);
        // The class and text thrown here come back in the message box that
        // AnErrorInTheEndNotificationShowsItsBox expects.
        throw EListError(QStringLiteral("List index out of bounds (5)"));
    }
};

// Runs a call queued from inside the first EndProgress, so that it comes before the
// first worker's end notification; records the package of every worker released.
class GapForm : public TForm1
{
public:
    // Must be set before the first build ends; an empty function means that nothing is queued.
    std::function<void()> afterFirstEnd;
    QStringList released;

    void EndProgress(std::int32_t AValue) override
    {
        TForm1::EndProgress(AValue);
        // The exchange leaves an empty function behind, so the second build's EndProgress queues
        // nothing. Without it the call would start another build after every build.
        if (std::function<void()> call = std::exchange(afterFirstEnd, {}))
            QMetaObject::invokeMethod(this, call, Qt::QueuedConnection);
    }

protected:
    void ReleaseBuilder(TBuildMSIThread *worker) override
    {
        // The name is read before the base class releases the worker. A null worker is passed on
        // but leaves no entry, so the size of the list is the number of workers released.
        if (worker)
            released << worker->MSIFName();
        TForm1::ReleaseBuilder(worker);
    }
};

} // namespace

TEST_F(BuildPass, FromPageZeroToBuildCompleteWithTheSettingsInThePackage)
{
    makeForm();
    toPage1();
    form->cbOverrideInstallDir->setChecked(true);
    // The trailing space is part of the test: the INI check below expects it to arrive in the
    // package unchanged.
    form->edtQVZInstallDir->setText(QStringLiteral("D:\\Apps\\Tunewright "));
    winapi::WindowsMachine machine = winapi::WindowsMachine::standardInstallation();
    // The chosen folder lies on D:, so the simulated machine gets a fixed drive of that letter
    // before the step that leaves page 1.
    machine.setDrive(u'D', {DRIVE_FIXED, true, 1'000'000'000});
    winapi::setWindowsMachine(machine);
    form->cbOverrideStartFolder->setChecked(true);
    form->edtQVZStartFolder->setText(QStringLiteral("Maintenance"));
    form->ddlConnectionType->setCurrentIndex(1);
    form->cbRestart->setChecked(true);
    next();
    ASSERT_EQ(page(), 2);
    const QString package = program.path() + QStringLiteral("msi/Deploy.msi");
    dialogs.fileAnswers.enqueue({true, package});
    next();
    ASSERT_EQ(page(), 3);
    EXPECT_EQ(form->lblHeader->text(), QStringLiteral("Dispersa:  Build in progress..."));
    finishBuild();

    EXPECT_EQ(form->lblBuildResult->text(), QStringLiteral("Build Complete"))
        << form->lblBuildDetails->text().toStdString();
    EXPECT_EQ(form->lblBuildDetails->text(), QStringLiteral("Successfully created MSI file \"%1\"").arg(package));
    EXPECT_EQ(form->lblHeader->text(), QStringLiteral("Dispersa: Processing complete"));
    EXPECT_EQ(form->lblInfo->text(), QStringLiteral("The results of the build are shown below."));
    // isVisibleTo() asks whether the panel would show if the form did, so the check does not
    // depend on the form being on screen.
    EXPECT_TRUE(form->pnlBuildPayloadComplete->isVisibleTo(form.get()));
    EXPECT_FALSE(form->pnlBuildPayloadProgress->isVisibleTo(form.get()));
    EXPECT_TRUE(dialogs.messages.isEmpty()) << messages().join(u'|').toStdString();

    QTemporaryDir unpacked;
    const QMap<QString, QString> files = e2e::extract(package, unpacked.path());
    ASSERT_TRUE(files.contains(QStringLiteral("SetupConfig.ini"))) << files.keys().join(u' ').toStdString();
    const TIniFile ini(files.value(QStringLiteral("SetupConfig.ini")));
    const QString s = QStringLiteral("Settings");
    // The default is empty in each of these reads, so a missing key fails the comparison instead
    // of passing by its default.
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("OverrideInstallDir"), {}), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("InstallDir"), {}), QStringLiteral("D:\\Apps\\Tunewright "));
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("StartFolder"), {}), QStringLiteral("Maintenance"));
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("ConnectionType"), {}), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("Restart"), {}), QStringLiteral("1"));
    EXPECT_FALSE(files.contains(QStringLiteral("TendloopConfig.ini")));
}

TEST_F(BuildPass, AFailingLinkerEndsInBuildFailedWithItsMessage)
{
    // Only the linker fails, so the build gets past the compiler and the details show the message
    // of the last step.
    program.failingTool("light.exe");
    makeForm();
    toPage3();
    finishBuild();
    EXPECT_EQ(form->lblBuildResult->text(), QStringLiteral("Build Failed"));
    EXPECT_EQ(form->lblBuildDetails->text(),
              QStringLiteral("An error occurred creating the Tunewright Business deployment platform."));
    EXPECT_FALSE(form->Locked());
}

TEST_F(BuildPass, TheWindowIsLockedWhileTheWorkerRunsAndRestoredAfterwards)
{
    auto viewer = std::make_shared<RecordingViewer>();
    std::shared_ptr<IHelpManager> manager;
    RegisterViewer(viewer, manager);
    // Holding the compiler stops the build at a known point, so the checks of the locked window do
    // not race against the worker.
    GatedTool compiler(program, "candle.exe");
    makeForm();
    toPage2();
    QList<bool> before = enabledStates();
    dialogs.fileAnswers.enqueue({true, program.path() + QStringLiteral("msi/QVZDist.msi")});
    next();
    ASSERT_EQ(page(), 3);
    // Arriving at page 3 enables its tab before the build starts.
    ASSERT_FALSE(before[7]);
    // The snapshot was taken on page 2, with btnStep4 still disabled. It is corrected to the
    // states that held just before the lock, since those are what the unlock must restore.
    before[7] = true;
    ASSERT_TRUE(compiler.waitUntilStarted());

    // Held at the compiler: locked, no close box, every close refused.
    EXPECT_TRUE(form->Locked());
    for (TIPButton *b : lockedControls())
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_FALSE(form->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(form->close());
    // The context depends on the build as well as the page: page 3 gives 3 while the worker runs
    // and 4 once it has ended.
    EXPECT_EQ(form->PageHelpContext(), 3);
    // The lock has disabled the button, so its handler is called directly; after the build the
    // same check goes through Click().
    form->btnHelpClick(form->btnHelp);
    EXPECT_EQ(viewer->contexts.value(0), 3);
    EXPECT_TRUE(form->tmCylon->isActive());
    EXPECT_TRUE(form->pbCurrent->FakeProgress());
    // The ticks are driven by hand: the running timer, which each tick's handling of
    // pending events would also let fire, rests meanwhile.
    form->tmCylon->stop();
    // Starting at 99 shows the whole wrap in three ticks: 99 goes to 100, 100 to 0 and 0 to 1. The
    // full bar is a position of its own, not skipped.
    form->pbCurrent->setPosition(99);
    form->tmCylonTimer();
    EXPECT_EQ(form->pbCurrent->Position(), 100);
    form->tmCylonTimer();
    EXPECT_EQ(form->pbCurrent->Position(), 0) << "the bar wraps";
    form->tmCylonTimer();
    EXPECT_EQ(form->pbCurrent->Position(), 1);
    // Restarted so that the later check for an inactive timer shows the end of the build stopping
    // it, not the stop() above.
    form->tmCylon->start();
    EXPECT_FALSE(form->lblBuildProgress->text().isEmpty());

    compiler.open();
    finishBuild();
    EXPECT_EQ(form->lblBuildResult->text(), QStringLiteral("Build Complete"))
        << form->lblBuildDetails->text().toStdString();
    EXPECT_FALSE(form->Locked());
    EXPECT_EQ(enabledStates(), before);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(form->tmCylon->isActive());
    EXPECT_FALSE(form->pbCurrent->FakeProgress());
    EXPECT_EQ(form->pbCurrent->Position(), 0);
    EXPECT_EQ(form->PageHelpContext(), 4);
    form->btnHelp->Click();
    EXPECT_EQ(viewer->contexts.value(1), 4);

    // Back returns to page 2; Start Over from page 3 to page 0 with every input kept.
    back();
    EXPECT_EQ(page(), 2);
    dialogs.fileAnswers.enqueue({true, program.path() + QStringLiteral("msi/QVZDist.msi")});
    // Opened before the build starts, because this pass has nothing to check while the compiler is
    // held.
    compiler.open();
    next();
    ASSERT_EQ(page(), 3);
    finishBuild();
    form->lblStartOverClick();
    EXPECT_EQ(page(), 0);
    EXPECT_EQ(form->edtQVZInstaller->text(), signing("sha256.exe"));
    EXPECT_EQ(form->PageHelpContext(), 1);
    EXPECT_TRUE(form->close()) << "closes once the worker has ended";
    // Ends the registration made at the start, so that the viewer does not stay with the help
    // manager after this test.
    manager->Release(viewer->id);
}

TEST_F(BuildPass, LockingTwiceKeepsTheStatesFromBeforeTheFirstLock)
{
    makeForm();
    // One button starts enabled and one disabled, so an unlock that simply enabled or disabled
    // everything would fail.
    form->btnStep1->setEnabled(true);
    form->btnStep3->setEnabled(false);
    form->SetLocked(true);
    // A second snapshot taken here would record every button as disabled, and the unlock would
    // then leave btnStep1 disabled.
    form->SetLocked(true);
    EXPECT_FALSE(form->btnStep1->isEnabled());
    form->SetLocked(false);
    EXPECT_TRUE(form->btnStep1->isEnabled());
    EXPECT_FALSE(form->btnStep3->isEnabled()) << "disabled before, disabled after";
    // An unlock without a lock has nothing to restore and must leave the buttons as they are.
    form->SetLocked(false);
    EXPECT_FALSE(form->btnStep3->isEnabled());
}

TEST_F(BuildPass, AnErrorInTheEndNotificationShowsItsBox)
{
    program.failingTool("candle.exe");
    form = std::make_unique<ThrowingForm>();
    // Drops whatever was recorded up to here, so that the count of one below covers this build
    // alone.
    dialogs.messages.clear();
    toPage3();
    finishBuild();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].text,
              QStringLiteral("TForm1.OnMSIThreadTerminate : An error occurred in Class EListError.  List index out of bounds (5)."));
    EXPECT_EQ(dialogs.messages[0].type, mtCustom);
    // The exception in the notification adds a box but does not replace the result of the build.
    EXPECT_EQ(form->lblBuildResult->text(), QStringLiteral("Build Failed"));
}

TEST_F(BuildPass, ABuildAskedForBeforeTheLastWorkersEndRunsAfterIt)
{
    auto gapForm = std::make_unique<GapForm>();
    // Moving the pointer does not move the object, so this reference stays valid and keeps the
    // members that GapForm adds within reach.
    GapForm &window = *gapForm;
    form = std::move(gapForm);
    const QString firstPackage = program.path() + QStringLiteral("msi/First.msi");
    const QString secondPackage = program.path() + QStringLiteral("msi/Second.msi");
    bool inTheGap = false;
    TBuildMSIThread *firstWorker = nullptr;
    // The lambda captures locals by reference and runs later from the event loop, so the test must
    // not leave before it has run.
    window.afterFirstEnd = [&] {
        // The first worker has reported its end; its end notification is still to come.
        firstWorker = window.Builder();
        // The gap is the moment when three things hold together: the worker is still held, it has
        // not been released, and the window is already unlocked.
        inTheGap = firstWorker && window.released.isEmpty() && !window.Locked();
        window.lblStartOverClick();
        // A different setup program makes the two packages distinguishable, so the last loop can
        // tell which inputs each build used.
        toPage1(signing("maker-case.exe"));
        next();
        dialogs.fileAnswers.enqueue({true, secondPackage});
        next();
        // The new build waits, with the window locked, for the first worker's end.
        EXPECT_EQ(page(), 3);
        EXPECT_EQ(window.Builder(), firstWorker);
        EXPECT_TRUE(window.Locked());
    };
    toPage3(firstPackage);
    // An entry is added to the list before the base release runs, so the count alone could be
    // reached too early; Builder() must be empty as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.released.size() == 2 && !window.Builder(); }, kWaitMs))
        << window.released.join(u' ').toStdString();

    EXPECT_TRUE(inTheGap);
    EXPECT_EQ(window.released, QStringList({firstPackage, secondPackage})) << "each worker released once, in order";
    EXPECT_EQ(window.lblBuildResult->text(), QStringLiteral("Build Complete"))
        << window.lblBuildDetails->text().toStdString();
    EXPECT_EQ(window.lblBuildDetails->text(), QStringLiteral("Successfully created MSI file \"%1\"").arg(secondPackage));
    EXPECT_FALSE(window.Locked());
    EXPECT_TRUE(dialogs.messages.isEmpty()) << messages().join(u'|').toStdString();
    const QPair<QString, const char *> builds[] = {{firstPackage, "sha256.exe"}, {secondPackage, "maker-case.exe"}};
    for (const auto &[package, setup] : builds) {
        QTemporaryDir unpacked;
        const QMap<QString, QString> files = e2e::extract(package, unpacked.path());
        EXPECT_TRUE(e2e::readAll(files.value(QStringLiteral("QVZInst.exe"))) == e2e::readAll(signing(setup)))
            << package.toStdString();
    }
    EXPECT_TRUE(form->close()) << "closes once both workers have ended";
}

// The program folder stays the window's from the first build through the gap to the end
// of the build asked for in it: another copy's build is refused all the while.
TEST_F(BuildPass, ABuildAskedForInTheGapKeepsTheFolderUntilItHasEnded)
{
    auto gapForm = std::make_unique<GapForm>();
    GapForm &window = *gapForm;
    form = std::move(gapForm);
    // Created only in the gap, since a gate made earlier would hold the first build too.
    std::unique_ptr<GatedTool> secondCompiler;
    QStringList refusedInTheGap;
    window.afterFirstEnd = [&] {
        Probe inTheGap(program, signing("maker-case.exe"), program.path() + QStringLiteral("Probe.msi"));
        // If the probe does not finish in time the list stays empty, and the comparison after the
        // wait fails.
        if (inTheGap.finish(kRefusalWaitMs))
            refusedInTheGap = inTheGap.lines();
        secondCompiler = std::make_unique<GatedTool>(program, "candle.exe");
        window.lblStartOverClick();
        toPage3(program.path() + QStringLiteral("msi/Second.msi"));
    };
    toPage3(program.path() + QStringLiteral("msi/First.msi"));
    // The pointer is null until the queued call has run, so it is tested before hasStarted().
    ASSERT_TRUE(QTest::qWaitFor([&] { return secondCompiler && secondCompiler->hasStarted(); }, kWaitMs));
    EXPECT_EQ(refusedInTheGap, busyLines(program.path()));

    Probe whileTheSecondBuilds(program, signing("maker-case.exe"), program.path() + QStringLiteral("Probe.msi"));
    ASSERT_TRUE(whileTheSecondBuilds.finish(kRefusalWaitMs));
    EXPECT_EQ(whileTheSecondBuilds.lines(), busyLines(program.path()));

    secondCompiler->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.released.size() == 2 && !window.Builder(); }, kWaitMs));
    EXPECT_EQ(window.lblBuildResult->text(), QStringLiteral("Build Complete"))
        << window.lblBuildDetails->text().toStdString();
    // The same arguments as in the refused runs now succeed, which shows that the refusals came
    // from the folder being in use and not from the inputs.
    Probe afterwards(program, signing("maker-case.exe"), program.path() + QStringLiteral("Probe.msi"));
    ASSERT_TRUE(afterwards.finish());
    EXPECT_EQ(afterwards.exitCode(), 0) << afterwards.lines().join(u'\n').toStdString();
}
