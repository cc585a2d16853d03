#include "builder.h"

#include "HelpIntfs.h"
#include "QHHTMLHelp.h"
#include "vexaStartup.h"

#include <QWidget>

namespace builder {

void runStartup()
{
    RunCommonStartup();
    InitializeHtmlHelp();
}

void runFinalization()
{
    FinalizeHtmlHelp();
    FinalizeHelpSystem();
}

QWidget *createMainWindow()
{
    // A bare window until the wizard's main form exists.
    auto *window = new QWidget;
    window->setWindowTitle(QStringLiteral("QVZ - Dispersa"));
    window->resize(640, 480);
    return window;
}

} // namespace builder
