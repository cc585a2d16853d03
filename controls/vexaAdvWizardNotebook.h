// The wizard notebook the main window uses: every page change asks the owner first
// (who may refuse or redirect it), tells it afterwards, and skips pages whose step
// tab is hidden.
#pragma once

#include "vexaWizardNotebook.h"

using TBeforeNotebookWizardPageChangeEvent =
    std::function<void(QObject *Sender, int &NewPageIndex, bool &AllowChange)>;
using TAfterNotebookWizardPageChangeEvent = std::function<void(QObject *Sender, int OldPageIndex)>;

class TvexaAdvWizardNotebook : public TvexaWizardNotebook
{
    Q_OBJECT
    Q_PROPERTY(bool AutoRemoveTabSpace READ AutoRemoveTabSpace WRITE setAutoRemoveTabSpace)

public:
    explicit TvexaAdvWizardNotebook(QWidget *parent = nullptr);

    bool AutoRemoveTabSpace() const { return FAutoRemoveTabSpace; }
    void setAutoRemoveTabSpace(bool value);

    int GetFirstPageIndex() const;
    int GetLastPageIndex() const;
    int GetNextPageIndex(int APageIndex) const;
    int GetPrevPageIndex(int APageIndex) const;
    // True when the change to APAGEINDEX was allowed and made.
    bool SetPageIndexEx(int APageIndex);
    bool Next();
    bool Back();

    void ButtonBackClick(QObject *Sender) override;
    void ButtonNextClick(QObject *Sender) override;
    void RespondToPageChange() override;

    TBeforeNotebookWizardPageChangeEvent BeforePageChange;
    TAfterNotebookWizardPageChangeEvent AfterPageChange;

private:
    bool hasPanel() const;
    bool isOffered(int page) const;

    bool FAutoRemoveTabSpace = true;
};
