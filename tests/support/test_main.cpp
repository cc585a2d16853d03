// Test entry shared by every test program: widgets need a QApplication, and tests
// run on the offscreen platform so no display is needed. A watchdog turns a test that
// hangs into a failure that names it.
#include "Watchdog.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gmock/gmock.h>

#include <optional>

namespace {

// Points VARIABLE at a folder of this run's own when nobody has set it. A child that
// inherits the variable (a death test, a program a test starts and kills) makes no
// folder of its own, so none is left behind when it is killed.
void giveOwnFolderUnlessSet(const char *variable, std::optional<QTemporaryDir> &folder)
{
    if (qEnvironmentVariableIsSet(variable))
        return;
    folder.emplace();
    qputenv(variable, folder->path().toLocal8Bit());
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The registry store of a test run is its own, never the user's or the machine's.
    std::optional<QTemporaryDir> registry;
    giveOwnFolderUnlessSet("DISPERSA_REGISTRY_DIR", registry);
    // Without a runtime folder Qt makes one in the temporary folder and leaves it there.
    std::optional<QTemporaryDir> runtime;
    giveOwnFolderUnlessSet("XDG_RUNTIME_DIR", runtime);
    QApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new testsupport::Watchdog);
    return RUN_ALL_TESTS();
}
