#include "vexaVCLTools.h"

#include <QAction>
#include <QWidget>

namespace {

// A control's own Enabled, not the state it inherits from a disabled parent: giving
// back what isEnabled() said would leave a child of a disabled panel off for good.
bool ownEnabled(const QWidget *widget)
{
    return !widget->testAttribute(Qt::WA_ForceDisabled);
}

void setEnabled(QObject *object, bool enabled)
{
    if (auto *widget = qobject_cast<QWidget *>(object))
        widget->setEnabled(enabled);
    else if (auto *action = qobject_cast<QAction *>(object))
        action->setEnabled(enabled);
}

} // namespace

void TvexaDisableList::Add(QObject *AObject)
{
    if (auto *widget = qobject_cast<QWidget *>(AObject))
        fConrolQueue.push_back(std::make_unique<TvexaDisableListItem>(widget, ownEnabled(widget)));
    else if (auto *action = qobject_cast<QAction *>(AObject))
        fConrolQueue.push_back(std::make_unique<TvexaDisableListItem>(action, action->isEnabled()));
}

void TvexaDisableList::DoDisable()
{
    if (fDisabled) {
        fConrolQueue.clear();
        return;
    }
    fControlList.clear();
    for (auto &item : fConrolQueue) {
        QObject *object = item->fObject;
        fControlList.push_back(std::move(item));
        setEnabled(object, false);
    }
    fConrolQueue.clear();
    fDisabled = true;
}

void TvexaDisableList::DoEnable()
{
    for (const auto &item : fControlList)
        setEnabled(item->fObject, item->fEnabled);
    fControlList.clear();
    fDisabled = false;
}
