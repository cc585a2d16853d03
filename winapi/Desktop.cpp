/*
 * Works out the taskbar's rectangle from the difference between the screen's geometry and its
 * available part, unless an installed layout overrides the real screen.
 */
#include "Desktop.h"

#include <QGuiApplication>
#include <QScreen>

namespace winapi {

namespace {

std::optional<DesktopLayout> gInstalled;

} // namespace

DesktopLayout desktopLayoutFrom(const QRect &geometry, const QRect &available)
{
    DesktopLayout layout;
    layout.screen = geometry;
    const QRect g = geometry;
    const QRect a = available.intersected(geometry);
    if (a.isEmpty() || a == g) {
        layout.autoHide = true;
        layout.taskbar = QRect(g.left(), g.bottom() + 1, g.width(), 0);
    } else if (a.left() > g.left()) {
        layout.taskbar = QRect(g.left(), g.top(), a.left() - g.left(), g.height());
    } else if (a.top() > g.top()) {
        layout.taskbar = QRect(g.left(), g.top(), g.width(), a.top() - g.top());
    } else if (a.right() < g.right()) {
        layout.taskbar = QRect(a.right() + 1, g.top(), g.right() - a.right(), g.height());
    } else {
        // QRect's bottom() is the last row inside, hence the + 1: a 1920x1080 screen at 0,0 with
        // 1040 rows available has a.bottom() 1039, so the strip starts at 1040 and is 1079 - 1039
        // = 40 high.
        layout.taskbar = QRect(g.left(), a.bottom() + 1, g.width(), g.bottom() - a.bottom());
    }
    return layout;
}

DesktopLayout desktopLayout()
{
    if (gInstalled)
        return *gInstalled;
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a screen, empty rectangles give an auto-hidden taskbar.
    if (!screen)
        return desktopLayoutFrom(QRect(), QRect());
    return desktopLayoutFrom(screen->geometry(), screen->availableGeometry());
}

void setDesktopLayout(const std::optional<DesktopLayout> &layout)
{
    gInstalled = layout;
}

} // namespace winapi
