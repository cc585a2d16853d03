// What a screen reader sees of the main window, asked in-process through QAccessible:
// the step tabs as push buttons that can be pressed, the two links that keyboard users
// reach with Tab and open with Enter or Space, and the build's progress bar. A press
// answers at once and clicks from the event loop, so it never waits for a dialog.
#include "WindowTestSupport.h"

#include "AccessibleEventRecorder.h"
#include "QueuedCalls.h"

#include <QAccessible>
#include <QApplication>
#include <QProcess>
#include <QTimer>

#include <functional>

using namespace windowtest;

namespace {

class Accessibility : public WindowTest
{
protected:
    QAccessibleInterface *accessible(QObject *object) const
    {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(object);
        EXPECT_NE(a, nullptr) << object->objectName().toStdString();
        return a;
    }

    void press(QObject *object) const
    {
        accessible(object)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }

    // Every step tab: a push button named by its caption, enabled or disabled as the
    // tab is, that offers Press exactly while it is enabled.
    void expectStepTabsAsTheyAre(const char *when) const
    {
        const std::pair<TIPButton *, const char *> tabs[] = {
            {form->btnStep1, "Select Installation File"},
            {form->btnStep2, "Configure Setup"},
            {form->btnStep3, "Configure Tendloop"},
            {form->btnStep4, "Finish"},
        };
        for (const auto &[tab, caption] : tabs) {
            QAccessibleInterface *a = accessible(tab);
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->role(), QAccessible::Button) << when << ": " << caption;
            EXPECT_EQ(a->text(QAccessible::Name), QLatin1String(caption)) << when;
            EXPECT_EQ(bool(a->state().disabled), !tab->isEnabled()) << when << ": " << caption;
            ASSERT_NE(a->actionInterface(), nullptr) << when << ": " << caption;
            const QStringList offered = tab->isEnabled() ? QStringList{QAccessibleActionInterface::pressAction()}
                                                         : QStringList{};
            EXPECT_EQ(a->actionInterface()->actionNames(), offered) << when << ": " << caption;
        }
    }

    // Page 2 reached, then Back twice: the first three tabs can be clicked.
    void backOnPageZeroWithTabsUpToPageTwo()
    {
        toPage2();
        back();
        back();
        ASSERT_EQ(page(), 0);
    }

    // The class of the modal window that ACTION opened (closed at once), or empty.
    static QString modalOpenedBy(const std::function<void()> &action)
    {
        QString opened;
        QTimer::singleShot(0, [&] {
            if (QWidget *dialog = QApplication::activeModalWidget()) {
                opened = QLatin1String(dialog->metaObject()->className());
                dialog->close();
            }
        });
        action();
        return opened;
    }

    void showActive()
    {
        form->show();
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
};

} // namespace

// Run alone in a process of its own, so the window is the first thing there that a
// screen reader asks about.
TEST_F(Accessibility, DISABLED_StepTabsInAFreshProgram)
{
    makeForm();
    expectStepTabsAsTheyAre("first start");
    backOnPageZeroWithTabsUpToPageTwo();
    expectStepTabsAsTheyAre("back on page 0");
}

TEST_F(Accessibility, StepTabsArePushButtonsNamedByTheirCaptionsFromTheFirstQueryOn)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=Accessibility.DISABLED_StepTabsInAFreshProgram"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();

    makeForm();
    expectStepTabsAsTheyAre("first start");
    backOnPageZeroWithTabsUpToPageTwo();
    expectStepTabsAsTheyAre("back on page 0");
}

TEST_F(Accessibility, PressingAStepTabDoesWhatAClickDoes)
{
    struct Case { const char *name; QString installDir; int page; QStringList messages; };
    const Case cases[] = {
        {"every page accepted", QStringLiteral("D:\\Apps"), 2, {}},
        {"page 1 refuses", QStringLiteral("C:\\"), 1, {QStringLiteral("\"C:\\\"\ris not a valid installation directory")}},
    };
    winapi::WindowsMachine machine = winapi::WindowsMachine::standardInstallation();
    machine.setDrive(u'D', {DRIVE_FIXED, true, 500'000'000'000});
    winapi::setWindowsMachine(machine);
    for (const Case &c : cases) {
        makeForm();
        toPage2();
        back();
        form->cbOverrideInstallDir->setChecked(true);
        form->edtQVZInstallDir->setText(c.installDir);
        back();
        ASSERT_EQ(page(), 0) << c.name;
        dialogs.messages.clear();
        press(form->btnStep3);
        EXPECT_EQ(page(), 0) << c.name << ": the press answers before its click runs";
        EXPECT_TRUE(dialogs.messages.isEmpty()) << c.name << ": the press answers before its click runs";
        EXPECT_TRUE(QTest::qWaitFor([&] { return page() == c.page; }, 30000)) << c.name;
        EXPECT_EQ(messages(), c.messages) << c.name;
    }

    // A disabled tab cannot be pressed.
    makeForm();
    ASSERT_FALSE(form->btnStep2->isEnabled());
    press(form->btnStep2);
    ASSERT_TRUE(testsupport::runQueuedCalls());
    EXPECT_EQ(page(), 0);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(Accessibility, TheTwoLinksArePressableLinks)
{
    program.failingTool("candle.exe");
    makeForm();
    struct Case { QWidget *label; const char *name; };
    const Case cases[] = {
        {form->lblTLAdvanced, "Click here to edit advanced Tendloop settings"},
        {form->lblStartOver, "Start Over"},
    };
    for (const Case &c : cases) {
        QAccessibleInterface *a = accessible(c.label);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::Link) << c.name;
        EXPECT_EQ(a->text(QAccessible::Name), QLatin1String(c.name));
        EXPECT_TRUE(a->state().focusable) << c.name;
        ASSERT_NE(a->actionInterface(), nullptr) << c.name;
        EXPECT_TRUE(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction())) << c.name;
    }

    toPage3();
    finishBuild();
    ASSERT_TRUE(form->lblStartOver->isVisibleTo(form.get()));
    press(form->lblStartOver);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page() == 0; }, 30000));
    EXPECT_EQ(form->edtQVZInstaller->text(), signing("sha256.exe")) << "Start Over keeps the inputs";
}

TEST_F(Accessibility, TheAdvancedLinkIsOneTabStopAndOpensOnEnterAndSpace)
{
    makeForm();
    form->cbOverrideTLDefaults->setChecked(true);
    showActive();
    form->WizardNotebook->setPageIndex(2);
    form->btnTLSelectNone->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form->lblTLAdvanced);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), form->lblTLAdvanced) << "one Tab leaves the link";

    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        form->lblTLAdvanced->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(modalOpenedBy([&] { QTest::keyClick(form->lblTLAdvanced, key); }),
                  QStringLiteral("TfrmTendloopAdvancedOptions"))
            << "key " << key;
    }
    // Other keys leave it closed.
    form->lblTLAdvanced->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(modalOpenedBy([&] { QTest::keyClick(form->lblTLAdvanced, Qt::Key_A); }).isEmpty());
}

TEST_F(Accessibility, StartOverFollowsTheResultsDetailsInTheTabOrderAndOpensOnEnterAndSpace)
{
    program.failingTool("candle.exe");
    makeForm();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        toPage3();
        finishBuild();
        // The lock during the build takes the window's system menu away and back,
        // which re-creates the window.
        showActive();
        form->lblBuildDetails->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), form->lblStartOver) << "key " << key;
        QTest::keyClick(form->lblStartOver, key);
        EXPECT_EQ(page(), 0) << "key " << key;
    }
}

TEST_F(Accessibility, TheBuildProgressBarIsBusyWhileTheBuildRunsAndGivesItsValueOtherwise)
{
    GatedTool compiler(program, "candle.exe", GatedTool::Then::Fail);
    makeForm();
    QAccessibleInterface *bar = accessible(form->pbCurrent);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->role(), QAccessible::ProgressBar);
    EXPECT_EQ(bar->text(QAccessible::Name), QStringLiteral("Build progress"));
    ASSERT_NE(bar->valueInterface(), nullptr);
    const auto values = [&] {
        QAccessibleValueInterface *v = accessible(form->pbCurrent)->valueInterface();
        return QList<int>{v->minimumValue().toInt(), v->maximumValue().toInt(), v->currentValue().toInt()};
    };
    EXPECT_FALSE(bar->state().busy);
    EXPECT_EQ(values(), (QList<int>{0, 100, 0}));

    testsupport::AccessibleEventRecorder recorder;
    toPage3();
    ASSERT_TRUE(compiler.waitUntilStarted());
    EXPECT_TRUE(accessible(form->pbCurrent)->state().busy);
    EXPECT_EQ(values(), (QList<int>{0, 0, 0}));
    // Ticks by hand alone: the running timer, which each tick's handling of pending
    // events would also let fire, rests meanwhile.
    form->tmCylon->stop();
    const int before = form->pbCurrent->Position();
    for (int tick = 0; tick < 120; ++tick)
        form->tmCylonTimer();
    form->tmCylon->start();
    EXPECT_NE(form->pbCurrent->Position(), before) << "the block slid";
    EXPECT_TRUE(recorder.of(form->pbCurrent, QAccessible::ValueChanged).isEmpty()) << "the sliding block is no value";

    compiler.open();
    finishBuild();
    EXPECT_EQ(form->lblBuildResult->text(), QStringLiteral("Build Failed"));
    EXPECT_FALSE(accessible(form->pbCurrent)->state().busy);
    EXPECT_EQ(values(), (QList<int>{0, 100, 0}));
    const auto busyChanges = recorder.of(form->pbCurrent, QAccessible::StateChanged);
    ASSERT_EQ(busyChanges.size(), 2) << "into and out of the busy state";
    EXPECT_TRUE(busyChanges[0].changed.busy);
    EXPECT_TRUE(busyChanges[1].changed.busy);
}

namespace {

// Closes every modal window as soon as it shows and notes its class, so a press that
// waits for the dialog it opened lets go instead of hanging the test.
class ModalCloser
{
public:
    ModalCloser()
    {
        FTimer.setInterval(10);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            if (QWidget *dialog = QApplication::activeModalWidget()) {
                opened << QLatin1String(dialog->metaObject()->className());
                dialog->close();
            }
        });
        FTimer.start();
    }

    QStringList opened;

private:
    QTimer FTimer;
};

class AccessiblePresses : public Accessibility
{
protected:
    // Presses CONTROL as a screen reader does: the press answers before its click runs,
    // and the click, which OPENED tells of, follows from the event loop.
    void expectPressAnswersBeforeItsClick(QWidget *control, const std::function<bool()> &opened) const
    {
        press(control);
        EXPECT_FALSE(opened()) << "the press answered only after its click had run";
        EXPECT_TRUE(QTest::qWaitFor(opened, 30000)) << "the click never followed the press";
    }
};

} // namespace

TEST_F(AccessiblePresses, TheAdvancedLinkAnswersBeforeTheOptionsDialogOpens)
{
    makeForm();
    toPage2();
    form->cbOverrideTLDefaults->setChecked(true);
    ModalCloser closer;
    expectPressAnswersBeforeItsClick(form->lblTLAdvanced, [&] { return !closer.opened.isEmpty(); });
    EXPECT_EQ(closer.opened, QStringList{QStringLiteral("TfrmTendloopAdvancedOptions")});
}

TEST_F(AccessiblePresses, NextOnTheTendloopPageAnswersBeforeTheSaveDialogOpens)
{
    makeForm();
    toPage2();
    expectPressAnswersBeforeItsClick(form->btnNext, [&] { return !dialogs.fileDialogs.isEmpty(); });
    ASSERT_EQ(dialogs.fileDialogs.size(), 1);
    EXPECT_EQ(dialogs.fileDialogs.first().kind, classlib::FileDialogRequest::Kind::Save);
    EXPECT_EQ(page(), 2) << "the save dialog was cancelled";
}

TEST_F(AccessiblePresses, APressQueuedJustBeforeABuildLocksTheWindowDoesNotClick)
{
    program.failingTool("candle.exe");
    makeForm();
    toPage2();
    press(form->btnBack);
    dialogs.fileAnswers.enqueue({true, program.path() + QStringLiteral("msi/QVZDist.msi")});
    next();
    ASSERT_EQ(page(), 3) << messages().join(u'|').toStdString();
    ASSERT_FALSE(form->btnBack->isEnabled()) << "the build locks the window";
    ASSERT_TRUE(testsupport::runQueuedCalls());
    EXPECT_EQ(page(), 3);
    finishBuild();
    EXPECT_EQ(page(), 3);
}
