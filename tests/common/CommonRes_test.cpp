/*
 * Checks which copy of Quorvane.dll the start-up step loads, what remains when the chosen copy
 * does not load, and how a running installer or update tool is recognised. run lays out one Case
 * below a temporary root, sets the programs folder, program name, registry key and locale to
 * match, and calls InitCommonRes; the tests then read the global CommonResHandle. These settings
 * belong to the whole process, so SetUp saves what it must and TearDown puts it back. The loops
 * release the handle before the folder of their case is deleted.
 */
#include "Authenticode.h"
#include "ResourceFileCheck.h"
#include "ResourceModules.h"
#include "TempRegistry.h"
#include "TestPaths.h"
#include "vexaCommonPaths.h"
#include "vexaCommonRes.h"
#include "vexaDigiSign.h"
#include "vexaLocaleInit.h"
#include "vexaRegistryTools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Bit flags, to be joined in Case::copies: inLibrary | inTempResources is 1 + 4 = 5 and places two
// copies.
enum Place : unsigned {
    inLibrary = 1,         // the shared library folder below the programs folder
    besideProgram = 2,     // the program's own folder
    inTempResources = 4,   // the installer's TempResources folder
    inFrenchLibrary = 8,   // the "fr" sub-folder of the library folder
    inWorkingFolder = 16,  // the working folder, with no TempResources folder at all
    damagedInLibrary = 32, // a file of that name in the library folder that is no library
    oversizedInLibrary = 64, // a library in the library folder larger than a module may be
};

enum class Library { sound, damaged, oversized };

struct Case
{
    // Shown with a failed check, to tell the rows of a table apart.
    const char *what;
    unsigned copies;
    const char *program;   // the running program's file name
    bool installerKey;     // the maker's installer key exists (spelt in other letter case)
    bool french;
    // Null means that no copy may be loaded.
    const char *expected;  // the folder (relative to the case's root) the loaded copy is in
};

class CommonRes : public testing::Test
{
protected:
    void SetUp() override
    {
        FCommon = CommonAppDataDir;
        FProgramFiles = qgetenv("DISPERSA_PROGRAM_FILES");
        // Needed beside the saved text, since qgetenv does not tell an empty variable from an
        // unset one.
        FHadProgramFiles = qEnvironmentVariableIsSet("DISPERSA_PROGRAM_FILES");
        FWorking = QDir::currentPath();
        // Signatures are checked against the fixtures' test authority.
        FTrustFolder = winapi::trustFolder();
        // Remembered so that TearDown releases the trust functions only if this fixture bound
        // them.
        FTrustBound = common::TrustFunctionsBound();
        winapi::setTrustFolder(testpaths::fixture("signing/trust"));
        common::BindTrustFunctions();
    }
    void TearDown() override
    {
        common::setCommonAppDataDir(FCommon);
        if (FHadProgramFiles)
            qputenv("DISPERSA_PROGRAM_FILES", FProgramFiles);
        else
            qunsetenv("DISPERSA_PROGRAM_FILES");
        // run moves the working folder into a temporary root that does not outlast its case.
        QDir::setCurrent(FWorking);
        common::setProgramFileName(QString());
        common::setCurrentLocale(liNone, QStringLiteral("en"));
        // Covers a module still loaded when a test ends before its own release.
        releaseHandle();
        winapi::setTrustFolder(FTrustFolder);
        if (!FTrustBound)
            common::ReleaseTrustFunctions();
    }

    // Zeroing the handle keeps a second call from freeing the same module again; TearDown calls
    // this after the loops have already done so.
    static void releaseHandle()
    {
        winapi::FreeResourceModule(CommonResHandle);
        CommonResHandle = 0;
    }

    // A failed ASSERT leaves only this function: the failure is recorded, but run carries on with
    // the case.
    static void placeLibrary(const QString &folder, Library kind = Library::sound)
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString target = folder + QStringLiteral("/Quorvane.dll");
        if (kind == Library::damaged) {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("MZ not a library");
            return;
        }
        // QFile::copy does not overwrite an existing file, so inLibrary and oversizedInLibrary
        // cannot be joined in one case: both name the same target.
        ASSERT_TRUE(QFile::copy(testpaths::fixture("resources/test-module.rcc"), target));
        // Sound but for zeros after its tree, taking no room on disk.
        if (kind == Library::oversized) {
            // One byte above the limit is the smallest size that must be refused. The cast makes
            // the addition 64 bits wide.
            ASSERT_TRUE(QFile::resize(target, qint64(winapi::kResourceModuleLimit) + 1));
        }
    }

    // Lays out one case below ROOT and runs the start-up step.
    static void run(const QString &root, const Case &c)
    {
        const QString library = root + QStringLiteral("/pf/vexa/common/Lib");
        qputenv("DISPERSA_PROGRAM_FILES", (root + QStringLiteral("/pf")).toLocal8Bit());
        // Set directly, without InitCommonPaths; the TempResources folder is looked for below this
        // path.
        common::setCommonAppDataDir(root + QStringLiteral("/common/vexa/"));
        QDir().mkpath(root + QStringLiteral("/app"));
        QDir().mkpath(root + QStringLiteral("/work"));
        // The working folder differs from the program's folder, so a bare file name taken as a
        // candidate would show up as a copy loaded from "work".
        QDir::setCurrent(root + QStringLiteral("/work"));
        // The library folder comes into being only with a copy placed in it, so a case without one
        // of the library flags has no such folder.
        if (c.copies & inLibrary)
            placeLibrary(library);
        if (c.copies & damagedInLibrary)
            placeLibrary(library, Library::damaged);
        if (c.copies & oversizedInLibrary)
            placeLibrary(library, Library::oversized);
        if (c.copies & inFrenchLibrary)
            placeLibrary(library + QStringLiteral("/fr"));
        if (c.copies & besideProgram)
            placeLibrary(root + QStringLiteral("/app"));
        if (c.copies & inTempResources)
            placeLibrary(root + QStringLiteral("/common/vexa/TempResources"));
        if (c.copies & inWorkingFolder)
            placeLibrary(root + QStringLiteral("/work"));

        const QString program = root + QStringLiteral("/app/") + QString::fromLatin1(c.program);
        // The update tool is judged by its version data and signature, so a real file must stand
        // at the program's path. The other programs are named but never created.
        if (QString::fromLatin1(c.program).startsWith(QLatin1String("update-stub")))
            QFile::copy(testpaths::fixture(QStringLiteral("theme/") + QString::fromLatin1(c.program)), program);
        common::setProgramFileName(program);
        if (c.installerKey) {
            TvexaRegistry reg;
            reg.SetRootKey(HKEY_LOCAL_MACHINE);
            ASSERT_TRUE(reg.CreateKey(QStringLiteral("\\SOFTWARE\\VEXA\\Installer")));
        }
        // The locale must be set before the search, as "fr" names the sub-folder to be tried.
        common::setCurrentLocale(c.french ? liFrench : liNone, c.french ? QStringLiteral("fr") : QStringLiteral("en"));
        InitCommonRes();
    }

    testsupport::TempRegistry store;

private:
    QString FCommon, FWorking, FTrustFolder;
    bool FTrustBound = false;
    QByteArray FProgramFiles;
    bool FHadProgramFiles = false;
};

} // namespace

TEST_F(CommonRes, FindsTheThemeLibraryInItsSearchOrder)
{
    // Rows differ in as little as possible. The three update-stub files run with the same copies
    // in place, and only the one signed by the maker gets the TempResources copy. Likewise
    // "setup.TMP" needs both its extension and the installer key: without the key, or with ".exe"
    // at the end, the library copy is loaded.
    const Case cases[] = {
        {"library before the program's folder", inLibrary | besideProgram, "dispersa", false, false, "pf/vexa/common/Lib"},
        {"the program's folder without a library folder", besideProgram, "dispersa", false, false, "app"},
        {"the installer's copy for a running installer", inLibrary | inTempResources, "setup.TMP", true, false,
         "common/vexa/TempResources"},
        {"no installer key: the library", inLibrary | inTempResources, "setup.tmp", false, false, "pf/vexa/common/Lib"},
        {"not the installer's temporary copy", inLibrary | inTempResources, "setup.exe", true, false,
         "pf/vexa/common/Lib"},
        {"the installer's copy for the maker's update tool", inLibrary | inTempResources, "update-stub-maker.exe", false,
         false, "common/vexa/TempResources"},
        {"an update tool without the maker's signature", inLibrary | inTempResources, "update-stub.exe", false, false,
         "pf/vexa/common/Lib"},
        {"an update tool signed by another company", inLibrary | inTempResources, "update-stub-other.exe", false,
         false, "pf/vexa/common/Lib"},
        {"the update tool without a TempResources copy", inLibrary, "update-stub-maker.exe", false, false,
         "pf/vexa/common/Lib"},
        {"the language's sub-folder", inLibrary | inFrenchLibrary | besideProgram, "dispersa", false, true,
         "pf/vexa/common/Lib/fr"},
        {"English ignores the language folder", inLibrary | inFrenchLibrary, "dispersa", false, false,
         "pf/vexa/common/Lib"},
        {"no TempResources folder: a bare name is no candidate", inWorkingFolder, "setup.tmp", true, false, nullptr},
        {"no copy anywhere", 0, "dispersa", true, false, nullptr},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        // A key made for one case must not reach the next: the third row creates the installer key
        // and the fourth expects none.
        testsupport::TempRegistry fresh;
        run(dir.path(), c);
        if (c.expected) {
            // The full path is compared, since the copies have equal contents. For "app" it is the
            // case's root followed by "/app/Quorvane.dll".
            EXPECT_EQ(winapi::ResourceModuleFileName(CommonResHandle),
                      dir.path() + u'/' + QString::fromLatin1(c.expected) + QStringLiteral("/Quorvane.dll"))
                << c.what;
            // Finding a known resource shows that the module can be read, beyond having a name.
            EXPECT_TRUE(winapi::findResource(CommonResHandle, winapi::kRtRcData, QStringLiteral("GREETING")))
                << c.what;
        } else {
            EXPECT_EQ(CommonResHandle, HMODULE(0)) << c.what;
            EXPECT_EQ(GetCommonResFileName(), QString()) << c.what;
        }
        // Must come before the end of the loop body, where the folder holding the loaded file is
        // removed.
        releaseHandle();
    }
}

// The search settles on the first copy that exists and does not go on when loading it fails. The
// file name still tells which copy was chosen, although the handle is zero.
TEST_F(CommonRes, ALibraryThatDoesNotLoadLeavesTheHandleZero)
{
    for (const Place library : {damagedInLibrary, oversizedInLibrary}) {
        SCOPED_TRACE(library == damagedInLibrary ? "damaged" : "larger than a module may be");
        QTemporaryDir dir;
        testsupport::TempRegistry fresh;
        // The copy beside the program is sound and would load, so a zero handle proves that it was
        // not tried.
        run(dir.path(), {"does not load", unsigned(library | besideProgram), "dispersa", false, false, nullptr});
        EXPECT_EQ(CommonResHandle, HMODULE(0));
        EXPECT_EQ(GetCommonResFileName(), dir.path() + QStringLiteral("/pf/vexa/common/Lib/Quorvane.dll"));

        // Without a programs folder the library folder names nothing; the program's copy serves.
        qputenv("DISPERSA_PROGRAM_FILES", QByteArray());
        // Runs on the same layout, and the handle is zero at this point, so no module is lost by
        // searching again.
        InitCommonRes();
        EXPECT_EQ(winapi::ResourceModuleFileName(CommonResHandle), dir.path() + QStringLiteral("/app/Quorvane.dll"));
        releaseHandle();
    }
}

TEST_F(CommonRes, InstallerAndUpdateToolAreRecognisedByNameVersionAndSignature)
{
    struct NameCase { const char *name; bool installer; };
    // Only the last extension counts, in any letter case: "setup.tmp.exe" ends in ".exe", "tmp"
    // has no extension, and in "/x.tmp/setup" the dot belongs to the folder.
    const NameCase names[] = {
        {"/x/setup.tmp", true}, {"/x/SETUP.TMP", true}, {"/x/is-1.tmp", true},
        {"/x/setup.tmp.exe", false}, {"/x/tmp", false}, {"/x.tmp/setup", false},
    };
    for (const NameCase &c : names)
        EXPECT_EQ(IsInvokerInstaller(QString::fromLatin1(c.name)), c.installer) << c.name;

    struct StubCase { const char *file; bool stub; };
    // Damaged version data and a missing file must give a plain false, not an error.
    const StubCase stubs[] = {
        {"theme/update-stub-maker.exe", true},
        {"theme/update-stub-other.exe", false},
        {"theme/update-stub.exe", false},
        {"signing/sha256.exe", false}, // the maker's, but not the update tool
        {"pe/no-version.exe", false},
        {"pe/broken-version-root-length.exe", false},
        {"theme/missing.exe", false},
    };
    for (const StubCase &c : stubs)
        EXPECT_EQ(IsInvokerUpdateStub(testpaths::fixture(QString::fromLatin1(c.file))), c.stub) << c.file;

    EXPECT_FALSE(GetIsProdInstallerRunning());
    TvexaRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // Spelt differently from the key in run, yet both must be found: the lookup ignores letter
    // case.
    ASSERT_TRUE(reg.CreateKey(QStringLiteral("\\Software\\Vexa\\INSTALLER")));
    EXPECT_TRUE(GetIsProdInstallerRunning());
    // With the registry throwing, the exception must not reach the caller, and the answer is true.
    winapi::setRegistryFault([](const char *) { throw std::runtime_error("registry unavailable"); });
    const bool whenFailing = GetIsProdInstallerRunning();
    winapi::setRegistryFault(nullptr);
    EXPECT_TRUE(whenFailing);
}
