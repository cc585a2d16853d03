#include "AccessiblePress.h"

#include <QMetaObject>
#include <QWidget>

namespace classlib {

void pressFromEventLoop(QWidget *control, std::function<void()> click)
{
    if (!control->isEnabled())
        return;
    // The control is the call's context: Qt discards the queued call with it.
    QMetaObject::invokeMethod(
        control,
        [control, click = std::move(click)] {
            if (control->isEnabled())
                click();
        },
        Qt::QueuedConnection);
}

} // namespace classlib
