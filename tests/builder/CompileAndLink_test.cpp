// The build's second step with stand-ins for the WiX tools that record how they were
// started: the argument vectors, the exit codes, cancelling, and what is deleted.
#include "BuilderTestSupport.h"

#include <gtest/gtest.h>

using namespace buildertest;

namespace {

const QString kCompiling = QStringLiteral("UpdateProgress(0, 0, 100, Compiling deployment information..., 0)");
// These constants are whole recorded lines, not bare captions. The final 0 is the cancel flag as
// it arrived, since the receiver records an update before its callback can change the flag.
const QString kCreating =
    QStringLiteral("UpdateProgress(0, 0, 100, Creating Tunewright Business deployment platform..., 0)");
// Compared with the result of errors(), which strips the "Error: " prefix, so the prefix is absent
// here.
const QString kCompileError = QStringLiteral("An error occurred compiling the deployment information.");
const QString kLinkError = QStringLiteral("An error occurred creating the Tunewright Business deployment platform.");

TEST(CompileAndLinkMsi, EachPathArrivesAsExactlyOneArgument)
{
    struct Case
    {
        const char *name;
        const char *folder;   // the program folder below the temporary folder
        const char *package;  // the package's name in the program folder's msi/
    };
    const Case cases[] = {
        {"blanks", "Program Files/Dispersa", "QVZ Dist.msi"},
        {"double quotes", "Tune \"wright\"/Dis\"persa", "Q\"VZ\".msi"},
        {"backslashes before a quote and at the end", "back\\\\\"slash\\/Dispersa", "QVZ\\\"Dist\\"},
        {"non-ASCII letters", "Programme/Dispérsa ÄÖÜ", "Paquet été.msi"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder(QString::fromUtf8(c.folder));
        ASSERT_TRUE(folder.ok());
        ASSERT_TRUE(folder.installRecordingTools());
        // Keeps the msi/ folder and swaps only the file name. This has to come before worker(),
        // which passes the package path to the constructor.
        folder.package = QFileInfo(folder.package).path() + QLatin1Char('/') + QString::fromUtf8(c.package);
        RecordingReceiver receiver;
        auto worker = folder.worker(&receiver);

        EXPECT_TRUE(worker->CompileAndLinkMsi());
        EXPECT_EQ(recordedArguments(folder.candle()),
                  (QStringList{"-nologo", folder.production, "-out", folder.object}));
        EXPECT_EQ(recordedArguments(folder.light()), (QStringList{"-nologo", folder.object, "-out", folder.package}));
        EXPECT_EQ(receiver.reports, (QStringList{kCompiling, kCreating}));
    }
}

// Exit codes of the two tools (-1: the tool is missing) and what follows from them.
TEST(CompileAndLinkMsi, OnlyExitCodeZeroOfBothToolsSucceeds)
{
    // For example, "linker fails" lets the compiler exit with 0 and the linker with 3. The linker
    // has then written its argument file, so lightRuns is true, the answer is false and one link
    // error is expected.
    struct Case
    {
        const char *name;
        int candle;
        int light;
        bool answer;
        const char *error;  // "" for none
        bool lightRuns;
    };
    // A missing linker gives the same report as a failing one, but lightRuns is false because no
    // script was there to write the argument file. The code 255 shows that failure is not tied to
    // the value 1.
    const Case cases[] = {
        {"both succeed", 0, 0, true, "", true},
        {"compiler fails", 1, 0, false, "compile", false},
        {"compiler ends with 255", 255, 0, false, "compile", false},
        {"compiler missing", -1, 0, false, "compile", false},
        {"linker fails", 0, 3, false, "link", true},
        {"linker missing", 0, -1, false, "link", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        ASSERT_TRUE(folder.ok());
        ASSERT_TRUE(folder.installRecordingTools());
        // A negative code removes the script so that the tool cannot be started; other codes go
        // into the ".exit" file the script reads when it ends.
        for (const auto &[tool, code] : {std::pair{folder.candle(), c.candle}, std::pair{folder.light(), c.light}}) {
            if (code < 0) {
                ASSERT_TRUE(QFile::remove(tool));
            } else {
                ASSERT_TRUE(setToolExitCode(tool, code));
            }
        }
        // What the tools would have written: the object file and the debug file.
        const QString pdb = QFileInfo(folder.package).path() + QStringLiteral("/QVZDist.wixpdb");
        ASSERT_TRUE(writeFile(folder.object, "object"));
        ASSERT_TRUE(writeFile(pdb, "pdb"));
        RecordingReceiver receiver;
        auto worker = folder.worker(&receiver);

        EXPECT_EQ(worker->CompileAndLinkMsi(), c.answer);
        const QString error = QLatin1String(c.error) == QLatin1String("compile") ? kCompileError
            : QLatin1String(c.error) == QLatin1String("link")                    ? kLinkError
                                                                                  : QString();
        // Comparing the whole list also rules out a second report for the same failure.
        EXPECT_EQ(receiver.errors(), error.isEmpty() ? QStringList() : QStringList{error});
        EXPECT_EQ(toolRan(folder.light()), c.lightRuns);
        // The intermediate files go only after a successful link.
        EXPECT_EQ(QFileInfo::exists(folder.object), !c.answer);
        EXPECT_EQ(QFileInfo::exists(pdb), !c.answer);
    }
}

// After a successful link the intermediate files go, but never the package, whatever
// its name; a deletion that fails changes nothing about the answer.
TEST(CompileAndLinkMsi, TheCleanUpAfterTheLinkKeepsThePackageAndTheAnswer)
{
    // In the middle three cases the package has the path of a file the clean-up would otherwise
    // delete. The one with "msi/../wix" names the object file through a different string, so
    // comparing path texts would miss the match.
    struct Case
    {
        const char *name;
        const char *package;  // below the program folder
        bool undeletable;     // the intermediate files are folders with content, which cannot be deleted
    };
    const Case cases[] = {
        {"package in the msi folder", "msi/QVZDist.msi", false},
        {"package named like the debug file", "msi/QVZDist.wixpdb", false},
        {"package named like the object file in the wix folder", "wix/QVZDistInst.wixobj", false},
        {"package named like the object file by another path", "msi/../wix/QVZDistInst.wixobj", false},
        {"intermediate files that cannot be deleted", "msi/QVZDist.msi", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        ASSERT_TRUE(folder.ok());
        ASSERT_TRUE(folder.installRecordingTools());
        folder.package = folder.root + QLatin1String(c.package);
        // Mirrors the debug file's name rule: "msi/QVZDist.msi" gives "msi/QVZDist.wixpdb", and a
        // package already called "QVZDist.wixpdb" gives its own path.
        const QString pdb = QFileInfo(folder.package).path() + QLatin1Char('/')
            + QFileInfo(folder.package).completeBaseName() + QStringLiteral(".wixpdb");
        // What the tools would have written: the object file, the debug file, and the
        // package, over the one whose name it has.
        for (const QString &intermediate : {folder.object, pdb}) {
            if (c.undeletable) {
                ASSERT_TRUE(QDir().mkpath(intermediate + QStringLiteral("/kept")));
            } else {
                ASSERT_TRUE(writeFile(intermediate, "intermediate"));
            }
        }
        // Written after the intermediates so that a shared path ends up holding "package". In the
        // reverse order the content check below would fail even if nothing had been deleted.
        ASSERT_TRUE(writeFile(folder.package, "package"));
        RecordingReceiver receiver;
        auto worker = folder.worker(&receiver);

        EXPECT_TRUE(worker->CompileAndLinkMsi());
        EXPECT_EQ(receiver.errors(), QStringList());
        EXPECT_EQ(readAll(folder.package), QByteArray("package"));
        for (const QString &intermediate : {folder.object, pdb}) {
            // Canonical paths resolve the ".." spelling. A deleted file has an empty canonical
            // path, which differs from the package's, so it is still checked; an intermediate that
            // is the package itself is skipped.
            if (QFileInfo(intermediate).canonicalFilePath() != QFileInfo(folder.package).canonicalFilePath()) {
                EXPECT_EQ(QFileInfo::exists(intermediate), c.undeletable) << intermediate.toStdString();
            }
        }
    }
}

// With no extension to replace, the debug file's name is empty and there is nothing to delete
// beside the package. Appending ".wixpdb" to "QVZDist" would instead hit the unrelated file placed
// here.
TEST(CompileAndLinkMsi, APackageWithoutExtensionDeletesNoDebugFile)
{
    ProgramFolder folder;
    ASSERT_TRUE(folder.ok());
    ASSERT_TRUE(folder.installRecordingTools());
    folder.package = QFileInfo(folder.package).path() + QStringLiteral("/QVZDist");
    const QString unrelated = folder.package + QStringLiteral(".wixpdb");
    ASSERT_TRUE(writeFile(unrelated, "not ours"));
    // A null receiver also leaves the error event unbound, so this runs the step with nobody
    // listening.
    auto worker = folder.worker(nullptr);

    EXPECT_TRUE(worker->CompileAndLinkMsi());
    EXPECT_TRUE(QFileInfo::exists(unrelated));
}

TEST(CompileAndLinkMsi, ACancelBeforeAToolStopsTheStepWithoutAReport)
{
    // The expected reports include the update that triggered the cancel, because it is recorded
    // first. Comparing the full list shows that no error line follows it.
    struct Case
    {
        const char *name;
        const char *cancelOn;  // the caption on which the receiver sets the flag
        bool candleRuns;
        QStringList reports;
    };
    const Case cases[] = {
        {"before the compiler", "Compiling deployment information...", false, {kCompiling}},
        {"before the linker", "Creating Tunewright Business deployment platform...", true, {kCompiling, kCreating}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        ASSERT_TRUE(folder.ok());
        ASSERT_TRUE(folder.installRecordingTools());
        ASSERT_TRUE(writeFile(folder.object, "object"));
        RecordingReceiver receiver;
        // The flag is a reference, so setting it here reaches the worker when the update returns,
        // before the tool that the caption announces.
        receiver.onUpdate = [&](const QString &caption, WordBool &cancel) {
            if (caption == QLatin1String(c.cancelOn))
                cancel = -1;
        };
        auto worker = folder.worker(&receiver);

        EXPECT_FALSE(worker->CompileAndLinkMsi());
        EXPECT_EQ(receiver.reports, c.reports);
        EXPECT_EQ(toolRan(folder.candle()), c.candleRuns);
        EXPECT_FALSE(toolRan(folder.light()));
        // The object file stays even when the compiler has run, since the clean-up belongs to a
        // successful link.
        EXPECT_TRUE(QFileInfo::exists(folder.object));
    }
}

// An empty result means there is no debug file to look for. Only the last dot of the file name
// counts: "Setup.1.0.msi" becomes "Setup.1.0.wixpdb", while the dots in "/out.msi/v1.2/Setup"
// belong to folders and give nothing. A name that is all extension, such as ".msi", also gives
// nothing, but a trailing dot counts as an empty extension.
TEST(GetWixPdbName, ReplacesTheExtensionOfTheFileName)
{
    struct Case
    {
        const char *package;
        const char *debugFile;
    };
    const Case cases[] = {
        {"/out/Setup.MSI", "/out/Setup.wixpdb"},
        {"/out/QVZDist.msi", "/out/QVZDist.wixpdb"},
        {"/out/Setup", ""},
        {"/out/.msi", ""},
        {".msi", ""},
        {"", ""},
        {"/out.msi/v1.2/Setup", ""},
        {"/out.msi/v1.2/Setup.msi", "/out.msi/v1.2/Setup.wixpdb"},
        {"/out/Setup.1.0.msi", "/out/Setup.1.0.wixpdb"},
        {"/out/Setup.", "/out/Setup.wixpdb"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TBuildMSIThread::GetWixPdbName(QString::fromUtf8(c.package)), QString::fromUtf8(c.debugFile))
            << c.package;
}

} // namespace
