// The wizard's pages through the real window: every message of the checks with its
// text and icon, the page kept, the folder rules over a test machine model, and what
// the way to the build page asks.
#include "WindowTestSupport.h"

#include "QVZ_PLXMainStrings.h"

#include <QApplication>
#include <QTimer>

using namespace windowtest;

namespace {

// One row for page 0: what is entered, and the message box it must bring up.
struct Step1Case
{
    const char *name;
    QString installer;
    bool includeBrand;
    QString brand;
    QString message;          // empty: accepted
    // The rows of page 0 leave this at its default, as their refusals are all shown as errors.
    TMsgDlgType type = mtError;
};

// Adds nothing to WindowTest, from which the form, the recorded dialogs and the program folder
// come; it gives the suite its name.
class WizardPages : public WindowTest
{
};

} // namespace

TEST_F(WizardPages, PageZeroShowsTheFirstFailingConditionAndKeepsThePage)
{
    // The path is joined without a separator, so program.path() has to end in one. The test
    // creates no folder "gone".
    const QString missing = program.path() + QStringLiteral("gone/setup.exe");
    const QString notAccepted = QStringLiteral("You must specify a valid Tunewright Business installer file.");
    // The checks stop at the first failure: the missing setup row asks for branding and names no
    // branding file, yet the setup's message is the one expected. That row is typed with leading
    // blanks, which the message no longer shows. Both branding rows use sha256.exe, an installer
    // that passes, since otherwise the branding check would not be reached.
    const Step1Case cases[] = {
        {"nothing typed", QString(), false, {}, QStringLiteral("You must specify a Tunewright Business Installer file")},
        {"blanks only", QStringLiteral("   "), false, {}, QStringLiteral("You must specify a Tunewright Business Installer file")},
        {"missing setup", QStringLiteral("  ") + missing, true, {},
         QStringLiteral("Tunewright Business Installer file\r\"%1\"\rwas not found").arg(missing)},
        {"unsigned", pe("tunewright-x86.exe"), false, {}, notAccepted},
        {"empty description", pe("empty-description.exe"), false, {}, notAccepted},
        {"tampered", signing("altered-code.exe"), false, {}, notAccepted},
        {"other signer", signing("other-company.exe"), false, {}, notAccepted},
        {"untrusted root", signing("untrusted-root.exe"), false, {}, notAccepted},
        {"no version resource", pe("no-version.exe"), false, {}, QStringLiteral("File contains no version information.")},
        {"no branding file", signing("sha256.exe"), true, QStringLiteral("  "),
         QStringLiteral("You must specify a Tunewright Branding File")},
        {"branding file missing", signing("sha256.exe"), true, missing,
         QStringLiteral("Tunewright Business Branding File\r\"%1\"\rwas not found").arg(missing)},
        {"lower-case product name", signing("maker-case.exe"), false, {}, {}},
    };
    for (const Step1Case &c : cases) {
        // A new window for each row, so page and stored name start afresh. The count of one
        // message below relies on makeForm leaving no earlier message recorded, as nothing else
        // here clears them.
        makeForm();
        form->edtQVZInstaller->setText(c.installer);
        form->cbIncludeBrandFile->setChecked(c.includeBrand);
        form->edtQVZBrandFile->setText(c.brand);
        next();
        if (c.message.isEmpty()) {
            EXPECT_EQ(page(), 1) << c.name;
            EXPECT_TRUE(dialogs.messages.isEmpty()) << c.name << messages().join(u'|').toStdString();
            EXPECT_EQ(form->QVZInstallerFName(), c.installer) << c.name;
            continue;
        }
        EXPECT_EQ(page(), 0) << c.name;
        // Fatal, because the lines below read the first entry.
        ASSERT_EQ(dialogs.messages.size(), 1) << c.name << messages().join(u'|').toStdString();
        EXPECT_EQ(dialogs.messages[0].text, c.message) << c.name;
        EXPECT_EQ(dialogs.messages[0].type, c.type) << c.name;
        EXPECT_EQ(dialogs.messages[0].buttons, msgButtons({mbOK})) << c.name;
        // The edit's text becomes the installer name when the page is accepted, so after a refusal
        // the name is still empty.
        EXPECT_TRUE(form->QVZInstallerFName().isEmpty()) << c.name;
    }
}

TEST_F(WizardPages, LeavingPageZeroForwardsDisablesTheLaterStepTabsEvenWhenRefused)
{
    makeForm();
    toPage2();
    // Pages count from 0 and tabs from 1: btnStep3 belongs to page 2, which has just been reached.
    EXPECT_TRUE(form->btnStep2->isEnabled());
    EXPECT_TRUE(form->btnStep3->isEnabled());
    form->btnStep1->Click();
    ASSERT_EQ(page(), 0);
    // An empty edit makes page 0 refuse, so the tabs are judged after a failed attempt to leave.
    form->edtQVZInstaller->clear();
    next();
    EXPECT_EQ(page(), 0);
    EXPECT_TRUE(form->btnStep1->isEnabled());
    // The later tabs go off before the check has its say. Otherwise a tab could still lead past
    // page 0 after its inputs had changed.
    for (TIPButton *tab : {form->btnStep2, form->btnStep3, form->btnStep4})
        EXPECT_FALSE(tab->isEnabled()) << tab->objectName().toStdString();
    // Back from page 1 to page 0 runs no check.
    form->edtQVZInstaller->setText(signing("sha256.exe"));
    next();
    ASSERT_EQ(page(), 1);
    // With the edit empty, page 0's check would give a message, so silence after back() shows that
    // it did not run.
    form->edtQVZInstaller->clear();
    dialogs.messages.clear();
    back();
    EXPECT_EQ(page(), 0);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(WizardPages, InstallationFolderIsJudgedAgainstTheWindowsMachineModel)
{
    // Drive C: and its folders come from the standard installation. D: is added as a fixed drive,
    // N: as a network drive and E: as a removable one, while Q: is not added here.
    winapi::WindowsMachine machine = winapi::WindowsMachine::standardInstallation();
    machine.setDrive(u'D', {DRIVE_FIXED, true, 500'000'000'000});
    machine.setDrive(u'N', {DRIVE_REMOTE, true, 1'000'000'000});
    machine.setDrive(u'E', {DRIVE_REMOVABLE, false, 0});
    // Put in place before the window is made, so that the folder rules ask this model and not the
    // computer running the test.
    winapi::setWindowsMachine(machine);

    // A null refusedAs means that the folder is accepted. Otherwise it is the folder as the
    // message quotes it.
    struct Case { const char *typed; const char *refusedAs; };
    const Case cases[] = {
        {"C:\\", "C:\\"},
        {"D:\\Apps", nullptr},
        {"d:\\apps\\", nullptr},
        {"N:\\Apps", "N:\\APPS\\"},
        {"E:\\Apps", "E:\\APPS\\"},
        {"Q:\\Apps", "Q:\\APPS\\"},
        {"C:\\Program Files", "C:\\PROGRAM FILES\\"},
        {"C:\\Windows\\", "C:\\WINDOWS\\"},
        {"C:\\Program Files\\Tunewright", nullptr},
    };
    makeForm();
    toPage1();
    // The folder is judged when this box is checked; with it off, an empty folder edit does not
    // stop page 1.
    form->cbOverrideInstallDir->setChecked(true);
    // isVisibleTo asks whether the panel would show along with the form, so the answer does not
    // depend on the form being on the screen.
    EXPECT_TRUE(form->pnlInstallDir->isVisibleTo(form.get()));
    for (const Case &c : cases) {
        // One window serves all rows, so the messages of the row before have to go.
        dialogs.messages.clear();
        form->edtQVZInstallDir->setText(QString::fromLatin1(c.typed));
        next();
        if (!c.refusedAs) {
            EXPECT_EQ(page(), 2) << c.typed;
            EXPECT_TRUE(dialogs.messages.isEmpty()) << c.typed;
            // An accepted folder has moved on to page 2; the next row needs page 1 again.
            back();
            continue;
        }
        EXPECT_EQ(page(), 1) << c.typed;
        ASSERT_EQ(dialogs.messages.size(), 1) << c.typed;
        EXPECT_EQ(dialogs.messages[0].text,
                  QStringLiteral("\"%1\"\ris not a valid installation directory").arg(QLatin1String(c.refusedAs)))
            << c.typed;
        EXPECT_EQ(dialogs.messages[0].type, mtError) << c.typed;
    }
}

namespace {

// Page 1's inputs that its check refuses, and the message it gives.
struct RefusedPageOne
{
    const char *name;
    // Decides whether dir counts. The rows with false leave dir empty and are refused for another
    // reason. overrideStart does the same for start.
    bool overrideDir;
    QString dir;
    bool overrideStart;
    QString start;
    // The index in the list of connection types; -1 leaves nothing selected.
    int connection;
    QString message;
    TMsgDlgType type = mtError;
};

// One row for each of three checks, with the other inputs acceptable, so the message names the one
// that refused. The tests that jump by tab use these rows.
const RefusedPageOne kRefusedPageOne[] = {
    {"Windows drive's root", true, QStringLiteral("C:\\"), false, {}, 0,
     QStringLiteral("\"C:\\\"\ris not a valid installation directory")},
    {"Start menu outside code page 1252", false, {}, true, QStringLiteral("Tunewright \u2603"), 0,
     QStringLiteral("Tunewright Business Start Menu Folder cannot contain the following characters:\r\u2603")},
    {"no connection type", false, {}, false, {}, -1, QStringLiteral("You must specify an Internet Connection Type")},
};

// Sets all five inputs, also the unchecked and empty ones, so nothing of an earlier row stays
// behind.
void fillPageOne(TForm1 &form, const RefusedPageOne &inputs)
{
    form.cbOverrideInstallDir->setChecked(inputs.overrideDir);
    form.edtQVZInstallDir->setText(inputs.dir);
    form.cbOverrideStartFolder->setChecked(inputs.overrideStart);
    form.edtQVZStartFolder->setText(inputs.start);
    form.ddlConnectionType->setCurrentIndex(inputs.connection);
}

} // namespace

TEST_F(WizardPages, PageOneMessagesInOrderOfTheirChecks)
{
    // Two messages share this opening. For characters forbidden in file names it goes on with the
    // whole list and shows a warning; for characters outside code page 1252 it goes on with those
    // found and shows an error.
    const QString startChars = QStringLiteral("Tunewright Business Start Menu Folder cannot contain the following characters:\r");
    const QString dirChars = QStringLiteral("Tunewright Business Installation Directory cannot contain the following characters:\r");
    const RefusedPageOne cases[] = {
        {"no folder", true, QStringLiteral("  "), true, QStringLiteral("a:b"), 0,
         QStringLiteral("You must specify a Tunewright Business Installation Directory"), mtError},
        {"folder refused before start menu", true, QStringLiteral("C:\\"), true, QStringLiteral("a:b"), -1,
         QStringLiteral("\"C:\\\"\ris not a valid installation directory"), mtError},
        {"folder outside code page 1252", true, QStringLiteral("C:\\Programme\\Tunewright \u0141\u00f3d\u017a \u2603"), false, {}, 0,
         dirChars + QStringLiteral("\u0141 \u017a \u2603"), mtError},
        {"no start menu folder", false, {}, true, QString(), 0,
         QStringLiteral("You must specify a Tunewright Business Start Menu Folder"), mtError},
        {"colon in start menu folder", false, {}, true, QStringLiteral("Tools: Tunewright"), 0,
         startChars + QStringLiteral(" \\ / : * ? < > \" |"), mtWarning},
        {"start menu outside code page 1252", false, {}, true, QStringLiteral("Tunewright \U0001F600 Caf\u00e9"), 0,
         startChars + QStringLiteral("\U0001F600"), mtError},
        {"no connection type", false, {}, false, {}, -1,
         QStringLiteral("You must specify an Internet Connection Type"), mtError},
    };
    makeForm();
    toPage1();
    for (const RefusedPageOne &c : cases) {
        dialogs.messages.clear();
        // The page is kept after each refusal, so the same window can take the next row without
        // going back.
        fillPageOne(*form, c);
        next();
        EXPECT_EQ(page(), 1) << c.name;
        ASSERT_EQ(dialogs.messages.size(), 1) << c.name;
        EXPECT_EQ(dialogs.messages[0].text, c.message) << c.name;
        EXPECT_EQ(dialogs.messages[0].type, c.type) << c.name;
    }
}

TEST_F(WizardPages, BackFromPageTwoAndNextAgainChecksPageOneAgain)
{
    makeForm();
    toPage2();
    back();
    ASSERT_EQ(page(), 1);
    // The inputs change after page 1 has been accepted once. That earlier acceptance must not
    // carry the new text through.
    form->cbOverrideStartFolder->setChecked(true);
    form->edtQVZStartFolder->setText(QStringLiteral("a:b"));
    dialogs.messages.clear();
    next();
    EXPECT_EQ(page(), 1);
    ASSERT_EQ(dialogs.messages.size(), 1);
    // The warning icon tells this refusal, for the colon, from the page's other messages, which
    // are errors.
    EXPECT_EQ(dialogs.messages[0].type, mtWarning);
}

TEST_F(WizardPages, TheSaveDialogNamesThePackageAndCancellingKeepsPageTwo)
{
    makeForm();
    toPage2();
    next(); // the queue has no answer: cancelled
    EXPECT_EQ(page(), 2);
    ASSERT_EQ(dialogs.fileDialogs.size(), 1);
    // A reference into the recorded list, so no further dialog may be opened while it is in use.
    const classlib::FileDialogRequest &save = dialogs.fileDialogs[0];
    EXPECT_EQ(save.kind, classlib::FileDialogRequest::Kind::Save);
    EXPECT_EQ(save.title, QStringLiteral("Enter file name for distribution file"));
    EXPECT_EQ(save.filter, QStringLiteral("MSI Package (*.msi)|*.msi|Any file (*.*)|*.*"));
    EXPECT_EQ(save.defaultExt, QStringLiteral(".msi"));
    EXPECT_EQ(save.fileName, QStringLiteral("QVZDist.msi"));
    EXPECT_EQ(save.initialDir, program.path() + QStringLiteral("msi/"));
    EXPECT_TRUE(save.overwritePrompt) << "an existing package is not overwritten without asking";
    // The default folder exists by the time the dialog has been shown, and cancelling leaves it
    // there.
    EXPECT_TRUE(QFileInfo(program.path() + QStringLiteral("msi")).isDir());
    // Without an answer the name stays the bare default, with no folder in front.
    EXPECT_EQ(form->MSIFName(), QStringLiteral("QVZDist.msi"));
    EXPECT_EQ(form->Builder(), nullptr);
}

TEST_F(WizardPages, APackageOutsideTheDefaultFolderRemovesTheEmptyDefaultFolder)
{
    // The WiX compiler is made to fail, so the build started by reaching page 3 ends without a
    // package.
    program.failingTool("candle.exe");
    QTemporaryDir elsewhere;
    makeForm();
    toPage3(elsewhere.path() + QStringLiteral("/Deploy.msi"));
    // Looked at before the build is waited for: the empty folder goes on the way to the build
    // page, not when the build ends.
    EXPECT_FALSE(QFileInfo::exists(program.path() + QStringLiteral("msi")));
    EXPECT_EQ(form->MSIFName(), elsewhere.path() + QStringLiteral("/Deploy.msi"));
    // The temporary folder is deleted on leaving the test, while the form lives on in the fixture,
    // so the build must be over by then.
    finishBuild();
    EXPECT_EQ(form->lblBuildResult->text(), QStringLiteral("Build Failed"));
}

TEST_F(WizardPages, FolderBrowserOffersTheModelAndAnswersAWindowsPath)
{
    makeForm();
    toPage1();
    form->cbOverrideInstallDir->setChecked(true);
    // An answer says whether the dialog is accepted and with which path. Answers are used up in
    // turn, which is why the second click below counts as cancelled.
    dialogs.fileAnswers.enqueue({true, QStringLiteral("D:\\Apps\\Tunewright")});
    form->btnBrowseInstallDir->click();
    ASSERT_EQ(dialogs.fileDialogs.size(), 1);
    EXPECT_EQ(dialogs.fileDialogs[0].kind, classlib::FileDialogRequest::Kind::WindowsFolder);
    EXPECT_EQ(dialogs.fileDialogs[0].title, QStringLiteral("Select Tunewright Business Installation Directory"));
    EXPECT_TRUE(dialogs.fileDialogs[0].fileName.isEmpty());
    // The path keeps its drive letter and backslashes, whatever system the test runs on.
    EXPECT_EQ(form->edtQVZInstallDir->text(), QStringLiteral("D:\\Apps\\Tunewright"));
    // A cancelled browser leaves the edit alone.
    form->btnBrowseInstallDir->click();
    EXPECT_EQ(form->edtQVZInstallDir->text(), QStringLiteral("D:\\Apps\\Tunewright"));
}

TEST_F(WizardPages, OpenDialogsFillTheirEditsAndTaskButtonsCheckEveryTask)
{
    makeForm();
    dialogs.fileAnswers.enqueue({true, QStringLiteral("/media/setup/TunewrightSetup.exe")});
    form->btnBrowseQVZInstaller->click();
    EXPECT_EQ(form->edtQVZInstaller->text(), QStringLiteral("/media/setup/TunewrightSetup.exe"));
    ASSERT_EQ(dialogs.fileDialogs.size(), 1);
    EXPECT_EQ(dialogs.fileDialogs[0].filter, QStringLiteral("Executable (*.exe)|*.exe"));
    form->cbIncludeBrandFile->setChecked(true);
    EXPECT_TRUE(form->pnlBrandFile->isVisibleTo(form.get()));
    form->btnBrowseQVZBrandFile->click(); // cancelled
    EXPECT_TRUE(form->edtQVZBrandFile->text().isEmpty());
    EXPECT_EQ(dialogs.fileDialogs[1].filter, QStringLiteral("Branding File (*.brnd)|*.brnd"));

    // Fatal, because item() returns null for a row outside the list and the loops below use the
    // result at once.
    ASSERT_EQ(form->lbTendloopTasks->count(), 13);
    form->btnTLSelectAll->click();
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(form->lbTendloopTasks->item(i)->checkState(), Qt::Checked);
    form->btnTLSelectNone->click();
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(form->lbTendloopTasks->item(i)->checkState(), Qt::Unchecked);
}

TEST_F(WizardPages, TheAdvancedLinkOpensTheTendloopOptionsOverTheWindow)
{
    makeForm();
    QString opened;
    QWidget *owner = nullptr;
    // Queued before the click, since the click does not return while the modal dialog is open; the
    // timer fires inside the dialog's own event loop.
    QTimer::singleShot(0, form.get(), [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        // Without a dialog both variables keep their first values, so the checks below fail
        // instead of a null pointer being used.
        if (!dialog)
            return;
        // Copied while the dialog exists, as it may be gone when the click returns.
        opened = QLatin1String(dialog->metaObject()->className());
        owner = dialog->parentWidget();
        // Ends the modal loop; without it the test would hang in the click.
        dialog->close();
    });
    form->lblTLAdvancedClick();
    EXPECT_EQ(opened, QStringLiteral("TfrmTendloopAdvancedOptions"));
    EXPECT_EQ(owner, form.get());
}


TEST_F(WizardPages, AStepTabJumpToPageTwoStopsOnPageOneWhenItRefuses)
{
    for (const RefusedPageOne &c : kRefusedPageOne) {
        makeForm();
        // Page 2 has to be reached once, or its tab would not be enabled for the jump.
        toPage2();
        back();
        ASSERT_EQ(page(), 1) << c.name;
        // Page 1's inputs are spoilt after it was accepted, so the jump from page 0 has to check
        // the page again to notice.
        fillPageOne(*form, c);
        back(); // no check runs on the way back
        ASSERT_EQ(page(), 0) << c.name;
        ASSERT_TRUE(dialogs.messages.isEmpty()) << c.name;
        ASSERT_TRUE(form->btnStep3->isEnabled()) << c.name;

        // A real mouse event, so the tab's own handling is part of what is tested.
        QTest::mouseClick(form->btnStep3, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(page(), 1) << c.name;
        // Exactly one message: page 0 passes in silence and page 1 refuses.
        EXPECT_EQ(messages(), QStringList{c.message}) << c.name;
        // Header, help context and pressed tab must all belong to page 1, where the jump stopped,
        // and not to the page that was clicked.
        EXPECT_EQ(form->lblHeader->text(), QStringLiteral("Dispersa: Configure Setup")) << c.name;
        EXPECT_EQ(form->PageHelpContext(), 2) << c.name;
        EXPECT_TRUE(form->btnStep2->Down()) << c.name;
        EXPECT_FALSE(form->btnStep3->Down()) << c.name;
        EXPECT_FALSE(form->btnStep3->isEnabled()) << c.name << ": page 2 is reached through page 1 again";
        // Page 0 was accepted on the way, as Next accepts it.
        EXPECT_EQ(form->QVZInstallerFName(), signing("sha256.exe")) << c.name;
    }
}

TEST_F(WizardPages, AStepTabJumpToTheBuildPageAsksNothingAndBuildsNothingWhenPageOneRefuses)
{
    program.failingTool("candle.exe");
    for (const RefusedPageOne &c : kRefusedPageOne) {
        makeForm();
        // A first build is needed to enable the fourth tab. It is waited for before the way back,
        // from page 3 over page 2 to page 1.
        toPage3();
        finishBuild();
        back();
        back();
        ASSERT_EQ(page(), 1) << c.name;
        fillPageOne(*form, c);
        back();
        ASSERT_EQ(page(), 0) << c.name;
        ASSERT_TRUE(form->btnStep4->isEnabled()) << c.name;
        // The first build may have left this file. With it gone, finding it after the jump would
        // mean that a new build had begun.
        QFile::remove(program.bin(QStringLiteral("SetupConfig.ini")));
        dialogs.messages.clear();
        dialogs.fileDialogs.clear();
        // An accepting answer lies ready, so a save dialog opened by mistake would let the build
        // start and the checks below would show it.
        dialogs.fileAnswers.enqueue({true, program.path() + QStringLiteral("msi/QVZDist.msi")});

        QTest::mouseClick(form->btnStep4, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(page(), 1) << c.name;
        EXPECT_EQ(messages(), QStringList{c.message}) << c.name;
        EXPECT_TRUE(dialogs.fileDialogs.isEmpty()) << c.name << ": no package is asked for";
        // The first build's object must be gone as well, not just no new one made.
        EXPECT_EQ(form->Builder(), nullptr) << c.name;
        EXPECT_FALSE(QFileInfo::exists(program.bin(QStringLiteral("SetupConfig.ini")))) << c.name;
        // The answer is left over when the jump stops as expected; it must not serve a save dialog
        // of the next row.
        dialogs.fileAnswers.clear();
    }
}

TEST_F(WizardPages, AStepTabJumpOverAcceptedPagesAsksForThePackageOnceAndBuilds)
{
    program.failingTool("candle.exe");
    makeForm();
    toPage3();
    finishBuild();
    ASSERT_TRUE(form->btnStep4->isEnabled());
    // Starting over returns to page 0 but leaves the fourth tab enabled, as the click on it below
    // needs.
    form->lblStartOverClick();
    ASSERT_EQ(page(), 0);
    dialogs.messages.clear();
    dialogs.fileDialogs.clear();
    dialogs.fileAnswers.enqueue({true, program.path() + QStringLiteral("msi/QVZDist.msi")});

    // The jump runs the checks of the pages between in turn and asks for the package on leaving
    // page 2, so a single answer is enough.
    QTest::mouseClick(form->btnStep4, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(page(), 3);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << messages().join(u'|').toStdString();
    EXPECT_EQ(dialogs.fileDialogs.size(), 1);
    EXPECT_EQ(form->QVZInstallerFName(), signing("sha256.exe"));
    // The second build has to end as well; its result shows that the jump really started one.
    finishBuild();
    EXPECT_EQ(form->lblBuildResult->text(), QStringLiteral("Build Failed"));
}

TEST_F(WizardPages, NextChecksOnlyThePageItLeaves)
{
    makeForm();
    fillPageOne(*form, kRefusedPageOne[0]);
    form->edtQVZInstaller->setText(signing("sha256.exe"));
    next();
    EXPECT_EQ(page(), 1);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << "page 1's inputs are not checked on the way to page 1";
    next();
    EXPECT_EQ(page(), 1);
    EXPECT_EQ(messages(), QStringList{kRefusedPageOne[0].message});
    // With both overrides off and the first connection type chosen, page 1 has nothing left to
    // refuse.
    fillPageOne(*form, {"accepted", false, {}, false, {}, 0, {}});
    dialogs.messages.clear();
    next();
    EXPECT_EQ(page(), 2);
    EXPECT_TRUE(dialogs.messages.isEmpty());
    // The save dialog belongs to leaving page 2, so reaching that page must not open it.
    EXPECT_TRUE(dialogs.fileDialogs.isEmpty());
}
