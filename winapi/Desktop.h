// The desktop the program's windows live on: the screen and where the taskbar
// (the desktop's panel) takes room from it. Qt tells the screen's whole geometry and
// the part left for windows; the band between them is the taskbar. Tests supply a
// layout of their own.
#pragma once

#include <QRect>

#include <optional>

namespace winapi {

struct DesktopLayout
{
    QRect screen;
    QRect taskbar;
    // True when the taskbar takes no room (hidden until the pointer reaches it, or absent).
    bool autoHide = false;
};

// The layout of the primary screen, or the one a test installed.
DesktopLayout desktopLayout();

// The layout for a screen of GEOMETRY of which AVAILABLE is left for windows: the
// taskbar is the band along the first edge (left, top, right, bottom) where they
// differ; with no such band the taskbar is auto-hidden, an empty strip at the bottom.
DesktopLayout desktopLayoutFrom(const QRect &geometry, const QRect &available);

// Installs LAYOUT for every later query; nullopt returns to the real screen.
void setDesktopLayout(const std::optional<DesktopLayout> &layout);

} // namespace winapi
