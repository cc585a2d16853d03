/*
 * Runs the common start-up in a child copy of this test program and checks what it leaves behind.
 * The parent test prepares a registry store, a log of an earlier run and two copies of a theme
 * library, then passes the folders on in environment variables. The child runs the start-up, tries
 * to change its results and prints them as key=value lines, which runStartupChild collects into a
 * map. The parent compares the map with what it prepared, once with a writable machine root and
 * once with a read-only one.
 */
#include "DebugOutput.h"
#include "ResourceModules.h"
#include "TempRegistry.h"
#include "TestPaths.h"
#include "vexaCommonPaths.h"
#include "vexaCommonRes.h"
#include "vexaDigiSign.h"
#include "vexaLocaleInit.h"
#include "vexaLocaleTools.h"
#include "vexaRegistryTools.h"
#include "vexaStartup.h"
#include "vexaSystemInfo.h"
#include "vexaloggingtools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

// Runs only as a child of the test below, so that the once-only start-up runs in a
// process of its own: reports what the start-up left behind, one "key=value" a line.
TEST(StartupOrderChild, DISABLED_RunsTheStartUp)
{
    // Must come first: the refusals and the reported values below all depend on the state it sets.
    RunCommonStartup();
    // The failed check serves as a log entry, which the parent expects at the end of the log as "]
    // child started", without the leading "&". The child has to carry on after it to report
    // anything.
    Assert(false, QStringLiteral("&child started"));
    // From here on the start-up state is fixed: every attempt to set it is refused, and
    // the values reported below are still start-up's.
    const bool refusals[] = {
        !common::setExeDir(QStringLiteral("/elsewhere/")),
        !common::setAppDataDir(QStringLiteral("/elsewhere/")),
        !common::setCommonAppDataDir(QStringLiteral("/elsewhere/")),
        !common::setCommonLibDir(QStringLiteral("/elsewhere/")),
        !common::setLogFileName(QStringLiteral("/elsewhere/other.log")),
        !common::setCurrentLocale(liGerman, QStringLiteral("de")),
        !common::setCultureInfo(nullptr),
    };
    // The temporary from toUtf8() lives until the end of the printf statement, so the pointer
    // stays valid while it is printed.
    const auto report = [](const char *key, const QString &value) {
        std::printf("%s=%s\n", key, value.toUtf8().constData());
    };
    // Prints 1 only if all seven setters returned false; a single accepted value turns it into 0.
    report("refused", QString::number(std::all_of(std::begin(refusals), std::end(refusals), [](bool r) { return r; })));
    report("exeDir", ExeDir);
    report("commonData", CommonAppDataDir);
    report("locale", QString::number(int(CurrentLocaleID)));
    report("code", CurrentLocaleCode);
    report("thread", QString::number(GetThreadLocale()));
    report("log", LogFileName);
    QFile log(LogFileName);
    // The parent reads one line per fact, so only the first line of the log arrives as logText.
    // Had the earlier log survived, that line would be "earlier run" and the parent's check of the
    // ending would fail. A log that cannot be opened gives an empty text, which fails too.
    report("logText", log.open(QIODevice::ReadOnly) ? QString::fromLatin1(log.readAll()).trimmed() : QString());
    report("wizard", CultureInfo ? CultureInfo->TranslateNativeString(QStringLiteral("wizard")) : QString());
    report("theme", winapi::ResourceModuleFileName(CommonResHandle));
    report("deleteBound", QString::number(common::RegDeleteKeyExBound != nullptr));
    report("trustBound", QString::number(common::TrustFunctionsBound()));
    report("ntFamily", QString::number(IsWinNTFamily()));
    // Output to a pipe is buffered in blocks, so the facts are pushed out before the process shuts
    // down.
    std::fflush(stdout);
}

namespace {

// Starts the child and returns its facts. A child that fails or hangs is recorded as a test
// failure, but the map is still returned; the caller then finds empty values for the missing keys.
QMap<QString, QString> runStartupChild(const QString &root, const QString &registry)
{
    QProcess child;
    // The child inherits this process's environment, and just the four variables below are
    // replaced, so that its registry and data folders lie in the temporary ones.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPERSA_REGISTRY_DIR"), registry);
    env.insert(QStringLiteral("DISPERSA_COMMON_APPDATA"), root + QStringLiteral("/common"));
    env.insert(QStringLiteral("DISPERSA_PROGRAM_FILES"), root + QStringLiteral("/pf"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/home"));
    child.setProcessEnvironment(env);
    // Starting the same executable is what lets the parent compare exeDir with its own folder. The
    // filter picks the one child test, and gtest would skip it for its DISABLED_ prefix without
    // the second flag.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=StartupOrderChild.DISABLED_RunsTheStartUp"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    EXPECT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    QMap<QString, QString> facts;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        // Splits at the first '=', so a value may contain more of them: "code=fr" gives the key
        // "code" and the value "fr". Lines without '=' or with an empty key are dropped, as are
        // gtest's progress lines, which begin with '['. Its note about the filter may get in under
        // a key that is never looked up.
        const qsizetype eq = line.indexOf('=');
        if (eq > 0 && !line.startsWith('['))
            facts.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return facts;
}

} // namespace

TEST(StartupOrder, TheProgramsStartUpRunsEveryStepInOrderAlsoForAStandardUser)
{
    // Each pass builds its own folder and store, so the second cannot find keys that the first
    // one's start-up wrote.
    for (bool standardUser : {false, true}) {
        QTemporaryDir dir;
        testsupport::TempRegistry store;
        {
            // The inner block destroys the registry object before the root is made read-only and
            // its file is read.
            TvexaRegistry reg;
            reg.SetRootKey(HKEY_LOCAL_MACHINE);
            ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\SOFTWARE\\vexa"), true));
            ASSERT_TRUE(reg.WriteString(QStringLiteral("Locale"), QStringLiteral("French")));
        }
        // Comes after the locale was written, as this setup needs a writable root itself.
        if (standardUser)
            store.makeReadOnly(HKEY_LOCAL_MACHINE);
        QFile machine(winapi::registryStoreFile(HKEY_LOCAL_MACHINE));
        ASSERT_TRUE(machine.open(QIODevice::ReadOnly));
        // Kept to show at the end that a start-up without write access left the file unchanged
        // byte for byte.
        const QByteArray machineBefore = machine.readAll();
        machine.close();

        // A log of an earlier run, and the theme library with its French variant.
        const QString logs = dir.path() + QStringLiteral("/common/vexa/logs");
        ASSERT_TRUE(QDir().mkpath(logs));
        QFile old(logs + QStringLiteral("/Common.log"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("earlier run\r\n");
        old.close();
        const QString library = dir.path() + QStringLiteral("/pf/vexa/common/Lib");
        ASSERT_TRUE(QDir().mkpath(library + QStringLiteral("/fr")));
        // Both places get the same module, so the two copies differ only in their path, and the
        // theme check below relies on that path.
        ASSERT_TRUE(QFile::copy(testpaths::fixture("resources/test-module.rcc"), library + QStringLiteral("/Quorvane.dll")));
        ASSERT_TRUE(QFile::copy(testpaths::fixture("resources/test-module.rcc"),
                                library + QStringLiteral("/fr/Quorvane.dll")));

        // This process closes the store before the child works on the same folder.
        winapi::closeRegistryStore();
        const QMap<QString, QString> facts = runStartupChild(dir.path(), store.path());
        EXPECT_EQ(facts.value(QStringLiteral("refused")), QStringLiteral("1")) << "start-up state set after start-up";
        EXPECT_EQ(facts.value(QStringLiteral("exeDir")), QCoreApplication::applicationDirPath() + u'/');
        EXPECT_EQ(facts.value(QStringLiteral("commonData")), dir.path() + QStringLiteral("/common/vexa/"));
        EXPECT_EQ(facts.value(QStringLiteral("locale")), QString::number(int(liFrench))) << standardUser;
        EXPECT_EQ(facts.value(QStringLiteral("code")), QStringLiteral("fr"));
        // 1036 is 0x040C, the Windows locale identifier for French as used in France. The stored
        // name "French" thus has to reach the locale, the code and the thread.
        EXPECT_EQ(facts.value(QStringLiteral("thread")), QStringLiteral("1036"));
        // The log folder is below the folders set up before it; the earlier log is gone.
        EXPECT_EQ(facts.value(QStringLiteral("log")), logs + QStringLiteral("/Common.log"));
        // Only the ending is compared, because the entry starts with a prefix that closes with
        // "]".
        EXPECT_TRUE(facts.value(QStringLiteral("logText")).endsWith(QStringLiteral("] child started")))
            << facts.value(QStringLiteral("logText")).toStdString();
        EXPECT_FALSE(facts.value(QStringLiteral("logText")).contains(QStringLiteral("earlier run")));
        EXPECT_EQ(facts.value(QStringLiteral("wizard")), QStringLiteral("Wizard"));
        // The theme library was found after the locale was chosen: the French copy.
        EXPECT_EQ(facts.value(QStringLiteral("theme")), library + QStringLiteral("/fr/Quorvane.dll"));
        EXPECT_EQ(facts.value(QStringLiteral("deleteBound")), QStringLiteral("1"));
        // Trust verification is bound although this system is no NT version the
        // version detection knows.
        EXPECT_EQ(facts.value(QStringLiteral("ntFamily")), QStringLiteral("0"));
        EXPECT_EQ(facts.value(QStringLiteral("trustBound")), QStringLiteral("1"));

        winapi::closeRegistryStore();
        const bool registered = RegKeyExists(HKEY_LOCAL_MACHINE, QString::fromUtf16(common::kEventLogKey));
        // The event log key must exist after a start-up with a writable machine root and be absent
        // after one with a read-only root. In both cases the child must still exit with 0.
        EXPECT_EQ(registered, !standardUser);
        if (standardUser) {
            ASSERT_TRUE(machine.open(QIODevice::ReadOnly));
            EXPECT_EQ(machine.readAll(), machineBefore) << "nothing is written to the machine's root";
        }
    }
}
