/*
 * Drives a paged wizard from two buttons that belong to the form around it. Assigning a button
 * hands its click to ButtonNextClick or ButtonBackClick, which move the page index, refill the
 * labels, adjust captions and visibility, and press the matching step tab. The buttons, labels and
 * tab panel are held through QPointer, so each may be destroyed before the notebook and is tested
 * before use. The kit helpers hide the difference between speed buttons, push buttons and labels.
 */
#include "vexaWizardNotebook.h"

#include "ComponentStreaming.h"
#include "SpeedButton.h"
#include "vexaImagePanel.h"

#include <QLabel>
#include <QPushButton>

namespace kit {

// Tries each supported class in turn; a control of another class, or null, is left alone.
void setControlCaption(QWidget *control, const QString &caption)
{
    if (auto *speed = qobject_cast<TSpeedButton *>(control))
        speed->setCaption(caption);
    else if (auto *push = qobject_cast<QPushButton *>(control))
        push->setText(caption);
    else if (auto *label = qobject_cast<QLabel *>(control))
        label->setText(caption);
}

QString controlCaption(const QWidget *control)
{
    if (auto *speed = qobject_cast<const TSpeedButton *>(control))
        return speed->Caption();
    if (auto *push = qobject_cast<const QPushButton *>(control))
        return push->text();
    if (auto *label = qobject_cast<const QLabel *>(control))
        return label->text();
    return {};
}

bool isWizardButton(const QWidget *control)
{
    return qobject_cast<const TSpeedButton *>(control) || qobject_cast<const QPushButton *>(control);
}

// A speed button has a single handler slot, so assigning replaces it. A push button can have many
// connections, so the old ones are dropped first.
void setControlOnClick(QWidget *control, std::function<void(QObject *)> handler)
{
    if (auto *speed = qobject_cast<TSpeedButton *>(control)) {
        speed->OnClick = std::move(handler);
    } else if (auto *push = qobject_cast<QPushButton *>(control)) {
        // The null receiver is a wildcard: every connection to this button's clicked signal goes,
        // including those made elsewhere.
        QObject::disconnect(push, &QPushButton::clicked, nullptr, nullptr);
        QObject::connect(push, &QPushButton::clicked, push, [push, handler] { handler(push); });
    }
}

} // namespace kit

TvexaWizardNotebook::TvexaWizardNotebook(QWidget *parent) : TNotebook(parent) {}

TvexaWizardNotebook::~TvexaWizardNotebook()
{
    // Set before the base class destructor runs, so that a Next click arriving during teardown
    // returns at once.
    FDestroying = true;
}

// A control that is no wizard button is refused and the previous one stays. Null clears the
// reference. At design time the button is only remembered, and its click is not taken over.
void TvexaWizardNotebook::setbtnNext(QWidget *value)
{
    if (value && !kit::isWizardButton(value))
        return;
    FbtnNext = value;
    if (classlib::isDesigning(this) || !value)
        return;
    // The handler outlives nothing: a click after the notebook is gone does nothing.
    QPointer<TvexaWizardNotebook> self(this);
    kit::setControlOnClick(value, [self](QObject *sender) {
        if (self)
            self->ButtonNextClick(sender);
    });
    // With a single page the first step is also the last, so the button offers the finish from the
    // start.
    if (PageCount() == 1)
        kit::setControlCaption(value, FFinishedCaption);
}

void TvexaWizardNotebook::setbtnBack(QWidget *value)
{
    if (value && !kit::isWizardButton(value))
        return;
    FbtnBack = value;
    if (classlib::isDesigning(this) || !value)
        return;
    QPointer<TvexaWizardNotebook> self(this);
    kit::setControlOnClick(value, [self](QObject *sender) {
        if (self)
            self->ButtonBackClick(sender);
    });
    // Hidden at first; a Next click that moves on from a page shows it again.
    value->setVisible(false);
    kit::setControlCaption(value, FBackCaption);
}

void TvexaWizardNotebook::setlblHeader(QLabel *value)
{
    // A page without a line in the caption list leaves the label's present text in place.
    FlblHeader = value;
    if (value && !classlib::isDesigning(this) && PageIndex() >= 0 && PageIndex() < FHeaderCaption.size())
        value->setText(FHeaderCaption.at(PageIndex()));
}

void TvexaWizardNotebook::setlblInfo(QLabel *value)
{
    FlblInfo = value;
    if (value && !classlib::isDesigning(this) && PageIndex() >= 0 && PageIndex() < FInfoCaption.size())
        value->setText(FInfoCaption.at(PageIndex()));
}

void TvexaWizardNotebook::setNextCaption(const QString &value)
{
    if (value == FNextCaption)
        return;
    FNextCaption = value;
    if (FbtnNext)
        kit::setControlCaption(FbtnNext, value);
}

void TvexaWizardNotebook::setBackCaption(const QString &value)
{
    if (value == FBackCaption)
        return;
    FBackCaption = value;
    if (FbtnBack)
        kit::setControlCaption(FbtnBack, value);
}

void TvexaWizardNotebook::setFinishedCaption(const QString &value)
{
    // Only stored here. The button shows it the next time the last page is reached or reported.
    FFinishedCaption = value;
}

void TvexaWizardNotebook::UpdateLabels()
{
    const int page = PageIndex();
    if (FlblHeader && page >= 0 && page < FHeaderCaption.size())
        FlblHeader->setText(FHeaderCaption.at(page));
    if (FlblInfo && page >= 0 && page < FInfoCaption.size())
        FlblInfo->setText(FInfoCaption.at(page));
}

QWidget *TvexaWizardNotebook::StepTab(int page) const
{
    auto *panel = qobject_cast<TvexaImagePanel *>(AssociatedvexaImagePanel.data());
    if (!panel || page < 0 || page >= panel->Buttons().size())
        return nullptr;
    return panel->Buttons().at(page);
}

// Next passes true and so unlocks the tab it arrives at; Back passes false, leaving the tab's
// enabled state as it is. A page without a tab is skipped.
void TvexaWizardNotebook::pressStepTab(int page, bool enable)
{
    if (auto *tab = qobject_cast<TIPButton *>(StepTab(page))) {
        if (enable)
            tab->setEnabled(true);
        tab->setDown(true);
    }
}

void TvexaWizardNotebook::ButtonBackClick(QObject *Sender)
{
    if (PageCount() == 1 || PageIndex() == 0) {
        if (FbtnBack)
            FbtnBack->setVisible(false);
    } else {
        // From page 1 of 3 this goes to page 0, gives Next its ordinary caption back, and the
        // check below then hides Back.
        setPageIndex(PageIndex() - 1);
        UpdateLabels();
        if (FbtnNext)
            kit::setControlCaption(FbtnNext, FNextCaption);
    }
    if (PageIndex() == 0 && PageCount() > 1 && FbtnBack)
        FbtnBack->setVisible(false);
    // Called after the move, so the handler sees the new page index. It is also called when there
    // was no page to go back to.
    if (OnButtonBackClick)
        OnButtonBackClick(Sender);
    pressStepTab(PageIndex(), false);
}

void TvexaWizardNotebook::ButtonNextClick(QObject *Sender)
{
    if (FDestroying)
        return;
    bool allow = true;
    // Asked before anything changes: clearing allow keeps page, labels and captions as they are.
    // It is asked on the last page too, where no move follows.
    if (OnButtonNextClick)
        OnButtonNextClick(Sender, false, allow);
    if (!allow)
        return;
    if (PageCount() > 1 && PageIndex() < PageCount() - 1) {
        // The page change is announced once, after the labels and buttons follow it.
        auto handler = std::move(OnPageChanged);
        // A moved-from std::function has an unspecified state, so it is emptied explicitly to keep
        // setPageIndex from calling it.
        OnPageChanged = nullptr;
        struct Reattach
        {
            TvexaWizardNotebook *notebook;
            std::function<void(QObject *)> &handler;
            ~Reattach()
            {
                // Runs when the block ends, by whatever route. The handler is put back before it
                // is called, and the Next caption and step tab are updated only after that.
                notebook->OnPageChanged = std::move(handler);
                if (notebook->OnPageChanged)
                    notebook->OnPageChanged(notebook);
            }
        } reattach{this, handler};
        setPageIndex(PageIndex() + 1);
        UpdateLabels();
        if (FbtnBack)
            FbtnBack->setVisible(true);
    }
    // With 3 pages, moving from index 1 to 2 makes 3 == 2 + 1, so Next now reads as the finish.
    if (PageCount() == PageIndex() + 1 && FbtnNext)
        kit::setControlCaption(FbtnNext, FFinishedCaption);
    if (!FDestroying)
        pressStepTab(PageIndex(), true);
}

void TvexaWizardNotebook::RespondToPageChange()
{
    // Without a Back button nothing is done, not even to the Next caption.
    if (!FbtnBack)
        return;
    // For 3 pages, index 1 is not last (1 < 2), so Next keeps its ordinary caption and Back is
    // shown.
    const bool last = PageIndex() >= PageCount() - 1;
    if ((PageCount() == 1 || last) && FbtnNext)
        kit::setControlCaption(FbtnNext, FFinishedCaption);
    if (PageCount() > 1 && !last && FbtnNext)
        kit::setControlCaption(FbtnNext, FNextCaption);
    FbtnBack->setVisible(PageCount() > 1 && PageIndex() > 0);
}
