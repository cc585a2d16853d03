// The program's entry: start-up of the modules, then the main window and the message loop.
#include "ProcessRunner.h"
#include "builder.h"

#include <QApplication>
#include <QWidget>
#include <memory>

int main(int argc, char **argv)
{
    // Before anything can start a program: a build reads its tools' exit codes.
    winapi::restoreChildExitStatuses();
    QApplication app(argc, argv);
    builder::runStartup();
    std::unique_ptr<QWidget> window(builder::createMainWindow());
    window->show();
    const int exitCode = app.exec();
    window.reset();
    builder::runFinalization();
    return exitCode;
}
