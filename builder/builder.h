// The deployment builder: the program's start-up and its window.
#pragma once

class QWidget;

namespace builder {

// Runs the start-up order of the platform utilities, then the program's own.
void runStartup();

// Finalises the program's modules, in the reverse order of their start-up.
void runFinalization();

// Creates the program's main window.
QWidget *createMainWindow();

} // namespace builder
