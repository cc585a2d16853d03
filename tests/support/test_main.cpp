// Test entry shared by every test program: widgets need a QApplication, and tests
// run on the offscreen platform so no display is needed. A watchdog turns a test that
// hangs into a failure that names it.
#include "Watchdog.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gmock/gmock.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The registry store of a test run is its own, never the user's or the machine's.
    QTemporaryDir registry;
    if (!qEnvironmentVariableIsSet("DISPERSA_REGISTRY_DIR"))
        qputenv("DISPERSA_REGISTRY_DIR", registry.path().toLocal8Bit());
    QApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new testsupport::Watchdog);
    return RUN_ALL_TESTS();
}
