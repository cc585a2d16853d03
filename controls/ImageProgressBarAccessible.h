// What screen readers learn of the image progress bar: a progress bar with its range
// and position, or a busy one while the indeterminate block slides.
#pragma once

class TImageProgressBar;

namespace kit {

// Registers the bar's accessibility with Qt; safe to call more than once. Every bar
// calls it before anything can ask about it, since Qt keeps the first interface it
// made for an object.
void installImageProgressBarAccessibility();

// Tell screen readers that the bar's position, or its mode, changed.
void notifyProgressValueChanged(TImageProgressBar *bar);
void notifyProgressBusyChanged(TImageProgressBar *bar);

} // namespace kit
