// The main window itself: its components under their stored names, its size and place
// on different desktops, a missing theme resource, the help file's name, the keyboard
// and what screen readers are told.
#include "WindowTestSupport.h"

#include "builder.h"
#include "vexaLocaleInit.h"
#include "vexaCommonPaths.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QTimer>

using namespace windowtest;

namespace {

// Builds a real TForm1 in the test process and checks it through its public widgets, clicks and
// key presses. Tests that need a fresh window call makeForm(), which constructs it and then drops
// the message boxes recorded meanwhile, so dialogs.messages holds just what the test itself
// caused. The inherited SetUp() fixes the desktop, trust folder and program path before that,
// since the constructor depends on them, and TearDown() destroys the form before undoing them.
// Locale, resources and help viewers are shared by the whole process, so the tests that change
// them put them back. The last test uses no fixture and runs a separate drawing program.
class MainWindow : public WindowTest
{
};

} // namespace

TEST_F(MainWindow, EveryComponentCarriesItsStoredName)
{
    makeForm();
    EXPECT_EQ(form->objectName(), QStringLiteral("Form1"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tunewright Business - Dispersa"));
    const char *names[] = {
        "ipnlHeader", "btnStep1", "btnStep2", "btnStep3", "btnStep4", "lblHeader", "lblInfo", "ipthmHeader",
        "ipnlFooter", "btnBack", "btnNext", "btnExit", "btnHelp", "ipthmFooter", "WizardNotebook", "pnlStep1",
        "pnlStep2", "pnlStep3", "pnlStep4", "edtQVZInstaller", "btnBrowseQVZInstaller", "cbIncludeBrandFile",
        "pnlBrandFile", "edtQVZBrandFile", "btnBrowseQVZBrandFile", "sbStep2", "cbOverrideInstallDir",
        "pnlInstallDir", "edtQVZInstallDir", "btnBrowseInstallDir", "cbOverrideStartFolder", "pnlStartFolder",
        "edtQVZStartFolder", "cbRestart", "cbGadget", "cbDesktopIcon", "ddlConnectionType", "cbOverrideTLDefaults",
        "pnlTLSettings", "lbTendloopTasks", "btnTLSelectAll", "btnTLSelectNone", "lblTLAdvanced",
        "pnlBuildPayloadProgress", "pbCurrent", "lblBuildProgress", "pnlBuildPayloadComplete", "lblBuildResult",
        "lblBuildDetails", "lblStartOver", "odQVZInstaller", "odQVZBrandFile", "sdPayload", "tmCylon"};
    // findChild() searches the whole tree below the form, so a name counts at whatever depth it
    // sits, but an object without the form as ancestor is not found. The lookup is for QObject
    // because not every name belongs to a widget. EXPECT keeps the loop going, so one run lists
    // every missing name.
    for (const char *name : names)
        EXPECT_NE(form->findChild<QObject *>(QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(form->WizardNotebook->PageCount(), 4);
    EXPECT_EQ(form->tmCylon->interval(), 15);
    EXPECT_FALSE(form->tmCylon->isActive());
    // The header and the footer buttons work through these links to the notebook, so finding the
    // objects by name is not enough.
    EXPECT_EQ(form->ipnlHeader->AssociatedNotebook(), form->WizardNotebook);
    EXPECT_EQ(form->WizardNotebook->btnNext(), form->btnNext);
    EXPECT_EQ(form->WizardNotebook->btnBack(), form->btnBack);
}

TEST_F(MainWindow, OpensOnPageZeroWithItsTextsTabsAndPictures)
{
    makeForm();
    EXPECT_EQ(page(), 0);
    EXPECT_EQ(form->lblHeader->text(), QStringLiteral("Dispersa: Select Installation File"));
    EXPECT_TRUE(form->lblInfo->text().startsWith(QStringLiteral("This program creates an .MSI distribution file")));
    EXPECT_EQ(form->PageHelpContext(), 1);
    EXPECT_EQ(form->CurActionType(), atWizard);
    EXPECT_TRUE(form->btnStep1->isEnabled());
    EXPECT_TRUE(form->btnStep1->Down());
    for (TIPButton *tab : {form->btnStep2, form->btnStep3, form->btnStep4})
        EXPECT_FALSE(tab->isEnabled());
    // The form is never shown here, so isVisible() would be false for every child. isVisibleTo()
    // tells whether the child would appear if the form did.
    EXPECT_FALSE(form->btnBack->isVisibleTo(form.get()));
    EXPECT_TRUE(form->btnNext->isVisibleTo(form.get()));
    EXPECT_EQ(form->btnNext->Caption(), QStringLiteral("&Next"));
    EXPECT_EQ(form->btnExit->Caption(), QStringLiteral("E&xit"));
    EXPECT_EQ(form->btnHelp->Caption(), QStringLiteral("&Help"));
    for (TIPButton *b : {form->btnStep1, form->btnBack, form->btnNext, form->btnExit, form->btnHelp})
        EXPECT_FALSE(b->Glyph().Empty()) << b->objectName().toStdString();
    EXPECT_TRUE(form->ipnlHeader->CornerPictures()->BottomLeftPicture()->HasGraphic());
    EXPECT_TRUE(form->pbCurrent->PicContainerEmpty()->HasGraphic());
    EXPECT_FALSE(form->pnlBrandFile->isVisibleTo(form.get()));
    EXPECT_FALSE(form->pnlInstallDir->isVisibleTo(form.get()));
    EXPECT_FALSE(form->pnlTLSettings->isVisibleTo(form.get()));
    EXPECT_EQ(form->edtQVZStartFolder->text(), QStringLiteral("Tunewright Business"));
    EXPECT_EQ(form->ddlConnectionType->currentText(), QStringLiteral("Broadband"));
    EXPECT_TRUE(form->cbGadget->isChecked());
    EXPECT_TRUE(form->cbDesktopIcon->isChecked());
    // Without a settings file the restart is on, as the file's default says.
    EXPECT_TRUE(form->cbRestart->isChecked());
    // ASSERT, because item(11) is dereferenced next and a shorter list would return null there.
    // With 13 rows the valid indexes run from 0 to 12.
    ASSERT_EQ(form->lbTendloopTasks->count(), 13);
    EXPECT_EQ(form->lbTendloopTasks->item(11)->text(),
              QStringLiteral("Automatically download and install updated Optiflux Definitions"));
    // The three folders follow from the executable name that SetUp() gave to Application, and each
    // ends in a slash.
    EXPECT_EQ(form->BinDir(), program.path() + QStringLiteral("bin/"));
    EXPECT_EQ(form->WixDir(), program.path() + QStringLiteral("wix/"));
    EXPECT_EQ(form->MSIDir(), program.path() + QStringLiteral("msi/"));
    // ProgramFolder creates bin and wix but not msi, so an msi folder found here could only come
    // from creating the window.
    EXPECT_FALSE(QFileInfo::exists(form->MSIDir())) << "no folder is made at start";
}

TEST_F(MainWindow, TheStartUpMakesTheWizardTheMainWindowWithTheApplicationsTitle)
{
    // createMainWindow() hands over a plain pointer, so the test owns the window and destroys it
    // at the end of the scope.
    const std::unique_ptr<QWidget> window(builder::createMainWindow());
    EXPECT_NE(qobject_cast<TForm1 *>(window.get()), nullptr);
    EXPECT_EQ(window->objectName(), QStringLiteral("Form1"));
    EXPECT_EQ(Application->Title(), QStringLiteral("QVZ - Dispersa"));
    // The expected name goes through FixupHelpFileName() too, so the check holds in whatever
    // interface language the tests run. The literal names per language are checked in
    // HelpFileNameFollowsTheUserInterfaceLanguage.
    EXPECT_EQ(Application->HelpFile(), CultureInfo->FixupHelpFileName(ExeDir + QStringLiteral("TunewrightBusiness_MSIBuilder.chm")));
}

TEST_F(MainWindow, AHiddenStepTabGivesItsPlaceToTheTabsAfterIt)
{
    makeForm();
    const int before = form->btnStep4->x();
    form->btnStep3->hide();
    // No event loop runs between hide() and this check, so the header must lay out its tabs within
    // the call itself. The hidden tab keeps its own x, which is the place the next tab takes over.
    EXPECT_EQ(form->btnStep4->x(), form->btnStep3->x());
    // Guards the check above, which would also pass if both tabs had shared one place from the
    // start.
    EXPECT_LT(form->btnStep4->x(), before);
    form->btnStep3->show();
    EXPECT_EQ(form->btnStep4->x(), before);
}

// The size depends on the screen's width: above 800 it is 800x600 even if the work area is lower,
// otherwise it is the work area's size. The place is centred using the work area's width and
// height: 1920x1040 gives (1920-800)/2 = 560 and (1040-600)/2 = 220. A negative result becomes 0,
// as with a height of 560, where (560-600)/2 = -20.
TEST_F(MainWindow, SizeAndPlaceFollowTheScreenAndItsWorkArea)
{
    struct Case
    {
        const char *name;
        QRect screen;
        QRect available;
        QSize size;
        QPoint created;
        QPoint shown;
    };
    const Case cases[] = {
        {"wide screen", QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), QSize(800, 600), QPoint(560, 220), QPoint(560, 220)},
        {"exactly 800 wide", QRect(0, 0, 800, 600), QRect(0, 0, 800, 570), QSize(800, 570), QPoint(0, 0), QPoint(0, 0)},
        {"wide, work area too low", QRect(0, 0, 1024, 600), QRect(0, 0, 1024, 560), QSize(800, 600), QPoint(112, 0), QPoint(112, 0)},
        {"wide, taskbar on top", QRect(0, 0, 1920, 1080), QRect(0, 40, 1920, 1040), QSize(800, 600), QPoint(560, 220), QPoint(560, 220)},
        {"narrow, taskbar on the left", QRect(0, 0, 800, 600), QRect(60, 0, 740, 600), QSize(740, 600), QPoint(60, 0), QPoint(0, 0)},
    };
    for (const Case &c : cases) {
        // The layout has to be in place before makeForm(), because size and first position are
        // already checked before the window is shown.
        winapi::setDesktopLayout(winapi::desktopLayoutFrom(c.screen, c.available));
        makeForm();
        EXPECT_EQ(form->minimumSize(), c.size) << c.name;
        EXPECT_EQ(form->size(), c.size) << c.name;
        EXPECT_EQ(form->pos(), c.created) << c.name;
        // Showing may move the window, so the position is checked again. Among these cases only
        // the last one differs: x goes from 60 to 0.
        form->show();
        EXPECT_EQ(form->pos(), c.shown) << c.name;
        form->hide();
        // Without this, makeForm() would construct the next window while the old one still
        // existed, and the old one would see the new desktop layout.
        form.reset();
    }
}

TEST_F(MainWindow, AMissingThemeResourceShowsTheLoadersBoxAndTheWindowIsStillCreated)
{
    // The program's resources may be registered more than once; take every copy away.
    int removed = 0;
    // Each pass unregisters one copy, and the file stays visible while another is left. The limit
    // of 8 ends the loop if the file comes from somewhere the cleanup does not reach; the ASSERT
    // below then reports it.
    while (QFile::exists(QStringLiteral(":/app/RCDATA/WIZARD_FOOTER_THEME")) && removed < 8) {
        Q_CLEANUP_RESOURCE(program_resources);
        ++removed;
    }
    ASSERT_FALSE(QFile::exists(QStringLiteral(":/app/RCDATA/WIZARD_FOOTER_THEME")));
    // Not makeForm(), which clears the recorded messages and with them the boxes this test looks
    // for.
    form = std::make_unique<TForm1>();
    // The findings go into locals first, so the window can be destroyed and the resources
    // registered again before they are judged.
    const QStringList shown = [&] {
        QStringList out;
        for (const classlib::MessageRequest &m : dialogs.messages)
            out << m.text;
        return out;
    }();
    const bool created = form != nullptr && form->WizardNotebook->PageIndex() == 0;
    form.reset();
    // One registration for each one taken away, so later tests find the resources as they were.
    for (int i = 0; i < removed; ++i)
        Q_INIT_RESOURCE(program_resources);
    EXPECT_TRUE(created);
    EXPECT_TRUE(shown.contains(QStringLiteral("Theme resource not found: WIZARD_FOOTER_THEME")));
    // The cleanup removes the whole resource set, so the header theme is missing as well. Seeing
    // both boxes shows that loading goes on after the first failure.
    EXPECT_TRUE(shown.contains(QStringLiteral("Theme resource not found: WIZARD_HEADER_THEME")));
}

TEST_F(MainWindow, HelpFileNameFollowsTheUserInterfaceLanguage)
{
    // Locale and help file name are global to the process. They are copied here and set back at
    // the end, or later tests would run in French.
    const TvexaLocaleID oldId = CurrentLocaleID;
    const QString oldCode = CurrentLocaleCode;
    const QString oldHelp = Application->HelpFile();
    ASSERT_TRUE(common::setCurrentLocale(liNone, LocaleCode(liNone)));
    // A static method, so no window is needed. It reads the current locale, which is why it is
    // called again after each change: liNone gives the plain name, French puts "_fr" before the
    // extension.
    TForm1::SetHelpFileName();
    EXPECT_EQ(Application->HelpFile(), ExeDir + QStringLiteral("TunewrightBusiness_MSIBuilder.chm"));
    ASSERT_TRUE(common::setCurrentLocale(liFrench, LocaleCode(liFrench)));
    TForm1::SetHelpFileName();
    EXPECT_EQ(Application->HelpFile(), ExeDir + QStringLiteral("TunewrightBusiness_MSIBuilder_fr.chm"));
    common::setCurrentLocale(oldId, oldCode);
    Application->SetHelpFile(oldHelp);
}

TEST_F(MainWindow, ButtonsAndEditsTellScreenReadersWhatTheyAre)
{
    makeForm();
    struct Case { QWidget *widget; QAccessible::Role role; const char *name; };
    const Case cases[] = {
        {form->btnNext, QAccessible::Button, "Next"},
        {form->btnBack, QAccessible::Button, "Back"},
        {form->btnExit, QAccessible::Button, "Exit"},
        {form->btnHelp, QAccessible::Button, "Help"},
        {form->btnStep2, QAccessible::Button, "Configure Setup"},
        {form->edtQVZInstaller, QAccessible::EditableText, "Tunewright Business installation file"},
        {form->edtQVZBrandFile, QAccessible::EditableText, "Tunewright Business branding file"},
        {form->edtQVZInstallDir, QAccessible::EditableText, "Tunewright Business installation folder"},
        {form->edtQVZStartFolder, QAccessible::EditableText, "Tunewright Business Start menu folder"},
    };
    for (const Case &c : cases) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(c.widget);
        ASSERT_NE(a, nullptr) << c.name;
        EXPECT_EQ(a->role(), c.role) << c.name;
        // The name is the caption without its accelerator mark: "&Next" is announced as "Next". An
        // edit has no caption, so its name must be given to it separately.
        EXPECT_EQ(a->text(QAccessible::Name), QLatin1String(c.name)) << c.name;
    }
    // The drop-down list is labelled by its caption.
    QAccessibleInterface *combo = QAccessible::queryAccessibleInterface(form->ddlConnectionType);
    bool labelled = false;
    // Each relation pairs an accessible interface with its kind. One that leads to
    // lblConnectionType is enough, whatever others there are.
    for (const auto &relation : combo->relations(QAccessible::Label))
        labelled = labelled || relation.first->object() == form->lblConnectionType;
    EXPECT_TRUE(labelled);

    // The press action clicks, from the event loop: Next on an empty page 0 asks for the
    // setup program.
    QAccessibleInterface *next = QAccessible::queryAccessibleInterface(form->btnNext);
    ASSERT_NE(next->actionInterface(), nullptr);
    next->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The click comes later from the event loop, so the box is not there yet when doAction()
    // returns. The exact count afterwards shows that one press made one click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.messages.isEmpty(); }, 30000));
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("You must specify a Tunewright Business Installer file"));
}

TEST_F(MainWindow, FooterButtonsAnswerTheirAccelerators)
{
    makeForm();
    form->show();
    QApplication::setActiveWindow(form.get());
    // Accelerators are only matched in the active window, so the key presses below would do
    // nothing without this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));

    QTest::keyClick(form.get(), Qt::Key_N, Qt::AltModifier);
    // The installer field is still empty, so Next answers with a message and stays on page 0.
    // Exactly one message proves that the key reached the button.
    ASSERT_EQ(dialogs.messages.size(), 1) << "Alt+N tried the next page";
    form->edtQVZInstaller->setText(signing("sha256.exe"));
    QTest::keyClick(form.get(), Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(page(), 1);
    QTest::keyClick(form.get(), Qt::Key_B, Qt::AltModifier);
    EXPECT_EQ(page(), 0);

    auto viewer = std::make_shared<RecordingViewer>();
    std::shared_ptr<IHelpManager> manager;
    // Registering fills in manager and gives the viewer its id through NotifyID(). Release() needs
    // both, and takes the viewer out again before later tests ask for help.
    RegisterViewer(viewer, manager);
    QTest::keyClick(form.get(), Qt::Key_H, Qt::AltModifier);
    manager->Release(viewer->id);
    EXPECT_EQ(viewer->contexts, QList<int>{1}) << "Alt+H asked for page 0's help";

    // Comes last because it closes the window the other keys need.
    QTest::keyClick(form.get(), Qt::Key_X, Qt::AltModifier);
    EXPECT_FALSE(form->isVisible()) << "Alt+X closed the window";
}

TEST_F(MainWindow, TabRunsThroughEachPageTopToBottom)
{
    struct Case { int page; QStringList order; };
    const Case cases[] = {
        {0, {"edtQVZInstaller", "btnBrowseQVZInstaller", "cbIncludeBrandFile", "edtQVZBrandFile", "btnBrowseQVZBrandFile"}},
        {1, {"cbOverrideInstallDir", "edtQVZInstallDir", "btnBrowseInstallDir", "cbOverrideStartFolder",
             "edtQVZStartFolder", "ddlConnectionType", "cbRestart", "cbGadget", "cbDesktopIcon"}},
        {2, {"cbOverrideTLDefaults", "lbTendloopTasks", "btnTLSelectAll", "btnTLSelectNone", "lblTLAdvanced"}},
    };
    makeForm();
    // Tab skips hidden and disabled widgets, so the boxes are ticked to bring the fields that
    // depend on them into the order.
    form->cbIncludeBrandFile->setChecked(true);
    form->cbOverrideInstallDir->setChecked(true);
    form->cbOverrideStartFolder->setChecked(true);
    form->cbOverrideTLDefaults->setChecked(true);
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    for (const Case &c : cases) {
        form->WizardNotebook->setPageIndex(c.page);
        QWidget *first = form->findChild<QWidget *>(c.order.first());
        first->setFocus(Qt::TabFocusReason);
        // An empty name stands for lost focus, so it shows up as a mismatch in the comparison.
        QStringList seen{QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString()};
        // The first name is focused directly, so a page with five names takes four Tab presses.
        // Each key goes to the widget that has the focus at that moment.
        for (qsizetype i = 1; i < c.order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
        }
        EXPECT_EQ(seen, c.order) << "page " << c.page;
    }
}

TEST(WindowRenderProbe, DrawsEveryPageAndBothResults)
{
    QTemporaryDir out;
    QProcess probe;
    probe.start(QStringLiteral(WINDOW_RENDER_PATH), {out.path()});
    // Also false when the program could not be started, so the test stops before looking for
    // pictures.
    ASSERT_TRUE(probe.waitForFinished(60000));
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    const char *files[] = {"page0.png", "page0-branding.png", "page1.png", "page1-overrides.png", "page2.png",
                           "page2-tasks.png", "page3-progress.png", "result-success.png", "result-failure.png"};
    // Dialogs and the help window have sizes of their own.
    const char *windows[] = {"tendloop-options.png", "help-context1.png"};
    const QStringList printed = QString::fromLocal8Bit(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // The program prints one line per picture: 9 pages and results plus 2 windows make 11. Empty
    // parts are skipped, so the final line break does not count as a twelfth.
    EXPECT_EQ(printed.size(), int(std::size(files) + std::size(windows)));
    for (const char *file : files) {
        const QImage image(out.path() + u'/' + QLatin1String(file));
        EXPECT_FALSE(image.isNull()) << file;
        EXPECT_GE(image.width(), 800) << file;
    }
    for (const char *file : windows) {
        const QImage image(out.path() + u'/' + QLatin1String(file));
        EXPECT_FALSE(image.isNull()) << file;
        EXPECT_GE(image.width(), 200) << file;
        EXPECT_GE(image.height(), 150) << file;
        // A drawn window, not one plain colour.
        bool drawn = false;
        // Compares every fourth pixel in both directions with the top left one and stops at the
        // first difference. An image that failed to load has height 0, so drawn stays false and
        // the check fails.
        for (int y = 0; y < image.height() && !drawn; y += 4)
            for (int x = 0; x < image.width() && !drawn; x += 4)
                drawn = image.pixel(x, y) != image.pixel(0, 0);
        EXPECT_TRUE(drawn) << file;
    }
}
