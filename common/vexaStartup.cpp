#include "vexaStartup.h"

#include "vexaCommonPaths.h"
#include "vexaDigiSign.h"
#include "vexaFileTools.h"
#include "vexaSystemInfo.h"
#include "vexaWindowTools.h"

namespace {

// The modules' initialisations in the order they must run: later modules read the
// locale, the folders, the version and the log that earlier ones set up.
// (Blank-comment lines keep each step on its own for readable history.)
using StartupStep = void (*)();
constexpr StartupStep kStartupOrder[] = {
    // 1. user-interface locale from the maker's registry key
    nullptr,
    //
    // 2. RegDeleteKeyExW bound at run time
    nullptr,
    //
    // 3. Windows version detection
    InitWindowsVersion,
    //
    // 4. maker folders and ExeDir
    InitCommonPaths,
    //
    // 5. log set-up and event-log registration
    nullptr,
    //
    // 6. window tools
    InitWindowTools,
    //
    // 7. the CultureInfo object
    nullptr,
    //
    // 8. Wow64 file-system redirection functions bound
    InitWow64Redirection,
    //
    // 9. signature-verification functions bound
    common::BindTrustFunctions,
    //
    // 10. theme resource library found and loaded
    nullptr,
    //
    // 11. the registered texts of CultureInfo
    nullptr,
};

} // namespace

void RunCommonStartup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    for (StartupStep step : kStartupOrder)
        if (step)
            step();
}
