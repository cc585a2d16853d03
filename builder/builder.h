// The deployment builder: the program's start-up and its window.
#pragma once

class QWidget;

namespace builder {

// Runs the start-up order of the platform utilities, then the program's own. Needs
// the application object.
void runStartup();

// Finalises the program's modules, in the reverse order of their start-up.
void runFinalization();

// Sets the help file, creates the main window (the wizard) and gives the application
// its title; the caller owns the window.
QWidget *createMainWindow();

} // namespace builder
