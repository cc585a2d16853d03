#include "vexaWindowTools.h"

#include "Desktop.h"

#include <QCoreApplication>
#include <QVariant>
#include <QWidget>

namespace {

// Qt keeps the system menu on while a window has minimise, maximise or help
// buttons, as those live in it; without the menu they go too, as they do on
// Windows. They are remembered on the window and come back with the menu.
constexpr Qt::WindowFlags kMenuButtons =
    Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint;
constexpr char kHiddenMenuButtons[] = "vexaHiddenMenuButtons";

} // namespace

void ShowSystemMenu(QWidget *window, bool Show)
{
    if (!window)
        return;
    Qt::WindowFlags flags = window->windowFlags();
    // Without the customize hint Qt puts the standard buttons back on its own;
    // pinning the flags the window has now keeps its look and lets the change hold.
    flags |= Qt::CustomizeWindowHint;
    if (Show) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        flags |= Qt::WindowFlags(window->property(kHiddenMenuButtons).toInt());
        window->setProperty(kHiddenMenuButtons, QVariant());
    } else {
        if (flags & kMenuButtons)
            window->setProperty(kHiddenMenuButtons, int(flags & kMenuButtons));
        flags &= ~(kMenuButtons | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    }
    if (flags == window->windowFlags())
        return;
    const bool wasVisible = window->isVisible();
    window->setWindowFlags(flags);
    // Changing the flags of a shown window hides it.
    if (wasVisible)
        window->show();
}

QRect GetTaskbarRect()
{
    return winapi::desktopLayout().taskbar;
}

bool IsTaskbarAlwaysVisible()
{
    return !winapi::desktopLayout().autoHide;
}

QRect GetWorkArea()
{
    const winapi::DesktopLayout layout = winapi::desktopLayout();
    // Windows keeps its primary screen at the origin; a Linux desktop may place it
    // anywhere (beside a screen on its left, say). The edges are found relative to
    // the screen, and the answer is given where windows are placed: on the desktop.
    const QPoint origin = layout.screen.topLeft();
    // Right and bottom as edges (one past the last pixel) keep the arithmetic plain.
    int left = 0, top = 0, right = layout.screen.width(), bottom = layout.screen.height();
    if (layout.autoHide)
        return QRect(left, top, right - left, bottom - top).translated(origin);
    const QRect bar = layout.taskbar.translated(-origin);
    const int barRight = bar.x() + bar.width();
    const int barBottom = bar.y() + bar.height();
    const bool vertical = bar.height() >= bar.width();
    if (bar.top() == 0 && bar.left() == 0) {
        if (vertical)
            left = barRight;
        else
            top = barBottom;
    } else {
        if (vertical)
            right = bar.left();
        else
            bottom = bar.top();
    }
    return QRect(left, top, right - left, bottom - top).translated(origin);
}

void PumpWindowMessages(QWidget *window)
{
    Q_UNUSED(window);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void InitWindowTools()
{
}
