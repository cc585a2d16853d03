/*
 * Moves between wizard pages whose step tabs can be hidden. Next and Back search for the
 * neighbouring page and hand the result, -1 included, to SetPageIndexEx, which refuses it or calls
 * the handlers and sets the page. The searches look at tabs only while the associated panel is a
 * TvexaImagePanel; otherwise plain page numbers decide. RespondToPageChange runs the same searches
 * again to show or hide the Back and Next buttons.
 */
#include "vexaAdvWizardNotebook.h"

#include "vexaImagePanel.h"

TvexaAdvWizardNotebook::TvexaAdvWizardNotebook(QWidget *parent) : TvexaWizardNotebook(parent) {}

void TvexaAdvWizardNotebook::setAutoRemoveTabSpace(bool value)
{
    if (value == FAutoRemoveTabSpace)
        return;
    FAutoRemoveTabSpace = value;
    if (auto *panel = qobject_cast<TvexaImagePanel *>(AssociatedvexaImagePanel.data()))
        panel->RepositionButtons();
}

bool TvexaAdvWizardNotebook::hasPanel() const
{
    return qobject_cast<TvexaImagePanel *>(AssociatedvexaImagePanel.data()) != nullptr;
}

bool TvexaAdvWizardNotebook::isOffered(int page) const
{
    const auto *tab = qobject_cast<const TIPButton *>(StepTab(page));
    // Tests isHidden, not isVisible, so a tab still counts while its window has yet to be shown.
    return tab && !tab->isHidden();
}

int TvexaAdvWizardNotebook::GetFirstPageIndex() const
{
    if (hasPanel()) {
        for (int i = 0; i < PageCount(); ++i) {
            if (isOffered(i))
                return i;
        }
    }
    return 0;
}

int TvexaAdvWizardNotebook::GetLastPageIndex() const
{
    if (hasPanel()) {
        for (int i = PageCount() - 1; i >= 0; --i) {
            if (isOffered(i))
                return i;
        }
    }
    return PageCount() - 1;
}

int TvexaAdvWizardNotebook::GetNextPageIndex(int APageIndex) const
{
    if (!hasPanel())
        return APageIndex < PageCount() - 1 ? APageIndex + 1 : -1;
    // Starts at 0 for any index below -1, so the search can't run into negative pages.
    for (int i = std::max(APageIndex + 1, 0); i < PageCount(); ++i) {
        if (isOffered(i))
            return i;
    }
    return -1;
}

int TvexaAdvWizardNotebook::GetPrevPageIndex(int APageIndex) const
{
    if (!hasPanel())
        return APageIndex > 0 ? APageIndex - 1 : -1;
    for (int i = std::min(APageIndex - 1, PageCount() - 1); i >= 0; --i) {
        if (isOffered(i))
            return i;
    }
    return -1;
}

bool TvexaAdvWizardNotebook::SetPageIndexEx(int APageIndex)
{
    if (APageIndex < 0 || APageIndex >= PageCount())
        return false;
    if (hasPanel() && !isOffered(APageIndex))
        return false;
    bool allowChange = true;
    int newPageIndex = APageIndex;
    if (BeforePageChange)
        BeforePageChange(this, newPageIndex, allowChange);
    const int oldPageIndex = PageIndex();
    if (allowChange)
        setPageIndex(newPageIndex);
    // Runs after a refusal too, so the pressed tab matches the page that is really showing and not
    // the one asked for.
    if (!FDestroying)
        pressStepTab(PageIndex(), true);
    RespondToPageChange();
    if (!allowChange)
        return false;
    if (AfterPageChange)
        AfterPageChange(this, oldPageIndex);
    return true;
}

bool TvexaAdvWizardNotebook::Next()
{
    return SetPageIndexEx(GetNextPageIndex(PageIndex()));
}

bool TvexaAdvWizardNotebook::Back()
{
    return SetPageIndexEx(GetPrevPageIndex(PageIndex()));
}

void TvexaAdvWizardNotebook::ButtonBackClick(QObject *)
{
    if (!FDestroying)
        Back();
}

void TvexaAdvWizardNotebook::ButtonNextClick(QObject *)
{
    if (!FDestroying)
        Next();
}

void TvexaAdvWizardNotebook::RespondToPageChange()
{
    // A search result of -1 means there is no page that way, which hides the button: Back on the
    // first offered page, Next on the last.
    if (QWidget *back = btnBack())
        back->setVisible(GetPrevPageIndex(PageIndex()) >= 0);
    if (QWidget *next = btnNext())
        next->setVisible(GetNextPageIndex(PageIndex()) >= 0);
    UpdateLabels();
}
