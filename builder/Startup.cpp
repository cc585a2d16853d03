#include "builder.h"

#include "HelpIntfs.h"
#include "QHHTMLHelp.h"
#include "QVZ_PLXMain.h"

#include "Forms.h"
#include "Graphics.h"
#include "vexaStartup.h"

namespace builder {

void runStartup()
{
    RunCommonStartup();
    InitializeHtmlHelp();
    // Text must measure as the forms were laid out, with Tahoma.
    classlib::registerFallbackFonts();
}

void runFinalization()
{
    FinalizeHtmlHelp();
    FinalizeHelpSystem();
}

QWidget *createMainWindow()
{
    TForm1::SetHelpFileName();
    auto *form = new TForm1;
    Application->SetTitle(QStringLiteral("QVZ - Dispersa"));
    return form;
}

} // namespace builder
