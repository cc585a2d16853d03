// What screen readers learn of a speed button: a button named by its caption (without
// the accelerator's ampersand) that can be pressed.
#pragma once

namespace classlib {

// Registers the accessibility of speed buttons and their descendants with Qt; safe to
// call more than once. Every speed button calls it before anything can ask about it:
// an interface made before the registration would stay a nameless object for the
// button's whole life, since Qt keeps the first interface it made for an object.
void installSpeedButtonAccessibility();

} // namespace classlib
