#include "vexaStartup.h"

#include "vexaCommonPaths.h"
#include "vexaCommonRes.h"
#include "vexaDigiSign.h"
#include "vexaFileTools.h"
#include "vexaLocaleInit.h"
#include "vexaLocaleTools.h"
#include "vexaRegistryTools.h"
#include "vexaSystemInfo.h"
#include "vexaWindowTools.h"
#include "vexaloggingtools.h"

#include "LocaleData.h"

#include <atomic>

namespace {

std::atomic<bool> finished{false};

// The modules' initialisations in the order they must run: later modules read the
// locale, the folders, the version and the log that earlier ones set up.
// (Blank-comment lines keep each step on its own for readable history.)
using StartupStep = void (*)();
constexpr StartupStep kStartupOrder[] = {
    // 1. user-interface locale from the maker's registry key
    InitLocale,
    //
    // 2. RegDeleteKeyExW bound at run time
    common::bindRegDeleteKeyEx,
    //
    // 3. Windows version detection
    InitWindowsVersion,
    //
    // 4. maker folders and ExeDir
    InitCommonPaths,
    //
    // 5. log set-up and event-log registration
    InitLogging,
    //
    // 6. window tools
    InitWindowTools,
    //
    // 7. the CultureInfo object
    CreateCultureInfo,
    //
    // 8. Wow64 file-system redirection functions bound
    InitWow64Redirection,
    //
    // 9. signature-verification functions bound
    common::BindTrustFunctions,
    //
    // 10. theme resource library found and loaded
    InitCommonRes,
    //
    // 11. the registered texts of CultureInfo
    RegisterSharedTexts,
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
    // The program's format settings are read on first use from the calling thread's
    // locale; read them here, on the user-interface thread, before any worker can be
    // the first to log.
    FormatSettings();
    finished.store(true, std::memory_order_release);
}

namespace common {

bool startupFinished()
{
    return finished.load(std::memory_order_acquire);
}

} // namespace common
