// What screen readers learn of a speed button: a button named by its caption (without
// the accelerator's ampersand) that can be pressed.
#pragma once

namespace classlib {

// Registers the accessibility of speed buttons and their descendants with Qt; safe to
// call more than once.
void installSpeedButtonAccessibility();

} // namespace classlib
