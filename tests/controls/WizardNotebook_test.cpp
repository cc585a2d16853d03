/*
 * Drives notebooks tied to header tabs and to Back and Next buttons, and checks which page changes
 * go through, which tab ends up pressed and which buttons show. A shared fixture wires the
 * advanced notebook to two panels, records each proposed target and each page left, and can refuse
 * or redirect a change. While a panel is tied, its tabs decide what can be reached: a hidden or
 * missing tab bars its page. The closing tests use the base notebook with ordinary push buttons.
 */
#include "vexaAdvWizardNotebook.h"
#include "vexaImagePanel.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The wizard's arrangement: a header panel whose tabs are the notebook's pages, a
// footer with Back and Next, and the header labels.
struct Wizard
{
    // Pages and tabs are counted separately so that a test can have pages without a tab (6 and 4)
    // or a tab without a page (3 and 4).
    explicit Wizard(int pages = 4, int tabs = 4)
    {
        const QPoint away(-1000, -1000);
        // The cursor is reported far off the window, so the real mouse cannot hover over a button
        // and change its state. The setting outlives this object, hence the reset in the
        // destructor.
        classlib::setCursorPosForTesting(&away);
        header = new TvexaImagePanel(&form);
        footer = new TvexaImagePanel(&form);
        notebook = new TvexaAdvWizardNotebook(&form);
        for (int i = 0; i < pages; ++i)
            notebook->AddPage(QStringLiteral("pnlStep%1").arg(i + 1));
        for (int i = 0; i < tabs; ++i)
            header->AddButton();
        header->setAssociatedNotebook(notebook);
        back = footer->AddButton();
        next = footer->AddButton();
        back->setGroupIndex(0);
        next->setGroupIndex(0);
        notebook->setHeaderCaption({"Select", "Configure", "Tendloop", "Finish"});
        notebook->setInfoCaption({"i0", "i1", "i2", "i3"});
        notebook->setlblHeader(&header_);
        notebook->setlblInfo(&info_);
        notebook->setNextCaption(QStringLiteral("&Next"));
        notebook->setBackCaption(QStringLiteral("&Back"));
        notebook->setFinishedCaption(QStringLiteral("&Finish"));
        notebook->setbtnNext(next);
        notebook->setbtnBack(back);
        // The target is recorded as proposed, before any redirection. newPage and allow are
        // references, so what is written here is what the notebook goes on with.
        notebook->BeforePageChange = [this](QObject *, int &newPage, bool &allow) {
            before.push_back(newPage);
            if (refuse)
                allow = false;
            if (redirectTo >= 0)
                newPage = redirectTo;
        };
        notebook->AfterPageChange = [this](QObject *, int oldPage) { after.push_back(oldPage); };
    }
    ~Wizard() { classlib::setCursorPosForTesting(nullptr); }

    // No range check: i must be below the number of tabs the constructor was given.
    TIPButton *tab(int i) { return header->Buttons()[i]; }

    QWidget form;
    // The labels have no parent. As members declared after the form they are destroyed first, and
    // the form then deletes the panels and the notebook.
    QLabel header_, info_;
    TvexaImagePanel *header;
    TvexaImagePanel *footer;
    TvexaAdvWizardNotebook *notebook;
    TIPButton *back;
    TIPButton *next;
    // BEFORE holds the targets proposed and AFTER the pages left, so a move from 1 to 2 adds 2 to
    // the first and 1 to the second.
    std::vector<int> before, after;
    bool refuse = false;
    // Page 0 is a valid target, so -1 stands for no redirection.
    int redirectTo = -1;
};

} // namespace

TEST(AdvWizardNotebook, OutOfRangeTargetsAreRefusedWithoutEvents)
{
    Wizard w;
    // The pages are 0 to 3, so 4 is the first index past the end.
    for (int target : {-1, 4, 99}) {
        EXPECT_FALSE(w.notebook->SetPageIndexEx(target)) << target;
    }
    // The range is checked before the handler is asked, so even BeforePageChange hears nothing.
    EXPECT_TRUE(w.before.empty());
    EXPECT_TRUE(w.after.empty());
}

TEST(AdvWizardNotebook, MovesThroughPagesPressingTabsAndUpdatingButtons)
{
    Wizard w;
    // The tabs are disabled but still visible. Disabling does not bar a page, as hiding does.
    for (int i = 1; i < 4; ++i)
        w.tab(i)->setEnabled(false);
    ASSERT_TRUE(w.notebook->SetPageIndexEx(0));
    EXPECT_TRUE(w.back->isHidden()) << "first page: no Back";
    EXPECT_FALSE(w.next->isHidden());
    EXPECT_TRUE(w.tab(0)->Down());
    EXPECT_EQ(w.header_.text(), QStringLiteral("Select"));

    // Next reaches the disabled tab's page and enables the tab.
    w.next->Click();
    EXPECT_EQ(w.notebook->PageIndex(), 1);
    EXPECT_TRUE(w.tab(1)->isEnabled());
    EXPECT_TRUE(w.tab(1)->Down());
    EXPECT_FALSE(w.tab(0)->Down());
    EXPECT_FALSE(w.back->isHidden());
    EXPECT_EQ(w.info_.text(), QStringLiteral("i1"));
    // Two entries: setting page 0 while it already shows counts as a change from 0, and Next then
    // leaves 0 as well.
    EXPECT_EQ(w.after, (std::vector<int>{0, 0}));

    // Read before the jump, so the check below can tell that reaching the last page hides Next
    // without giving it the finished caption.
    const QString caption = w.next->Caption();
    ASSERT_TRUE(w.notebook->SetPageIndexEx(3));
    EXPECT_TRUE(w.next->isHidden()) << "last page: no Next";
    EXPECT_EQ(w.next->Caption(), caption) << "the caption is left alone";
    EXPECT_FALSE(w.notebook->Next());
    w.back->Click();
    EXPECT_EQ(w.notebook->PageIndex(), 2);
}

TEST(AdvWizardNotebook, HiddenTabsAreSkippedAndRefused)
{
    Wizard w;
    w.tab(2)->setVisible(false);
    ASSERT_TRUE(w.notebook->SetPageIndexEx(1));
    EXPECT_FALSE(w.notebook->SetPageIndexEx(2));
    EXPECT_EQ(w.notebook->PageIndex(), 1);
    // Page 2 exists, but its tab is hidden, so the search from 1 passes over it to 3. Back makes
    // the same skip from 3 to 1.
    EXPECT_EQ(w.notebook->GetNextPageIndex(1), 3);
    EXPECT_TRUE(w.notebook->Next());
    EXPECT_EQ(w.notebook->PageIndex(), 3);
    EXPECT_TRUE(w.notebook->Back());
    EXPECT_EQ(w.notebook->PageIndex(), 1);

    // With the last tab hidden as well, page 1 has nothing beyond it.
    w.tab(3)->setVisible(false);
    // Setting the current page once more refreshes the buttons against the tabs that show now.
    // With 2 and 3 hidden, page 1 counts as the last.
    w.notebook->SetPageIndexEx(1);
    EXPECT_TRUE(w.next->isHidden());
    EXPECT_EQ(w.notebook->GetLastPageIndex(), 1);
    w.tab(0)->setVisible(false);
    EXPECT_EQ(w.notebook->GetFirstPageIndex(), 1);
    // With tab 0 hidden too, page 1 is both first and last, so this refresh hides Back.
    w.notebook->SetPageIndexEx(1);
    EXPECT_TRUE(w.back->isHidden());
}

TEST(AdvWizardNotebook, PagesWithoutATabCannotBeReachedWhileAPanelIsTied)
{
    Wizard w(6, 4);
    EXPECT_FALSE(w.notebook->SetPageIndexEx(4));
    EXPECT_FALSE(w.notebook->SetPageIndexEx(5));
    // Page 4 exists, but without a tab it does not count, so there is nothing after 3 and the
    // answer is -1.
    EXPECT_EQ(w.notebook->GetNextPageIndex(3), -1);
    EXPECT_TRUE(w.before.empty());
}

TEST(AdvWizardNotebook, RefusalKeepsThePageAndRedirectionIsFollowed)
{
    Wizard w;
    ASSERT_TRUE(w.notebook->SetPageIndexEx(1));
    // Drops the entry of the move to page 1, so what is found later comes from the changes below.
    w.after.clear();
    // The tab and the Back button are put in a wrong state by hand. Only then can the checks show
    // that a refused change restores both.
    w.tab(1)->setEnabled(false);
    w.refuse = true;
    w.back->setVisible(false);
    EXPECT_FALSE(w.notebook->SetPageIndexEx(2));
    EXPECT_EQ(w.notebook->PageIndex(), 1);
    EXPECT_TRUE(w.tab(1)->isEnabled()) << "the page that stays gets its tab back";
    EXPECT_TRUE(w.tab(1)->Down());
    EXPECT_FALSE(w.back->isHidden()) << "Back and Next are refreshed all the same";
    EXPECT_TRUE(w.after.empty());

    w.refuse = false;
    w.redirectTo = 3;
    EXPECT_TRUE(w.notebook->SetPageIndexEx(2));
    EXPECT_EQ(w.notebook->PageIndex(), 3);
    // Page 2 was asked for and 3 was reached in one change: a single entry, holding the page left.
    EXPECT_EQ(w.after, (std::vector<int>{1}));
    EXPECT_TRUE(w.tab(3)->Down());

    // A redirection outside the pages leaves the page where it is.
    w.redirectTo = 42;
    // The result is true although page 3 stays: it says that the change was not refused, not that
    // the target was reached. Callers who need to know must read PageIndex.
    EXPECT_TRUE(w.notebook->SetPageIndexEx(0));
    EXPECT_EQ(w.notebook->PageIndex(), 3);
}

TEST(AdvWizardNotebook, WithoutAPanelPagesArePlainNeighbours)
{
    QWidget form;
    // Declared after the form, the notebook is destroyed first and leaves its parent's list, so
    // the form does not delete it a second time.
    TvexaAdvWizardNotebook notebook(&form);
    for (int i = 0; i < 3; ++i)
        notebook.AddPage(QString());
    struct Case { int page, next, prev; };
    // With no tabs to consult, neighbours are simply one page away, and -1 marks the end on either
    // side.
    const Case cases[] = {{0, 1, -1}, {1, 2, 0}, {2, -1, 1}};
    for (const Case &c : cases) {
        EXPECT_EQ(notebook.GetNextPageIndex(c.page), c.next) << c.page;
        EXPECT_EQ(notebook.GetPrevPageIndex(c.page), c.prev) << c.page;
    }
    EXPECT_EQ(notebook.GetFirstPageIndex(), 0);
    EXPECT_EQ(notebook.GetLastPageIndex(), 2);
    EXPECT_TRUE(notebook.SetPageIndexEx(2));
}

TEST(AdvWizardNotebook, StepTabClicksGoThroughThePageChange)
{
    // Three pages and four tabs: tab 3 has no page behind it.
    Wizard w(3, 4);
    int clicks[4] = {};
    // The index is captured by value and the counters by reference, so each tab keeps its own
    // number while adding to the shared array.
    for (int i = 0; i < 4; ++i)
        w.tab(i)->OnClick = [&clicks, i](QObject *) { ++clicks[i]; };
    ASSERT_TRUE(w.notebook->SetPageIndexEx(0));
    // Setting page 0 has already proposed a target. Clearing it makes the emptiness below speak
    // for the tab click alone.
    w.before.clear();

    w.tab(0)->Click(); // the current page's tab: only its OnClick
    EXPECT_EQ(clicks[0], 1);
    EXPECT_TRUE(w.before.empty());

    w.refuse = true;
    w.tab(2)->Click(); // refused: nothing fires
    EXPECT_EQ(clicks[2], 0);
    EXPECT_EQ(w.notebook->PageIndex(), 0);

    w.refuse = false;
    w.tab(1)->Click();
    EXPECT_EQ(clicks[1], 1);
    EXPECT_EQ(w.notebook->PageIndex(), 1);

    w.tab(3)->Click(); // beyond the last page: only OnClick
    EXPECT_EQ(clicks[3], 1);
    EXPECT_EQ(w.notebook->PageIndex(), 1);
}

TEST(WizardNotebook, BaseNotebookDrivesCaptionsAndTabs)
{
    QWidget form;
    auto *header = new TvexaImagePanel(&form);
    auto *notebook = new TvexaWizardNotebook(&form);
    for (int i = 0; i < 3; ++i) {
        notebook->AddPage(QString());
        header->AddButton();
    }
    header->setAssociatedNotebook(notebook);
    // These controls are declared after the form and so destroyed before it, which takes them off
    // its list of children in time.
    QPushButton next(&form), back(&form);
    QLabel label(&form);
    notebook->setbtnNext(&next);
    notebook->setbtnBack(&back);
    // Merely handing over the button applies the state of page 0: Back is hidden and has its
    // default caption.
    EXPECT_TRUE(back.isHidden());
    EXPECT_EQ(back.text(), QStringLiteral("<< Back"));

    // Controls that are no buttons are ignored.
    notebook->setbtnNext(&label);
    EXPECT_EQ(notebook->btnNext(), &next);

    int pageChanges = 0;
    notebook->OnPageChanged = [&](QObject *) { ++pageChanges; };
    bool allow = false;
    // The handler reads ALLOW by reference, so changing the variable later changes its answer. It
    // also expects finalState to be false on each call it gets.
    notebook->OnButtonNextClick = [&](QObject *, bool finalState, bool &allowTransition) {
        EXPECT_FALSE(finalState);
        allowTransition = allow;
    };
    next.click();
    EXPECT_EQ(notebook->PageIndex(), 0) << "the handler held the page";
    allow = true;
    next.click();
    next.click();
    EXPECT_EQ(notebook->PageIndex(), 2);
    // Three clicks but two changes: the held click does not count, and the others go from 0 to 1
    // and from 1 to 2.
    EXPECT_EQ(pageChanges, 2);
    EXPECT_EQ(next.text(), QStringLiteral("Exit"));
    EXPECT_FALSE(back.isHidden());

    // On the last page Next changes nothing but presses the page's tab again.
    header->Buttons()[2]->setDown(false);
    header->Buttons()[0]->setDown(true);
    next.click();
    EXPECT_EQ(notebook->PageIndex(), 2);
    EXPECT_TRUE(header->Buttons()[2]->Down());

    // Setting NextCaption while the last page shows overwrites the finished caption.
    notebook->setNextCaption(QStringLiteral("Go on"));
    EXPECT_EQ(next.text(), QStringLiteral("Go on"));

    back.click();
    back.click();
    EXPECT_EQ(notebook->PageIndex(), 0);
    EXPECT_TRUE(back.isHidden());
    EXPECT_TRUE(header->Buttons()[0]->Down());

    // A tab click on a plain notebook changes the page directly.
    header->Buttons()[2]->Click();
    EXPECT_EQ(notebook->PageIndex(), 2);
    EXPECT_FALSE(back.isHidden());
}

// With a single page the first is also the last, so Next shows the finished caption as soon as it
// is set.
TEST(WizardNotebook, OnePageNotebookFinishesAtOnceAndFreedNotebooksLeaveButtonsSafe)
{
    QWidget form;
    QPushButton next(&form);
    {
        // The inner block ends the notebook's life while the button lives on, so the button must
        // be left with no link to it.
        TvexaWizardNotebook notebook(&form);
        notebook.AddPage(QString());
        notebook.setbtnNext(&next);
        EXPECT_EQ(next.text(), QStringLiteral("Exit"));
    }
    next.click(); // the notebook that took the click is gone
    // Getting this far is the check: the click did not reach into the destroyed notebook.
    SUCCEED();
}
