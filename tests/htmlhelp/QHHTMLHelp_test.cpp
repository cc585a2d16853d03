// The program's HTML Help viewer in the class library's help system: start-up with
// and without the control, the requests it turns into help windows, the help file it
// picks, and finalisation.
#include "QHHTMLHelp.h"

#include "QVZ_PLXTendloopAdvOptsDlg.h"
#include "builder.h"

#include "Forms.h"
#include "HelpFileFixture.h"
#include "RecordingDialogService.h"
#include "vexaCommonPaths.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <QListWidget>
#include <QPointer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <dlfcn.h>

namespace {

// Tests the help viewer from the application's help calls down to the windows they open. The
// fixture gives each test a temporary program folder, points ExeDir and the application's help
// file at test data, and undoes both afterwards. Most tests copy the control into that folder, run
// InitializeHtmlHelp, ask for help through Application or the help system, and read the resulting
// window. The control must be in place before initialisation, since that is when it is loaded or
// the warning is given. Finalisation has to close the windows and release the viewer before the
// library goes.
const QString kWarning = QStringLiteral(
    "Unable to view HTML help (*.chm). Update windows help system. Get new \"HHCTRL.OCX\" library.");

// Finds the control's windows by object name, since requests made through the help system return a
// bool and no window.
QList<QWidget *> helpWindows()
{
    QList<QWidget *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("HtmlHelpWindow"))
            found.append(w);
    return found;
}

QString shownTitle()
{
    // Any count but one gives a text such as "<0 help windows>", so a failed comparison tells how
    // many there were and no missing window is dereferenced.
    const QList<QWidget *> windows = helpWindows();
    if (windows.size() != 1)
        return QStringLiteral("<%1 help windows>").arg(windows.size());
    return windows.first()->findChild<QTextBrowser *>()->documentTitle();
}

bool libraryIsLoaded(const QString &path)
{
    // RTLD_NOLOAD returns a handle only for a library that is already in the process. That handle
    // adds a reference, which has to be given back, or this check would itself keep the library
    // loaded.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// The program's folder of a test: ExeDir points there while the test runs, and the
// application's help file is the staged one.
class HtmlHelpViewer : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fFolder.isValid());
        // ExeDir and the application's help file are shared by the whole process, so they are
        // saved here and put back in TearDown.
        fSavedExeDir = ExeDir;
        fSavedHelpFile = Application->HelpFile();
        // The folder is passed with its trailing slash, as in the test with colons in the path.
        common::setExeDir(fFolder.path() + u'/');
        Application->SetHelpFile(helptest::stagedHelpFile());
    }

    void TearDown() override
    {
        // The viewer and its control go first, then the help system. Tests that have finalised
        // already pass through here again, so both calls have to bear being repeated.
        FinalizeHtmlHelp();
        FinalizeHelpSystem();
        // The tester is a global pointer; clearing it keeps it from reaching into the next test.
        WinHelpTester.reset();
        common::setExeDir(fSavedExeDir);
        Application->SetHelpFile(fSavedHelpFile);
        EXPECT_TRUE(helpWindows().isEmpty());
    }

    QString controlInFolder() const { return fFolder.filePath(QStringLiteral("HHCTRL.OCX")); }

    // A gtest ASSERT returns from the function it stands in, so helpers that use one must return
    // void.
    void installControl() { ASSERT_TRUE(QFile::copy(helptest::stagedControl(), controlInFolder())); }

    // The usual start for a test: the control is copied in first, then loaded, and the absence of
    // messages shows that no warning was given.
    void startWithControl()
    {
        installControl();
        InitializeHtmlHelp();
        ASSERT_TRUE(builder::htmlHelpLoaded());
        ASSERT_TRUE(fDialogs.messages.isEmpty());
    }

    testsupport::RecordingDialogService fDialogs;
    QTemporaryDir fFolder;
    QString fSavedExeDir;
    QString fSavedHelpFile;
};

// A viewer that would serve every request, registered after the HTML Help viewer.
class RivalViewer : public ICustomHelpViewer
{
public:
    QString GetViewerName() override { return QStringLiteral("Rival"); }
    // Claims a match for any keyword, so that the choice between viewers really falls to the
    // selector.
    int UnderstandsKeyword(const QString &) override { return 1; }
    QStringList GetHelpStrings(const QString &k) override { return {QStringLiteral("Rival: ") + k}; }
    bool CanShowTableOfContents() override { return true; }
    // Help that reaches this viewer is counted and not shown; a count of 0 proves it was passed
    // over.
    void ShowTableOfContents() override { ++requests; }
    void ShowHelp(const QString &) override { ++requests; }
    void NotifyID(int) override {}
    void SoftShutDown() override {}
    void ShutDown() override {}
    int requests = 0;
};

// A help manager with a help file of its own.
class FileManager : public IHelpManager
{
public:
    explicit FileManager(QString file) : fFile(std::move(file)) {}
    THelpWindowHandle GetHandle() override { return 0; }
    // Lets a test set the manager's file apart from the application's, including an empty one.
    QString GetHelpFile() override { return fFile; }
    void Release(int) override {}

private:
    QString fFile;
};

} // namespace

TEST_F(HtmlHelpViewer, EachHelpContextOpensItsTopic)
{
    startWithControl();
    for (const auto &c : helptest::kContexts) {
        SCOPED_TRACE(c.context);
        EXPECT_TRUE(Application->HelpContext(int(c.context)));
        EXPECT_EQ(shownTitle(), QString::fromUtf8(c.title));
    }
    EXPECT_TRUE(fDialogs.messages.isEmpty());
}

TEST_F(HtmlHelpViewer, WithTheHelpFileMissingHelpShowsNothingAndSaysNothing)
{
    startWithControl();
    // The name is the usual one, but the temporary folder holds only the control, so the file does
    // not exist.
    Application->SetHelpFile(fFolder.filePath(QStringLiteral("TunewrightBusiness_MSIBuilder.chm")));
    Application->HelpContext(1);
    Application->HelpKeyword(QStringLiteral("Tendloop"));
    Application->HelpShowTableOfContents();
    GetHelpSystem()->ShowTopicHelp(QStringLiteral("t1.htm"), QString());
    EXPECT_TRUE(helpWindows().isEmpty());
    EXPECT_TRUE(fDialogs.messages.isEmpty());
}

TEST_F(HtmlHelpViewer, WithoutAUsableControlTheWarningComesOnceAndHelpDoesNothing)
{
    const struct {
        const char *what;
        QString library;     // copied in as HHCTRL.OCX; empty: none
    } cases[] = {
        {"no HHCTRL.OCX", QString()},
        {"a library without HtmlHelpW", QStringLiteral(CHM_LIBRARY_PATH)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // QFile::copy does not overwrite, so what an earlier case left behind has to go first.
        QFile::remove(controlInFolder());
        if (!c.library.isEmpty()) {
            ASSERT_TRUE(QFile::copy(c.library, controlInFolder()));
        }
        fDialogs.messages.clear();

        InitializeHtmlHelp();
        ASSERT_EQ(fDialogs.messages.size(), 1);
        const classlib::MessageRequest &warning = fDialogs.messages.first();
        EXPECT_EQ(warning.text, kWarning);
        EXPECT_EQ(warning.caption, QStringLiteral("Warning!"));
        EXPECT_EQ(warning.type, mtWarning);
        EXPECT_EQ(warning.buttons, msgButtons({mbOK}));
        EXPECT_FALSE(builder::htmlHelpLoaded());
        EXPECT_EQ(builder::htmlHelpViewer(), nullptr);
        // The second case does load a library before HtmlHelpW turns out to be missing from it, so
        // a reference kept by mistake would show here.
        EXPECT_FALSE(libraryIsLoaded(controlInFolder()));   // released again

        EXPECT_FALSE(Application->HelpContext(1));
        Application->HelpKeyword(QStringLiteral("Tendloop"));
        EXPECT_TRUE(helpWindows().isEmpty());
        // Still the one message from initialisation: the help requests in between add no second
        // warning.
        EXPECT_EQ(fDialogs.messages.size(), 1);
        // Ends this case completely, so that the next InitializeHtmlHelp starts from nothing and
        // has to warn again.
        FinalizeHtmlHelp();
        FinalizeHelpSystem();
    }
}

TEST_F(HtmlHelpViewer, AKeywordListsOneLineAndOpensTheIndex)
{
    startWithControl();
    const auto viewer = builder::htmlHelpViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->UnderstandsKeyword(QStringLiteral("quiet")), 1);
    // The viewer's name stands in front of the keyword, which is how the lines of several viewers
    // can be told apart in one list.
    EXPECT_EQ(viewer->GetHelpStrings(QStringLiteral("quiet time")), QStringList{QStringLiteral("HtmlHelp: quiet time")});

    EXPECT_TRUE(Application->HelpKeyword(QStringLiteral("quiet")));
    ASSERT_EQ(helpWindows().size(), 1);
    QWidget *window = helpWindows().first();
    EXPECT_EQ(window->findChild<QTabWidget *>()->currentIndex(), 1);
    QListWidgetItem *entry = window->findChild<QListWidget *>(QStringLiteral("HtmlHelpIndex"))->currentItem();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("quiet time"));
}

TEST_F(HtmlHelpViewer, ATopicRequestOpensThatTopicOfTheHelpFile)
{
    startWithControl();
    // The second argument, the help file, is left empty, so the application's file is the one
    // searched.
    EXPECT_TRUE(GetHelpSystem()->ShowTopicHelp(QStringLiteral("t4.htm"), QString()));
    EXPECT_EQ(shownTitle(), QStringLiteral("Step 4: Build Results"));
}

TEST_F(HtmlHelpViewer, TheTableOfContentsOpens)
{
    startWithControl();
    EXPECT_TRUE(Application->HelpShowTableOfContents());
    ASSERT_EQ(helpWindows().size(), 1);
    EXPECT_EQ(helpWindows().first()->findChild<QTabWidget *>()->currentIndex(), 0);
    EXPECT_EQ(shownTitle(), QStringLiteral("Step 1: Select Installation File"));
}

TEST_F(HtmlHelpViewer, TheSelectorPicksThisViewerAmongSeveral)
{
    startWithControl();
    const auto rival = std::make_shared<RivalViewer>();
    std::shared_ptr<IHelpManager> manager;
    // The rival joins after the HTML Help viewer, and from here on both claim keywords and a table
    // of contents.
    RegisterViewer(rival, manager);

    EXPECT_TRUE(Application->HelpKeyword(QStringLiteral("Start menu")));
    EXPECT_TRUE(Application->HelpShowTableOfContents());
    EXPECT_EQ(rival->requests, 0);
    EXPECT_EQ(helpWindows().size(), 1);

    // Viewer IDs are one higher than the positions the selector returns, so ID 1 stands for
    // position 0.
    const int place = builder::htmlHelpViewer()->FViewerID - 1;
    TQHHelpSelector selector;
    // The HTML Help line is at index 1 in this list and at index 0 in the next, yet both calls
    // must give the same place: the answer follows the viewer's ID and not the position of the
    // text.
    EXPECT_EQ(selector.SelectKeyword({QStringLiteral("WinHelp: x"), QStringLiteral("HtmlHelp: x")}), place);
    EXPECT_EQ(selector.TableOfContents({QStringLiteral("HtmlHelp"), QStringLiteral("Rival")}), place);
}

TEST_F(HtmlHelpViewer, TheTesterLetsTheWinHelpViewerClaimNothing)
{
    startWithControl();
    ASSERT_NE(WinHelpTester, nullptr);
    const QString file = helptest::stagedHelpFile();
    // Each question is about a file and topic that do exist, so the refusals come from the tester
    // and not from missing help.
    EXPECT_FALSE(WinHelpTester->CanShowALink(QStringLiteral("x"), file));
    EXPECT_FALSE(WinHelpTester->CanShowTopic(QStringLiteral("t1.htm"), file));
    EXPECT_FALSE(WinHelpTester->CanShowContext(1, file));
    EXPECT_TRUE(WinHelpTester->GetHelpStrings(QStringLiteral("x")).isEmpty());
    EXPECT_TRUE(WinHelpTester->GetHelpPath().isEmpty());
    EXPECT_TRUE(WinHelpTester->GetDefaultHelpFile().isEmpty());
    EXPECT_FALSE(builder::htmlHelpViewer()->CallWinHelp(0, file, 1, 0));
}

TEST_F(HtmlHelpViewer, TheHelpFileFallsBackFromTheNameToTheManagerToTheApplication)
{
    const QString existing = helptest::stagedHelpFile();
    const QString other = fFolder.filePath(QStringLiteral("other.chm"));
    ASSERT_TRUE(QFile::copy(existing, other));
    const QString missing = fFolder.filePath(QStringLiteral("missing.chm"));
    // A source that names a file settles the matter, even when the file is missing: the result is
    // then empty and later sources aren't tried. Only an empty name passes the question on. With
    // no manager the application's file isn't used either.
    const struct {
        const char *what;
        QString name;
        bool withManager;
        QString managerFile;
        QString applicationFile;
        QString expected;
    } cases[] = {
        {"the given name", other, true, existing, existing, other},
        {"a given name that does not exist", missing, true, existing, existing, QString()},
        {"no manager: the name only", QString(), false, QString(), existing, QString()},
        {"the manager's file", QString(), true, other, existing, other},
        {"the manager's file that does not exist", QString(), true, missing, existing, QString()},
        {"the application's file", QString(), true, QString(), other, other},
        {"no file anywhere", QString(), true, QString(), QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // HelpFile is asked on a viewer of the test's own, so these cases need neither the control
        // nor initialisation.
        TQHHelpViewer viewer;
        if (c.withManager)
            viewer.FHelpManager = std::make_shared<FileManager>(c.managerFile);
        Application->SetHelpFile(c.applicationFile);
        EXPECT_EQ(viewer.HelpFile(c.name), c.expected);
    }
}

TEST_F(HtmlHelpViewer, ContextRequestsShowTheGivenFileBeforeTheApplications)
{
    startWithControl();
    const QString other = fFolder.filePath(QStringLiteral("other.chm"));
    ASSERT_TRUE(QFile::copy(helptest::stagedHelpFile(), other));
    // With the application's own file missing, a window can only come from the file given in the
    // request.
    Application->SetHelpFile(fFolder.filePath(QStringLiteral("missing.chm")));
    EXPECT_TRUE(GetHelpSystem()->ShowContextHelp(2, other));
    ASSERT_EQ(helpWindows().size(), 1);
    EXPECT_EQ(shownTitle(), QStringLiteral("Step 2: Configure Setup"));
}

TEST_F(HtmlHelpViewer, FinalisationClosesTheWindowsReleasesTheViewerThenUnloadsTheControl)
{
    startWithControl();
    // A weak pointer watches the viewer without keeping it alive; a shared one would make the
    // later check for its release fail.
    std::weak_ptr<TQHHelpViewer> viewer = builder::htmlHelpViewer();
    Application->HelpContext(3);
    ASSERT_EQ(helpWindows().size(), 1);
    QPointer<QWidget> window = helpWindows().first();
    // Shows that the library check can see the control, so the negative result after finalisation
    // means something.
    ASSERT_TRUE(libraryIsLoaded(controlInFolder()));

    FinalizeHtmlHelp();
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(helpWindows().isEmpty());
    EXPECT_TRUE(viewer.expired());     // neither the module nor the help manager holds it
    EXPECT_FALSE(builder::htmlHelpLoaded());
    EXPECT_FALSE(libraryIsLoaded(controlInFolder()));

    // Help after the end reaches no viewer of ours and shows nothing.
    Application->HelpContext(1);
    EXPECT_TRUE(helpWindows().isEmpty());
}

// The help manager's own shut-down: the help windows close, the viewer forgets the
// manager, and the WinHelp viewer no longer consults the tester.
TEST_F(HtmlHelpViewer, ShutDownClosesTheWindowsForgetsTheManagerAndRemovesTheTester)
{
    startWithControl();
    // The shared pointer held here keeps the viewer alive through ShutDown, so its fields can be
    // read afterwards.
    const auto viewer = builder::htmlHelpViewer();
    ASSERT_NE(viewer, nullptr);
    ASSERT_NE(viewer->FHelpManager, nullptr);
    ASSERT_NE(WinHelpTester, nullptr);
    ASSERT_TRUE(Application->HelpContext(1));
    ASSERT_EQ(helpWindows().size(), 1);

    viewer->ShutDown();
    EXPECT_TRUE(helpWindows().isEmpty());
    EXPECT_EQ(viewer->FHelpManager, nullptr);
    EXPECT_EQ(WinHelpTester, nullptr);
}

// A program folder whose path holds "::" (even "::/"): the control and the help file
// beside the program serve every kind of request.
TEST_F(HtmlHelpViewer, HelpOpensFromAProgramFolderWhosePathHoldsColons)
{
    // The second name, with the slash added below, puts "::/" inside the path itself, the very
    // mark that separates a file from a topic.
    for (const char *name : {"Dispersa::Help", "Dispersa::"}) {
        SCOPED_TRACE(name);
        const QString folder = fFolder.filePath(QString::fromLatin1(name)) + u'/';
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(helptest::stagedControl(), folder + QStringLiteral("HHCTRL.OCX")));
        const QString helpFile = folder + QStringLiteral("TunewrightBusiness_MSIBuilder.chm");
        ASSERT_TRUE(QFile::copy(helptest::stagedHelpFile(), helpFile));
        common::setExeDir(folder);
        Application->SetHelpFile(helpFile);
        InitializeHtmlHelp();
        ASSERT_TRUE(builder::htmlHelpLoaded());

        EXPECT_TRUE(Application->HelpContext(2));
        EXPECT_EQ(shownTitle(), QStringLiteral("Step 2: Configure Setup"));
        EXPECT_TRUE(GetHelpSystem()->ShowTopicHelp(QStringLiteral("t4.htm"), QString()));
        EXPECT_EQ(shownTitle(), QStringLiteral("Step 4: Build Results"));
        // The viewer has to go on serving after a soft shut-down: the contents and keyword
        // requests that follow must still open help.
        builder::htmlHelpViewer()->SoftShutDown();
        EXPECT_TRUE(Application->HelpShowTableOfContents());
        EXPECT_EQ(shownTitle(), QStringLiteral("Step 1: Select Installation File"));
        builder::htmlHelpViewer()->SoftShutDown();
        EXPECT_TRUE(Application->HelpKeyword(QStringLiteral("quiet")));
        // A keyword selects an index entry but doesn't open its topic, so the page is still the
        // first one.
        EXPECT_EQ(shownTitle(), QStringLiteral("Step 1: Select Installation File"));
        EXPECT_TRUE(fDialogs.messages.isEmpty());

        // Each folder has its own copy of the control, so the first must be let go before the
        // second is loaded.
        FinalizeHtmlHelp();
        FinalizeHelpSystem();
        EXPECT_TRUE(helpWindows().isEmpty());
    }
}

TEST_F(HtmlHelpViewer, TheOptionsDialogsHelpOpensContextFive)
{
    startWithControl();
    ASSERT_TRUE(QDir(fFolder.path()).mkdir(QStringLiteral("bin")));
    Application->SetExeName(fFolder.filePath(QStringLiteral("dispersa")));
    {
        // The dialog lives in a block of its own, so it is destroyed before the executable name is
        // cleared.
        TfrmTendloopAdvancedOptions dialog(nullptr);
        dialog.show();
        auto *help = dialog.findChild<QPushButton *>(QStringLiteral("btnHelp"));
        ASSERT_NE(help, nullptr);
        // click() runs the connected handler before it returns, so the title can be read at once.
        help->click();
        EXPECT_EQ(shownTitle(), QStringLiteral("Tendloop Advanced Options"));
        EXPECT_TRUE(fDialogs.messages.isEmpty());
    }
    Application->SetExeName(QString());
}

// The program's end as main() runs it: the main window closes while a help window is
// open, the message loop ends, and finalisation takes the help window with it.
TEST_F(HtmlHelpViewer, ClosingTheProgramClosesAnOpenHelpWindow)
{
    startWithControl();
    // Held by pointer so that the main window can be destroyed before finalisation runs.
    auto main = std::make_unique<QWidget>();
    main->show();
    ASSERT_TRUE(Application->HelpContext(1));
    ASSERT_EQ(helpWindows().size(), 1);
    QPointer<QWidget> help = helpWindows().first();

    // Fires once the message loop runs; the main window is also the timer's context, so the call
    // is dropped if the window is gone.
    QTimer::singleShot(0, main.get(), [&main] { main->close(); });
    // Should the help window hold the message loop, this ends it and the test fails.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    guard.start(20000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    main.reset();
    // The help window must have outlived the message loop, or its disappearance below would not be
    // the work of finalisation.
    ASSERT_FALSE(help.isNull());

    // This is the whole finalisation, not just the viewer's part; TearDown then runs the two help
    // finalisers once more.
    builder::runFinalization();
    EXPECT_TRUE(help.isNull());
    EXPECT_TRUE(helpWindows().isEmpty());
    EXPECT_FALSE(libraryIsLoaded(controlInFolder()));
}
