// Small window helpers: a window's system menu on or off, the taskbar's place and
// state, the screen's work area, and a message pump.
#pragma once

#include <QRect>

class QWidget;

// Sets or clears WINDOW's system menu and with it its close button (and, as on
// Windows, the minimise and maximise buttons that live in that menu, which come
// back with it); every other window flag stays as it was. A visible window stays
// visible.
void ShowSystemMenu(QWidget *window, bool Show);

// The taskbar's rectangle in screen coordinates.
QRect GetTaskbarRect();
// Whether the taskbar always takes its room (it is not auto-hidden).
bool IsTaskbarAlwaysVisible();
// The primary screen less the taskbar's edge; the whole screen when the taskbar
// hides itself. In desktop coordinates: from (0, 0) when the screen starts there.
QRect GetWorkArea();

// Processes the pending events of the user-interface thread. WINDOW is accepted
// for the callers' sake: Qt dispatches per thread, not per window.
void PumpWindowMessages(QWidget *window = nullptr);

// The window-tools module's start-up step; it has nothing to prepare that other
// modules could see.
void InitWindowTools();
