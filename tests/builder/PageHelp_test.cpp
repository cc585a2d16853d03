// The Help button of each wizard page opens that page's topic of the staged help file
// in the HTML Help control's window.
#include "WindowTestSupport.h"

#include "QHHTMLHelp.h"
#include "builder.h"
#include "vexaCommonPaths.h"

#include <QApplication>
#include <QTextBrowser>

using namespace windowtest;

namespace {

// The window with the HTML Help viewer started as the program's start-up does, from
// the staged control in the program's folder.
class PageHelp : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        fSavedExeDir = ExeDir;
        fSavedHelpFile = Application->HelpFile();
        ASSERT_TRUE(copyFile(testpaths::stageDir() + QStringLiteral("HHCTRL.OCX"),
                             program.path() + QStringLiteral("HHCTRL.OCX")));
        common::setExeDir(program.path());
        Application->SetHelpFile(testpaths::stageDir() + QStringLiteral("TunewrightBusiness_MSIBuilder.chm"));
        InitializeHtmlHelp();
        ASSERT_TRUE(builder::htmlHelpLoaded());
    }

    void TearDown() override
    {
        FinalizeHtmlHelp();
        FinalizeHelpSystem();
        WinHelpTester.reset();
        common::setExeDir(fSavedExeDir);
        Application->SetHelpFile(fSavedHelpFile);
        WindowTest::TearDown();
    }

    // The title of the topic in the one help window; a note when there is not one.
    static QString shownTitle()
    {
        QList<QWidget *> windows;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("HtmlHelpWindow"))
                windows.append(w);
        if (windows.size() != 1)
            return QStringLiteral("<%1 help windows>").arg(windows.size());
        const auto *browser = windows.first()->findChild<QTextBrowser *>();
        return browser ? browser->documentTitle() : QStringLiteral("<no topic view>");
    }

    QString fSavedExeDir;
    QString fSavedHelpFile;
};

} // namespace

TEST_F(PageHelp, HelpOnEachInputPageOpensItsTopic)
{
    const struct {
        int page;
        int context;
        const char *title;
    } cases[] = {
        {0, 1, "Step 1: Select Installation File"},
        {1, 2, "Step 2: Configure Setup"},
        {2, 3, "Step 3: Configure Tendloop"},
    };
    makeForm();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page);
        if (c.page == 1)
            toPage1();
        else if (c.page == 2)
            next();
        ASSERT_EQ(page(), c.page) << messages().join(u'|').toStdString();
        EXPECT_EQ(form->PageHelpContext(), c.context);
        form->btnHelp->Click();
        EXPECT_EQ(shownTitle(), QString::fromUtf8(c.title));
    }
    EXPECT_TRUE(dialogs.messages.isEmpty()) << messages().join(u'|').toStdString();
}

TEST_F(PageHelp, HelpAfterABuildOpensTheResultsTopic)
{
    makeForm();
    toPage3();
    finishBuild();
    ASSERT_EQ(form->PageHelpContext(), 4);
    form->btnHelp->Click();
    EXPECT_EQ(shownTitle(), QStringLiteral("Step 4: Build Results"));
    EXPECT_TRUE(dialogs.messages.isEmpty()) << messages().join(u'|').toStdString();
}
