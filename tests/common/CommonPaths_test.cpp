/*
 * Checks how the common folders are derived from environment variables, and what comes out when a
 * folder is missing, linked, blocked or unnamed. Each fixture test points the per-user, all-users
 * and programs folders into its own temporary root, then calls InitCommonPaths or a single getter
 * and compares the result. The folder globals outlive a test, so TearDown clears them before the
 * fixture's members put the environment back. A test that needs another environment nests a
 * further ScopedEnv, which undoes itself at the end of its block.
 */
#include "vexaCommonPaths.h"
#include "vexaFileTools.h"

#include "ShellFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Sets an environment variable for one test and puts the old state back.
class ScopedEnv
{
public:
    // Keeps the pointer NAME without copying the text, so the name must outlive the object. No
    // value removes the variable, while an empty string is handed to qputenv as a value.
    ScopedEnv(const char *name, const std::optional<QString> &value) : FName(name)
    {
        // qgetenv gives an empty array for an unset variable as well as for an empty one. FOld
        // therefore stays unset unless the variable existed, and the destructor can tell the two
        // apart.
        if (qEnvironmentVariableIsSet(name))
            FOld = qgetenv(name);
        if (value)
            qputenv(name, value->toUtf8());
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (FOld)
            qputenv(FName, *FOld);
        else
            qunsetenv(FName);
    }
    // A copy would restore the variable a second time, perhaps after a later change.
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *FName;
    std::optional<QByteArray> FOld;
};

// A private machine: per-user data, all-users data and programs in a temporary folder.
struct PathsFixture : testing::Test
{
    // The order of the members matters: the paths are built from root and the guards from the
    // paths. Destruction runs backwards, so the environment is restored before the folder is
    // deleted.
    QTemporaryDir root;
    QString user = root.path() + QStringLiteral("/user-data");
    QString common = root.path() + QStringLiteral("/machine-data");
    QString programs = root.path() + QStringLiteral("/programs");
    ScopedEnv xdg{"XDG_DATA_HOME", user};
    ScopedEnv machine{winapi::kCommonAppDataEnv, common};
    ScopedEnv programFiles{winapi::kProgramFilesEnv, programs};

    void TearDown() override
    {
        common::setExeDir(QString());
        common::setAppDataDir(QString());
        common::setCommonAppDataDir(QString());
        common::setCommonLibDir(QString());
    }
};

} // namespace

TEST_F(PathsFixture, StartUpCreatesTheMakerFoldersAndFallsBackToTheUserFolderForTheLibrary)
{
    ASSERT_TRUE(root.isValid());
    // Neither data folder exists yet below the root, so start-up has to make the parents as well.
    InitCommonPaths();
    EXPECT_EQ(AppDataDir, user + QStringLiteral("/vexa/"));
    EXPECT_EQ(CommonAppDataDir, common + QStringLiteral("/vexa/"));
    EXPECT_TRUE(AppDataDirExists());
    EXPECT_TRUE(CommonAppDataDirExists());
    // The library folder is never created; while it is missing the per-user folder stands in.
    EXPECT_EQ(CommonLibDir, AppDataDir);
    EXPECT_EQ(ExeDir, QCoreApplication::applicationDirPath() + QLatin1Char('/'));
}

TEST_F(PathsFixture, AnExistingLibraryFolderIsUsed)
{
    ASSERT_TRUE(QDir().mkpath(programs + QStringLiteral("/vexa/common/Lib")));
    InitCommonPaths();
    EXPECT_EQ(CommonLibDir, programs + QStringLiteral("/vexa/common/Lib/"));
    EXPECT_TRUE(CommonLibDirExists());
}

TEST_F(PathsFixture, ALinkedLibraryFolderCountsWhenItsTargetExists)
{
    ASSERT_TRUE(QDir().mkpath(programs + QStringLiteral("/vexa/common")));
    const QString target = root.path() + QStringLiteral("/elsewhere");
    const QString link = programs + QStringLiteral("/vexa/common/Lib");
    // The link is made before its target, so the first start-up meets a dangling link.
    ASSERT_TRUE(QFile::link(target, link));
    InitCommonPaths();
    EXPECT_EQ(CommonLibDir, AppDataDir) << "dangling link";
    ASSERT_TRUE(QDir().mkpath(target));
    // The second call must judge the folder anew and replace the fallback stored by the first.
    InitCommonPaths();
    // The link's own path is kept, not the path it leads to.
    EXPECT_EQ(CommonLibDir, link + QLatin1Char('/'));
}

TEST_F(PathsFixture, AFolderThatCannotBeMadeKeepsItsText)
{
    // A file where the data folder should be: creating the maker folder fails silently.
    QFile blocker(common);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    InitCommonPaths();
    // Unlike the library folder, this one has no fallback: the text stays although the folder is
    // missing.
    EXPECT_EQ(CommonAppDataDir, common + QStringLiteral("/vexa/"));
    EXPECT_FALSE(CommonAppDataDirExists());
}

TEST_F(PathsFixture, LibraryFolderWithoutAProgramsFolderNamesNothing)
{
    ScopedEnv none{winapi::kProgramFilesEnv, QString()};
    const QString lib = GetCommonLibDir();
    // The answer is 260 null characters, which differs from an empty string.
    EXPECT_EQ(lib, QString(260, QChar(0)));
    // Neither the text nor a file name joined to it may find anything, not even
    // a file of that name in the current folder.
    EXPECT_FALSE(common::folderExists(lib));
    EXPECT_FALSE(QFile::exists(lib + QStringLiteral("EventMsg.dll")));
    InitCommonPaths();
    EXPECT_EQ(CommonLibDir, AppDataDir);
}

TEST_F(PathsFixture, ProgramsFolderIsTrimmedOfBlanksAndControlCharacters)
{
    ScopedEnv padded{winapi::kProgramFilesEnv, QStringLiteral(" \t/opt/programs\r\n ")};
    // The getter does not look at the disk, so /opt/programs need not exist.
    EXPECT_EQ(GetCommonLibDir(), QStringLiteral("/opt/programs/vexa/common/Lib/"));
}

TEST(MakerFolders, BuiltBelowTheShellFolder)
{
    struct Case { const char *shell; const char *expected; };
    const Case cases[] = {
        {"/home/ann/.local/share", "/home/ann/.local/share/vexa/"},
        {"/var/lib/", "/var/lib/vexa/"},
        // A folder the shell cannot give: the maker's folder directly below the root.
        {"", "/vexa/"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(common::makerFolderBelow(QString::fromUtf8(c.shell)), QString::fromUtf8(c.expected)) << c.shell;
}

TEST_F(PathsFixture, ShellFoldersFollowTheEnvironment)
{
    EXPECT_EQ(GetSpecialFolderPath(winapi::CSIDL_APPDATA), user);
    EXPECT_EQ(GetSpecialFolderPath(winapi::CSIDL_COMMON_APPDATA), common);
    EXPECT_EQ(GetSpecialFolderPath(winapi::CSIDL_PROGRAM_FILES), programs);
    EXPECT_EQ(GetSpecialFolderPath(winapi::CSIDL_WINDOWS), QString());
    EXPECT_EQ(GetSpecialFolderPath(-1), QString());
    // Numbers outside the known range give an empty text, as does a known folder without a
    // counterpart here.
    EXPECT_EQ(GetSpecialFolderPath(100000), QString());
    {
        // A relative XDG_DATA_HOME is not a folder to use.
        ScopedEnv relative{"XDG_DATA_HOME", QStringLiteral("relative/data")};
        EXPECT_EQ(GetSpecialFolderPath(winapi::CSIDL_APPDATA), QDir::homePath() + QStringLiteral("/.local/share"));
    }
    {
        ScopedEnv unset{winapi::kCommonAppDataEnv, std::nullopt};
        EXPECT_EQ(GetSpecialFolderPath(winapi::CSIDL_COMMON_APPDATA), QStringLiteral("/var/lib"));
    }
}

TEST_F(PathsFixture, InstallerTempResourcesOnlyWhenTheFolderExists)
{
    EXPECT_EQ(GetInstallerTempResourcesDir(), QString()) << "before start-up";
    InitCommonPaths();
    EXPECT_EQ(GetInstallerTempResourcesDir(), QString());
    ASSERT_TRUE(QDir().mkpath(CommonAppDataDir + QStringLiteral("TempResources")));
    // The folder was made after start-up, so the getter must look at the disk on each call.
    EXPECT_EQ(GetInstallerTempResourcesDir(), CommonAppDataDir + QStringLiteral("TempResources/"));
}
