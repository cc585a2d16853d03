// How a screen reader's press reaches the controls: the press answers at once and the
// click follows from the event loop, as Qt's own buttons do, so a click that opens a
// modal dialog does not hold the screen reader's call until the dialog closes.
#pragma once

#include <functional>

class QWidget;

namespace classlib {

// Runs CLICK for CONTROL once the event loop takes it up, provided CONTROL is enabled
// both now and then. A control destroyed meanwhile takes the click with it; one
// disabled meanwhile (a window locked for a build) drops it, as a disabled button
// refuses a click.
void pressFromEventLoop(QWidget *control, std::function<void()> click);

} // namespace classlib
