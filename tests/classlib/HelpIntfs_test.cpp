// The help system: registration and numbers, routing of the application's requests to
// the viewers that understand them, the selector, the WinHelp viewer's tester,
// release and finalisation.
#include "HelpIntfs.h"

#include "Forms.h"
#include "RecordingDialogService.h"

#include <gtest/gtest.h>

namespace {

// A viewer that records what the help system asks of it.
class RecordingViewer : public ICustomHelpViewer, public IExtendedHelpViewer, public ISpecialWinHelpViewer
{
public:
    // One flag settles the keyword, topic, context and contents answers together, so passing false
    // gives a viewer that is registered yet turns down whatever it is asked.
    explicit RecordingViewer(QString name, bool understands = true) : name(std::move(name)), understands(understands) {}

    QString GetViewerName() override { return name; }
    int UnderstandsKeyword(const QString &) override { return understands ? 1 : 0; }
    // The viewer's name goes into the string so that a test can tell whose offer it is: "First"
    // asked for "Setup" answers "First: Setup".
    QStringList GetHelpStrings(const QString &HelpString) override { return {name + ": " + HelpString}; }
    bool CanShowTableOfContents() override { return understands; }
    void ShowTableOfContents() override { calls << "toc"; }
    void ShowHelp(const QString &HelpString) override { calls << "keyword " + HelpString; }
    void NotifyID(int ViewerID) override { id = ViewerID; }
    void SoftShutDown() override { calls << "soft shut down"; }
    void ShutDown() override
    {
        calls << "shut down";
        // Dropping the pointer here lets the finalisation test see from a null manager that the
        // shutdown reached this viewer.
        manager.reset();
    }
    bool UnderstandsTopic(const QString &) override { return understands; }
    void DisplayTopic(const QString &Topic) override { calls << "topic " + Topic; }
    bool UnderstandsContext(int, const QString &) override { return understands; }
    void DisplayHelpByContext(int ContextID, const QString &HelpFileName) override
    {
        calls << QStringLiteral("context %1 %2").arg(ContextID).arg(HelpFileName);
    }
    bool CallWinHelp(THelpWindowHandle, const QString &, quint32, quintptr) override { return false; }

    QString name;
    bool understands;
    int id = 0;
    std::shared_ptr<IHelpManager> manager;
    QStringList calls;
};

// Gives the same fixed answer to both questions and keeps only the list offered last, so a test
// that makes two requests sees the list of the second.
class RecordingSelector : public IHelpSelector
{
public:
    explicit RecordingSelector(int answer) : answer(answer) {}
    int SelectKeyword(const QStringList &Keywords) override
    {
        offered = Keywords;
        return answer;
    }
    int TableOfContents(const QStringList &Contents) override
    {
        offered = Contents;
        return answer;
    }
    int answer;
    QStringList offered;
};

// One fixed answer stands for all three questions. The questions are noted in order, so a test can
// check both what was asked and with which help file.
class RecordingTester : public IWinHelpTester
{
public:
    explicit RecordingTester(bool allows) : allows(allows) {}
    bool CanShowALink(const QString &ALink, const QString &FileName) override
    {
        asked << "alink " + ALink + " " + FileName;
        return allows;
    }
    bool CanShowTopic(const QString &Topic, const QString &) override
    {
        // The file name is left out of this entry, unlike those for links and contexts.
        asked << "topic " + Topic;
        return allows;
    }
    bool CanShowContext(int Context, const QString &FileName) override
    {
        asked << QStringLiteral("context %1 %2").arg(Context).arg(FileName);
        return allows;
    }
    QStringList GetHelpStrings(const QString &) override { return {}; }
    QString GetHelpPath() override { return {}; }
    QString GetDefaultHelpFile() override { return {}; }
    bool allows;
    QStringList asked;
};

class HelpSystemTest : public ::testing::Test
{
protected:
    // The help system outlives a single test, so it is emptied first. Otherwise viewers left from
    // earlier would take requests and the numbers expected below would be off.
    void SetUp() override
    {
        FinalizeHelpSystem();
        Application->SetHelpFile("/opt/app/Help.chm");
    }
    // The tester and the application's help file are shared by the whole program too, and would
    // change the routing in later tests if they stayed set.
    void TearDown() override
    {
        FinalizeHelpSystem();
        WinHelpTester.reset();
        Application->SetHelpFile({});
    }

    // Registers a viewer and hands it back. RegisterViewer fills the viewer's own manager pointer
    // through the reference, and the number it returns must be the one the viewer was told through
    // NotifyID.
    std::shared_ptr<RecordingViewer> registered(const QString &name, bool understands = true)
    {
        auto viewer = std::make_shared<RecordingViewer>(name, understands);
        const int id = RegisterViewer(viewer, viewer->manager);
        EXPECT_EQ(id, viewer->id);
        return viewer;
    }

    testsupport::RecordingDialogService dialogs;
};

TEST_F(HelpSystemTest, WithoutAViewerARequestShowsNothing)
{
    EXPECT_FALSE(Application->HelpContext(2));
    EXPECT_FALSE(Application->HelpKeyword("Install"));
    EXPECT_FALSE(Application->HelpShowTableOfContents());
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(HelpSystemTest, RegistrationNumbersViewersAfterTheWinHelpViewer)
{
    const auto first = registered("HtmlHelp");
    const auto second = registered("Other");
    EXPECT_EQ(first->id, 2);
    EXPECT_EQ(second->id, 3);
    ASSERT_TRUE(first->manager);
    EXPECT_EQ(first->manager, second->manager);
    EXPECT_EQ(first->manager->GetHelpFile(), "/opt/app/Help.chm");
    // The manager is asked again after the change and must give the new name, so it may not keep
    // the name it saw at registration.
    Application->SetHelpFile("/other.chm");
    EXPECT_EQ(first->manager->GetHelpFile(), "/other.chm");
}

TEST_F(HelpSystemTest, RequestsReachTheViewerThatUnderstandsThem)
{
    // Registered first on purpose: if order alone decided, this viewer would get the requests.
    const auto deaf = registered("Deaf", false);
    const auto viewer = registered("HtmlHelp");
    EXPECT_TRUE(Application->HelpContext(5));
    EXPECT_TRUE(Application->HelpKeyword("Install"));
    EXPECT_TRUE(Application->HelpShowTableOfContents());
    EXPECT_TRUE(GetHelpSystem()->ShowTopicHelp("page.htm", {}));
    EXPECT_EQ(viewer->calls,
              QStringList({"context 5 /opt/app/Help.chm", "keyword Install", "toc", "topic page.htm"}));
    EXPECT_TRUE(deaf->calls.isEmpty());
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(HelpSystemTest, TheSelectorPicksAmongSeveralViewers)
{
    const auto first = registered("First");
    const auto second = registered("Second");
    // The answer is a place in a list where the WinHelp viewer has place 0, hence the number less
    // one: Second has number 3 and is picked by answer 2. A place that cannot serve falls back to
    // First, the earliest viewer that understands.
    struct Case { bool withSelector; int answer; const RecordingViewer *expected; };
    const Case cases[] = {
        {false, 0, first.get()},
        {true, second->id - 1, second.get()},
        {true, first->id - 1, first.get()},
        {true, 0, first.get()},   // the WinHelp viewer's place: it cannot serve
        {true, 99, first.get()},  // no viewer there
    };
    for (const Case &c : cases) {
        // Both records are emptied each round, because the comparison below expects exactly this
        // round's two calls.
        first->calls.clear();
        second->calls.clear();
        auto selector = std::make_shared<RecordingSelector>(c.answer);
        GetHelpSystem()->AssignHelpSelector(c.withSelector ? selector : nullptr);
        Application->HelpKeyword("Install");
        Application->HelpShowTableOfContents();
        const RecordingViewer *other = c.expected == first.get() ? second.get() : first.get();
        EXPECT_EQ(c.expected->calls, QStringList({"keyword Install", "toc"})) << c.answer;
        EXPECT_TRUE(other->calls.isEmpty()) << c.answer;
        if (c.withSelector) {
            // Only the contents request, made last, is still recorded here, so the list holds
            // plain viewer names and not "First: Install".
            EXPECT_EQ(selector->offered, QStringList({"First", "Second"}));
        }
    }
    // A keyword request on its own, so that the selector still holds the help strings when they
    // are checked.
    auto selector = std::make_shared<RecordingSelector>(second->id - 1);
    GetHelpSystem()->AssignHelpSelector(selector);
    Application->HelpKeyword("Setup");
    EXPECT_EQ(selector->offered, QStringList({"First: Setup", "Second: Setup"}));
}

TEST_F(HelpSystemTest, TheWinHelpViewerConsultsTheTesterAndShowsNothing)
{
    const auto viewer = registered("HtmlHelp");
    auto refusing = std::make_shared<RecordingTester>(false);
    WinHelpTester = refusing;
    EXPECT_TRUE(Application->HelpContext(3));
    EXPECT_TRUE(Application->HelpKeyword("Install"));
    // The keyword is put to the tester as a link. Both questions carry the application's help
    // file, and after each refusal the request goes on to the registered viewer.
    EXPECT_EQ(refusing->asked, QStringList({"context 3 /opt/app/Help.chm", "alink Install /opt/app/Help.chm"}));
    EXPECT_EQ(viewer->calls, QStringList({"context 3 /opt/app/Help.chm", "keyword Install"}));

    // A tester that lets WinHelp claim the request: the WinHelp viewer, first in the
    // list, takes it and shows nothing here.
    viewer->calls.clear();
    WinHelpTester = std::make_shared<RecordingTester>(true);
    Application->HelpContext(3);
    EXPECT_TRUE(viewer->calls.isEmpty());
    // With no tester at all the WinHelp viewer claims nothing, so the same request reaches the
    // registered viewer again.
    WinHelpTester.reset();
    EXPECT_TRUE(Application->HelpContext(3));
    EXPECT_EQ(viewer->calls, QStringList({"context 3 /opt/app/Help.chm"}));
}

TEST_F(HelpSystemTest, AReleasedViewerGetsNoMoreRequestsAndOthersKeepTheirNumbers)
{
    const auto first = registered("First");
    const auto second = registered("Second");
    first->manager->Release(first->id);
    // Second still has number 3 after the release, so the answer is 2 as before.
    auto selector = std::make_shared<RecordingSelector>(second->id - 1);
    GetHelpSystem()->AssignHelpSelector(selector);
    Application->HelpContext(1);
    EXPECT_TRUE(first->calls.isEmpty());
    EXPECT_EQ(second->calls, QStringList({"context 1 /opt/app/Help.chm"}));
    // Numbers are not used again: First gave up 2 and Second holds 3, so the next one is 4.
    EXPECT_EQ(registered("Third")->id, 4);
    second->manager->Release(99); // unknown numbers are ignored
}

TEST_F(HelpSystemTest, FinalisationShutsEveryViewerDownAndEmptiesTheSystem)
{
    const auto first = registered("First");
    const auto second = registered("Second");
    FinalizeHelpSystem();
    // The whole record is compared, so a soft shutdown beforehand or a second call would fail
    // here.
    EXPECT_EQ(first->calls, QStringList({"shut down"}));
    EXPECT_EQ(second->calls, QStringList({"shut down"}));
    EXPECT_FALSE(first->manager);
    EXPECT_FALSE(Application->HelpContext(1));
    // Finalising also starts the numbers afresh, so the first viewer registered afterwards gets 2
    // again.
    EXPECT_EQ(registered("Again")->id, 2);
}

} // namespace
