// The WiX compiler and linker stand-ins run as the builder runs them: as programs
// from the staged wix/ folder, judged by exit code, output files and the package.
#include "MsiTables.h"
#include "TestPaths.h"
#include "Unprivileged.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

using ::testing::Contains;
using ::testing::EndsWith;
using ::testing::StartsWith;

struct ToolRun {
    int exitCode = -1;
    QString errors;
};

QProcessEnvironment environmentWith(const QString &name, const QString &value)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(name, value);
    return env;
}

// IGNORED: a signal the tool starts with ignored, as a launcher may leave it; 0 for none.
ToolRun runTool(const QString &tool, const QStringList &args,
                const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(), int ignored = 0)
{
    QProcess process;
    process.setProcessEnvironment(env);
    if (ignored != 0)
        process.setChildProcessModifier([ignored] { ::signal(ignored, SIG_IGN); });
    process.setWorkingDirectory(QDir::rootPath());  // paths must not depend on it
    process.start(testpaths::stageDir() + QStringLiteral("wix/") + tool, args);
    // The bound only keeps a tool that hangs from hanging the suite.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

ToolRun candle(const QString &source, const QString &object,
               const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    return runTool(QStringLiteral("candle.exe"), {"-nologo", source, "-out", object}, env);
}

ToolRun light(const QString &object, const QString &package,
              const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    return runTool(QStringLiteral("light.exe"), {"-nologo", object, "-out", package}, env);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

using Entries = std::vector<std::string>;

// Every entry below DIR, hidden ones included, by its path relative to DIR, sorted.
Entries contentsOf(const QString &dir)
{
    Entries found;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.push_back(QDir(dir).relativeFilePath(it.next()).toStdString());
    std::sort(found.begin(), found.end());
    return found;
}

const char kSource[] = R"wxs(<?xml version="1.0" encoding="utf-8"?>
<?define ProductVersion="2.5.0.7"?>
<?define SourceFolder="$(sys.SOURCEFILEDIR)"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="Tool Test" Language="1033" Version="$(var.ProductVersion)"
           Manufacturer="Tests" UpgradeCode="6A1D0C52-7B3E-4F8A-9D21-3C4B5A6D7E8F">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine" />
    <Media Id="1" Cabinet="tools.cab" EmbedCab="yes" />
    <Property Id="PRICE" Value="costs $5, $$6 or $(var.ProductVersion)" />
    <Property Id="HERE" Value="$(sys.SOURCEFILEDIR)|$(sys.SOURCEFILEPATH)" />
    <Property Id="ODD" Value="@ODD@" />
    <Condition Message="Needs $Main">NOT ($Main = 2)</Condition>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFilesFolder">
        <Directory Id="APPDIR" Name="Tool Test">
          <Component Id="Main" Guid="2F9E8D7C-6B5A-4C3D-8E1F-0A9B8C7D6E5F">
            <File Id="Payload" Name="payload.bin" DiskId="1" Source="@PAYLOAD@" KeyPath="yes" />
            <File Id="Relative" DiskId="1" Source="relative file.txt" />
            @MAIN@
          </Component>
          <Component Id="Cleanup" Guid="3A0F9E8D-7C6B-4D5E-9F20-1B0C9D8E7F60">
            <CreateFolder />
            <RemoveFile Id="OnUninstall" Name="settings.ini" On="uninstall" />
            <RemoveFile Id="OnBoth" ShortName="LOGFILE.TXT" Name="log file.txt" On="both" Directory="ProgramFilesFolder" />
            <RemoveFile Id="OnInstall" Name="*.tmp" On="install" Property="APPDIR" />
            @CLEANUP@
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="All" Level="1">
      <ComponentRef Id="Main" />
      <ComponentRef Id="Cleanup" />
    </Feature>
  </Product>
</Wix>
)wxs";

// A folder laid out as a build lays it out, with names that need quoting and escaping.
class WixToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        root = m_temp.path() + QStringLiteral("/build folder & co");
        payloadDir = root + QStringLiteral("/odd 'names' #1 [x] 100%; \u00fc");
        outDir = root + QStringLiteral("/msi out");
        ASSERT_TRUE(QDir().mkpath(payloadDir));
        ASSERT_TRUE(QDir().mkpath(outDir));
        payload = payloadDir + QStringLiteral("/My $etup (v2).exe");
        payloadBytes = QByteArray(70000, '\0');
        for (int i = 0; i < payloadBytes.size(); ++i)
            payloadBytes[i] = char((i * 7919) >> 3);
        ASSERT_TRUE(writeFile(payload, payloadBytes));
        package = outDir + QStringLiteral("/Tool Test.msi");
        useSourceFolder(root);
    }

    // Puts the source, its object and the file it names by a relative path in FOLDER.
    void useSourceFolder(const QString &folder)
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(writeFile(folder + QStringLiteral("/relative file.txt"), "relative\r\n"));
        sourceDir = folder;
        source = folder + QStringLiteral("/Tool Source.wxs");
        object = folder + QStringLiteral("/Tool Source.wixobj");
    }

    void writeSource(const QString &main = QString(), const QString &cleanup = QString(),
                     const QString &payloadPath = QString(), const QString &odd = QStringLiteral("plain"))
    {
        QString text = QString::fromUtf8(kSource);
        text.replace(QStringLiteral("@ODD@"), odd);
        QString escaped = (payloadPath.isNull() ? payload : payloadPath).toHtmlEscaped();
        text.replace(QStringLiteral("@PAYLOAD@"), escaped);
        text.replace(QStringLiteral("@MAIN@"), main);
        text.replace(QStringLiteral("@CLEANUP@"), cleanup);
        ASSERT_TRUE(writeFile(source, text.toUtf8()));
    }

    // Files and folders the tools left in the output folder under names of their own.
    QStringList leftovers(const QString &dir) const
    {
        return QDir(dir).entryList({QStringLiteral(".wixtool-*")}, QDir::Files | QDir::Dirs | QDir::Hidden);
    }

    QTemporaryDir m_temp;
    QString root, payloadDir, outDir, payload, sourceDir, source, object, package;
    QByteArray payloadBytes;
};

TEST_F(WixToolsTest, BuildsThePackageFromPathsWithBlanksAndOddCharacters)
{
    writeSource();
    const ToolRun compiled = candle(source, object);
    ASSERT_EQ(compiled.exitCode, 0) << compiled.errors.toStdString();
    EXPECT_TRUE(compiled.errors.isEmpty());
    const ToolRun linked = light(object, package);
    ASSERT_EQ(linked.exitCode, 0) << linked.errors.toStdString();
    EXPECT_TRUE(linked.errors.isEmpty());

    EXPECT_TRUE(QFileInfo(package).isFile());
    EXPECT_TRUE(QFileInfo(outDir + QStringLiteral("/Tool Test.wixpdb")).isFile());
    EXPECT_TRUE(leftovers(outDir).isEmpty());
    EXPECT_TRUE(leftovers(root).isEmpty());

    const testmsi::Table files = testmsi::readTable(package, QStringLiteral("File"));
    ASSERT_TRUE(files.ok) << files.error.toStdString();
    EXPECT_EQ(files.value("Payload", "FileName"), "payload.bin");
    EXPECT_EQ(files.value("Payload", "FileSize"), QString::number(payloadBytes.size()));
    // A File without Name takes its source's name; a relative source is found beside the source.
    EXPECT_EQ(files.value("Relative", "FileName"), "relative file.txt");
    EXPECT_EQ(files.value("Relative", "FileSize"), "10");

    const testmsi::Table props = testmsi::readTable(package, QStringLiteral("Property"));
    EXPECT_EQ(props.value("ProductVersion", "Value"), "2.5.0.7");
    // A '$' that starts no variable stays as written, in values and in conditions; "$$" is one '$'.
    EXPECT_EQ(props.value("PRICE", "Value"), "costs $5, $6 or 2.5.0.7");
    // The source's own folder and path, not those of a copy the tools made of it.
    EXPECT_EQ(props.value("HERE", "Value"), root + "/|" + source);
    const testmsi::Table conditions = testmsi::readTable(package, QStringLiteral("LaunchCondition"));
    EXPECT_EQ(conditions.value("NOT ($Main = 2)", "Description"), "Needs $Main");

    const testmsi::Table removes = testmsi::readTable(package, QStringLiteral("RemoveFile"));
    ASSERT_TRUE(removes.ok) << removes.error.toStdString();
    const QList<QStringList> expected = {
        {"OnUninstall", "Cleanup", "settings.ini", "APPDIR", "2"},
        {"OnBoth", "Cleanup", "LOGFILE.TXT|log file.txt", "ProgramFilesFolder", "3"},
        {"OnInstall", "Cleanup", "*.tmp", "APPDIR", "1"},
    };
    EXPECT_EQ(removes.rows.size(), expected.size());
    for (const QStringList &row : expected)
        EXPECT_EQ(removes.row(row.first()), row) << row.first().toStdString();
}

// A launcher that ignores SIGCHLD, so as to leave no zombies, would make wixl's exit
// code unreadable and every run a failure.
TEST_F(WixToolsTest, ToolsStartedWithChildExitsIgnoredStillReadWixlsResult)
{
    writeSource();
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const ToolRun compiled = runTool(QStringLiteral("candle.exe"), {"-nologo", source, "-out", object}, env, SIGCHLD);
    ASSERT_EQ(compiled.exitCode, 0) << compiled.errors.toStdString();
    const ToolRun linked = runTool(QStringLiteral("light.exe"), {"-nologo", object, "-out", package}, env, SIGCHLD);
    ASSERT_EQ(linked.exitCode, 0) << linked.errors.toStdString();
    EXPECT_TRUE(testmsi::readTable(package, QStringLiteral("File")).ok);
}

TEST_F(WixToolsTest, ALinkReplacesAnEarlierPackage)
{
    writeSource();
    ASSERT_TRUE(writeFile(package, "an older package"));
    ASSERT_EQ(candle(source, object).exitCode, 0);
    ASSERT_EQ(light(object, package).exitCode, 0);
    EXPECT_TRUE(testmsi::readTable(package, QStringLiteral("File")).ok);
}

TEST_F(WixToolsTest, TheDebugFileIsNamedAfterThePackage)
{
    writeSource();
    ASSERT_EQ(candle(source, object).exitCode, 0);
    // name of the package -> name of the debug file beside it, or none
    const QStringList cases[] = {
        {"Setup.MSI", "Setup.wixpdb"},
        {"two.dots.msi", "two.dots.wixpdb"},
        {"NoExtension", ""},
        {".msi", ""},
    };
    for (const QStringList &c : cases) {
        SCOPED_TRACE(c.at(0).toStdString());
        const QString dir = root + QStringLiteral("/pdb ") + QString::number(&c - cases) + u'/';
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_EQ(light(object, dir + c.at(0)).exitCode, 0);
        QStringList expected = {c.at(0)};
        if (!c.at(1).isEmpty())
            expected << c.at(1);
        QStringList found = QDir(dir).entryList(QDir::Files | QDir::Hidden);
        expected.sort();
        found.sort();
        EXPECT_EQ(found, expected);
    }
}

struct FailureCase {
    const char *name;
    const char *main;      // added to the Main component
    const char *cleanup;   // added to the Cleanup component
    const char *replace;   // text of the source to replace ...
    const char *with;      // ... by this
    bool missingPayload;
    bool failsInCandle;
    int exitCode;
    const char *message;   // part of what the failing tool says; "@DIR@" is the source's folder
    const char *folder = "";  // the source's folder below the build folder, else the build folder
};

const FailureCase kFailures[] = {
    {"not well-formed", "", "", "</Product>", "", false, true, 1, "Tool Source.wxs("},
    {"unsupported element", "<Environment Id=\"Env\" Name=\"X\" Value=\"1\" />", "", "", "", false, true, 1,
     "Component[Main]/Environment[Env]"},
    {"extension element", "<util:XmlFile xmlns:util=\"http://schemas.microsoft.com/wix/UtilExtension\" Id=\"X\" />",
     "", "", "", false, true, 1, "outside the WiX namespace"},
    {"wrong root", "", "", "schemas.microsoft.com/wix/2006/wi", "example.com/other", false, true, 1, "root element"},
    {"undefined variable", "", "", "Name=\"Tool Test\"", "Name=\"$(var.Missing)\"", false, true, 1, "Missing"},
    {"missing payload", "", "", "", "", true, false, 3, "cannot read the file"},
    {"wixl warns", "", "", "KeyPath=\"yes\"", "KeyPath=\"yes\" Bogus=\"1\"", false, false, 4, "Bogus"},
    {"RemoveFile without On", "", "<RemoveFile Id=\"NoMode\" Name=\"x.ini\" />", "", "", false, false, 1, "On="},
    {"RemoveFile Id used twice", "", "<RemoveFile Id=\"OnBoth\" Name=\"x.ini\" On=\"both\" />", "", "", false, false, 1,
     "used twice"},
    {"undefined variable, source folder holding $(", "", "", "Name=\"Tool Test\"", "Name=\"$(var.Missing)\"", false, true,
     1, "Missing", "src $(var.ProductVersion) $(x"},
    {"missing payload beside a source folder holding $(", "", "", "Source=\"relative file.txt\"",
     "Source=\"gone $$(x).txt\"", false, false, 3, "cannot read the file '@DIR@/gone $(x).txt'", "src $(x"},
    {"$$ escape before an undefined variable", "", "", "Name=\"Tool Test\"", "Name=\"$$$(var.Missing)\"", false, true,
     1, "Missing"},
    {"File name holding an unescaped $(", "<File Id=\"Odd\" Name=\"a $(b).txt\" DiskId=\"1\" Source=\"relative file.txt\" />",
     "", "", "", false, true, 1, "invalid variable b"},
};

TEST_F(WixToolsTest, AFailedRunExitsNonZeroAndLeavesNoOutput)
{
    for (const FailureCase &c : kFailures) {
        SCOPED_TRACE(c.name);
        useSourceFolder(*c.folder ? root + u'/' + QString::fromUtf8(c.folder) : root);
        const QString message = QString::fromUtf8(c.message).replace(QStringLiteral("@DIR@"), sourceDir);
        writeSource(c.main, c.cleanup, c.missingPayload ? payloadDir + QStringLiteral("/gone.exe") : QString());
        if (*c.replace) {
            QFile f(source);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            QString text = QString::fromUtf8(f.readAll());
            f.close();
            ASSERT_TRUE(text.contains(c.replace));
            ASSERT_TRUE(writeFile(source, text.replace(c.replace, c.with).toUtf8()));
        }
        // What earlier runs left must not pass for this run's result.
        ASSERT_TRUE(writeFile(object, "stale object"));
        ASSERT_TRUE(writeFile(package, "stale package"));

        const ToolRun compiled = candle(source, object);
        if (c.failsInCandle) {
            EXPECT_EQ(compiled.exitCode, c.exitCode);
            EXPECT_TRUE(compiled.errors.contains(message)) << compiled.errors.toStdString();
            EXPECT_FALSE(QFileInfo::exists(object));
            continue;
        }
        ASSERT_EQ(compiled.exitCode, 0) << compiled.errors.toStdString();
        const ToolRun linked = light(object, package);
        EXPECT_EQ(linked.exitCode, c.exitCode);
        EXPECT_TRUE(linked.errors.contains(message)) << linked.errors.toStdString();
        EXPECT_FALSE(QFileInfo::exists(package));
        EXPECT_FALSE(QFileInfo::exists(outDir + QStringLiteral("/Tool Test.wixpdb")));
        EXPECT_TRUE(leftovers(outDir).isEmpty());
    }
}

struct OddPathCase {
    const char *name;
    const char *folder;    // the source's folder below the build folder
    const char *diskFile;  // a file made beside the source, or ""
    const char *main;      // added to the Main component
    const char *odd;       // the value of the property ODD as written
    const char *oddValue;  // ... and as the package holds it; "@DIR@" is the source's folder
    const char *fileId;    // a File row of the package ...
    const char *fileName;  // ... and its name
};

const OddPathCase kOddPaths[] = {
    {"source folder holding $(", "src $(var.ProductVersion) $(x", "", "",
     "$(sys.SOURCEFILEPATH) in $(var.SourceFolder)", "@DIR@/Tool Source.wxs in @DIR@/", "Relative",
     "relative file.txt"},
    {"$$(var.X) escape", "escape", "", "",
     "$$(var.ProductVersion) is $(var.ProductVersion), $$$(var.ProductVersion), $$$$(var.ProductVersion) $$ $",
     "$(var.ProductVersion) is 2.5.0.7, $2.5.0.7, $$(var.ProductVersion) $ $", "Relative", "relative file.txt"},
    {"File name holding $(", "names", "",
     "<File Id=\"Odd\" Name=\"a $$(b) $$(var.ProductVersion).txt\" DiskId=\"1\" Source=\"relative file.txt\" />",
     "plain", "plain", "Odd", "a $(b) $(var.ProductVersion).txt"},
    {"File named after its source, which holds $(", "source $(y", "c $(d).txt",
     "<File Id=\"FromDisk\" DiskId=\"1\" Source=\"c $$(d).txt\" />", "plain", "plain", "FromDisk", "c $(d).txt"},
};

TEST_F(WixToolsTest, OddPathsAndEscapesComeOutAsWritten)
{
    for (const OddPathCase &c : kOddPaths) {
        SCOPED_TRACE(c.name);
        useSourceFolder(root + u'/' + QString::fromUtf8(c.folder));
        if (*c.diskFile) {
            ASSERT_TRUE(writeFile(sourceDir + u'/' + QString::fromUtf8(c.diskFile), "from disk"));
        }
        writeSource(c.main, QString(), QString(), QString::fromUtf8(c.odd));
        const ToolRun compiled = candle(source, object);
        ASSERT_EQ(compiled.exitCode, 0) << compiled.errors.toStdString();
        const ToolRun linked = light(object, package);
        ASSERT_EQ(linked.exitCode, 0) << linked.errors.toStdString();
        EXPECT_TRUE(linked.errors.isEmpty()) << linked.errors.toStdString();

        const testmsi::Table props = testmsi::readTable(package, QStringLiteral("Property"));
        ASSERT_TRUE(props.ok) << props.error.toStdString();
        const QString expected = QString::fromUtf8(c.oddValue).replace(QStringLiteral("@DIR@"), sourceDir);
        EXPECT_EQ(props.value("ODD", "Value"), expected);
        EXPECT_EQ(props.value("HERE", "Value"), sourceDir + "/|" + source);
        const testmsi::Table files = testmsi::readTable(package, QStringLiteral("File"));
        EXPECT_EQ(files.value(c.fileId, "FileName"), c.fileName);
        if (*c.diskFile)
            EXPECT_EQ(files.value(c.fileId, "FileSize"), QString::number(qstrlen("from disk")));
        else
            EXPECT_EQ(files.value("Relative", "FileSize"), "10");
    }
}

TEST_F(WixToolsTest, AnOutputFolderThatCannotBeWrittenFails)
{
    writeSource();
    ASSERT_EQ(candle(source, object).exitCode, 0);
    ASSERT_TRUE(writeFile(root + QStringLiteral("/a file"), "x"));
    const QString targets[] = {
        root + QStringLiteral("/no such folder/Out.msi"),
        root + QStringLiteral("/a file/Out.msi"),
    };
    for (const QString &target : targets) {
        SCOPED_TRACE(target.toStdString());
        EXPECT_EQ(light(object, target).exitCode, 3);
        EXPECT_EQ(candle(source, target).exitCode, 3);
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

TEST_F(WixToolsTest, AnOutputFolderWithoutWritePermissionFails)
{
    RUN_THIS_TEST_UNPRIVILEGED();
    writeSource();
    ASSERT_EQ(candle(source, object).exitCode, 0);
    const QString locked = root + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    EXPECT_EQ(light(object, locked + QStringLiteral("/Out.msi")).exitCode, 3);
    EXPECT_TRUE(QDir(locked).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(WixToolsTest, LightTakesOnlyObjectsMadeByCandle)
{
    writeSource();
    ASSERT_EQ(candle(source, object).exitCode, 0);
    QFile f(object);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString made = QString::fromUtf8(f.readAll());
    f.close();
    ASSERT_TRUE(made.contains(QStringLiteral("<Product ")));
    // The object is preprocessed already: an instruction in it is not run a second time.
    const QString edited = root + QStringLiteral("/edited.wixobj");
    ASSERT_TRUE(writeFile(edited, QString(made)
                                      .replace(QStringLiteral("<Product "), QStringLiteral("<?define X=\"1\"?><Product "))
                                      .toUtf8()));
    // what light.exe is given -> part of what it says
    const std::pair<QString, const char *> cases[] = {
        {source, "not an object file"},
        {edited, "processing instruction 'define'"},
    };
    for (const auto &[input, message] : cases) {
        SCOPED_TRACE(message);
        const ToolRun linked = light(input, package);
        EXPECT_EQ(linked.exitCode, 1);
        EXPECT_TRUE(linked.errors.contains(message)) << linked.errors.toStdString();
        EXPECT_FALSE(QFileInfo::exists(package));
    }
}

TEST_F(WixToolsTest, WithoutWixlOnThePathBothToolsFail)
{
    writeSource();
    ASSERT_EQ(candle(source, object).exitCode, 0);
    const QProcessEnvironment emptyPath = environmentWith(QStringLiteral("PATH"), root);  // holds no wixl
    const ToolRun compiled = candle(source, root + QStringLiteral("/other.wixobj"), emptyPath);
    EXPECT_EQ(compiled.exitCode, 4);
    EXPECT_TRUE(compiled.errors.contains("wixl")) << compiled.errors.toStdString();
    const ToolRun linked = light(object, package, emptyPath);
    EXPECT_EQ(linked.exitCode, 4);
    EXPECT_FALSE(QFileInfo::exists(package));
}

// A wixl that, as the real one does while it writes, first makes a scratch file beside
// the output it is given, then does as FAKE_WIXL says: "fail" exits 1, "build" builds
// with the real wixl (REAL_WIXL), and "wait" writes down its process id and waits
// until something ends it, so that a test can stop a tool while its temporary files
// and its wixl child exist. It waits 30 s at most, so that a failed test does not
// leave it running. "inherits" fails when wixl holds any descriptor beyond the
// standard three (the shell's own copy of this script aside), else builds.
const char kFakeWixl[] = "#!/bin/sh\n"
                         "previous=\n"
                         "for arg in \"$@\"; do\n"
                         "  if [ \"$previous\" = -o ]; then out=$arg; : > \"$(dirname \"$arg\")/.gsf-save-FAKE\"; fi\n"
                         "  previous=$arg\n"
                         "done\n"
                         "case \"$FAKE_WIXL\" in\n"
                         "  fail) exit 1 ;;\n"
                         "  inherits)\n"
                         "    find /proc/$$/fd -mindepth 1 ! -name 0 ! -name 1 ! -name 2 -fprintf \"$out.held\" '%l\\n'\n"
                         "    grep -qvxF \"$(readlink -f \"$0\")\" \"$out.held\" && exit 1\n"
                         "    exec \"$REAL_WIXL\" \"$@\" ;;\n"
                         "  build) exec \"$REAL_WIXL\" \"$@\" ;;\n"
                         "esac\n"
                         "echo $$ > \"$WAITING_WIXL_PID.part\" && mv \"$WAITING_WIXL_PID.part\" \"$WAITING_WIXL_PID\"\n"
                         "exec sleep 30\n";

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

struct StopCase {
    const char *name;
    int first;           // the signal sent to the tool ...
    int second;          // ... and one sent after it, or 0
    bool toGroup;        // sent to the tool's whole process group, as Ctrl-C or a logout does
    int ignoredAtStart;  // a signal the tool is started with ignored (nohup), or 0
    int endsBy;          // the signal that ends the tool
};

const StopCase kStops[] = {
    {"SIGTERM", SIGTERM, 0, false, 0, SIGTERM},
    {"SIGINT", SIGINT, 0, false, 0, SIGINT},
    {"SIGHUP", SIGHUP, 0, false, 0, SIGHUP},
    {"Ctrl-C: SIGINT to the process group", SIGINT, 0, true, 0, SIGINT},
    {"a logout: SIGHUP to the process group", SIGHUP, 0, true, 0, SIGHUP},
    // Sent first, a SIGHUP that were caught would be the signal that ends the tool.
    {"SIGHUP under nohup is passed over, then SIGTERM", SIGHUP, SIGTERM, false, SIGHUP, SIGTERM},
    // The tool cannot clean up; its wixl must not run on.
    {"SIGKILL: the tool dies at once", SIGKILL, 0, false, 0, SIGKILL},
};

// A handle on the waiting wixl that stays valid after it ended; the wixl goes with it
// also when a check failed.
struct WixlHandle {
    explicit WixlHandle(pid_t pid) : fd(int(::syscall(SYS_pidfd_open, pid, 0))) {}
    ~WixlHandle()
    {
        if (fd < 0)
            return;
        ::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0);
        hasEnded();
        ::close(fd);
    }
    WixlHandle(const WixlHandle &) = delete;
    WixlHandle &operator=(const WixlHandle &) = delete;

    // The bound only keeps a wixl that runs on from hanging the suite.
    bool hasEnded() const
    {
        pollfd ended{fd, POLLIN, 0};
        return ::poll(&ended, 1, 10000) == 1;
    }

    int fd;
};

// Starts TOOL in a process group of its own with the stop signals at their defaults
// (the test runner may have them ignored), except IGNORED.
void startInOwnGroup(QProcess &process, const QString &tool, const QStringList &args, int ignored)
{
    process.setChildProcessModifier([ignored] {
        ::setpgid(0, 0);
        sigset_t stops;
        sigemptyset(&stops);
        for (const int s : kStopSignals) {
            ::signal(s, s == ignored ? SIG_IGN : SIG_DFL);
            sigaddset(&stops, s);
        }
        ::sigprocmask(SIG_UNBLOCK, &stops, nullptr);
    });
    process.setWorkingDirectory(QDir::rootPath());
    process.start(testpaths::stageDir() + QStringLiteral("wix/") + tool, args);
}

// Waits until the file exists; false when the process ended first. The bound only
// keeps a broken tool from hanging the suite.
bool waitForFile(const QString &path, QProcess &process)
{
    for (int i = 0; i < 3000; ++i) {
        if (QFileInfo::exists(path))
            return true;
        if (process.waitForFinished(20))
            return false;
    }
    return false;
}

// The process id the waiting fake wixl wrote down, 0 when there is none.
pid_t waitingWixl(const QString &pidFile)
{
    QFile pidText(pidFile);
    return pidText.open(QIODevice::ReadOnly) ? pid_t(pidText.readAll().trimmed().toLongLong()) : 0;
}

class WixToolsFakeWixlTest : public WixToolsTest {
protected:
    void SetUp() override
    {
        WixToolsTest::SetUp();
        fakeWixlDir = m_temp.path() + QStringLiteral("/fake wixl");
        ASSERT_TRUE(QDir().mkpath(fakeWixlDir));
        const QString wixl = fakeWixlDir + QStringLiteral("/wixl");
        ASSERT_TRUE(writeFile(wixl, kFakeWixl));
        ASSERT_TRUE(QFile::setPermissions(wixl, QFile::permissions(wixl) | QFileDevice::ExeOwner));
        writeSource();
        ASSERT_EQ(candle(source, object).exitCode, 0);  // with the real wixl
    }

    // Runs the tools with the fake wixl doing THEN, and TMP as their temporary folder.
    QProcessEnvironment fakeWixlEnvironment(const char *then, const QString &tmp,
                                            const QString &pidFile = QString()) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("REAL_WIXL"), QStandardPaths::findExecutable(QStringLiteral("wixl")));
        env.insert(QStringLiteral("PATH"), fakeWixlDir + u':' + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("FAKE_WIXL"), QString::fromUtf8(then));
        env.insert(QStringLiteral("TMPDIR"), tmp);
        env.insert(QStringLiteral("WAITING_WIXL_PID"), pidFile);
        return env;
    }

    // A folder that holds something already, as a user's folder does.
    QString folderInUse(const QString &path) const
    {
        if (!QDir().mkpath(path) || !writeFile(path + QStringLiteral("/earlier notes.txt"), "notes")
            || !writeFile(path + QStringLiteral("/.hidden"), "hidden"))
            return {};
        return path;
    }

    // The folders of one run below the build folder: the tools' temporary folder, the
    // file the waiting fake wixl writes its process id into, and an output folder that
    // holds something already (empty when it cannot be made).
    struct RunFolders {
        QString tmp;
        QString pidFile;
        QString output;
    };
    RunFolders runFolders(const QString &name) const
    {
        const QString runDir = root + u'/' + name;
        RunFolders folders{runDir + QStringLiteral("/tmp"), runDir + QStringLiteral("/wixl.pid"), {}};
        if (QDir().mkpath(folders.tmp))
            folders.output = folderInUse(runDir + QStringLiteral("/output folder"));
        return folders;
    }

    QString fakeWixlDir;
};

struct WixlEndCase {
    const char *name;
    const char *fakeWixl;  // what the fake wixl does after making its scratch file
    int exitCode;          // of light.exe
    Entries added;         // what the run adds to the package's folder
};

const WixlEndCase kWixlEnds[] = {
    {"wixl builds the package", "build", 0, {"Tool Test.msi", "Tool Test.wixpdb"}},
    {"wixl, holding no descriptor beyond the standard ones, builds the package", "inherits", 0,
     {"Tool Test.msi", "Tool Test.wixpdb"}},
    {"wixl fails", "fail", 4, {}},
};

TEST_F(WixToolsFakeWixlTest, WixlsScratchFilesNeverReachThePackagesFolder)
{
    for (const WixlEndCase &c : kWixlEnds) {
        SCOPED_TRACE(c.name);
        const QString runDir = root + QStringLiteral("/") + QString::fromUtf8(c.name);
        const QString tmp = runDir + QStringLiteral("/tmp");
        ASSERT_TRUE(QDir().mkpath(tmp));
        const QString packageDir = folderInUse(runDir + QStringLiteral("/package folder"));
        ASSERT_FALSE(packageDir.isEmpty());
        Entries expected = contentsOf(packageDir);
        expected.insert(expected.end(), c.added.begin(), c.added.end());
        std::sort(expected.begin(), expected.end());

        const ToolRun linked = light(object, packageDir + QStringLiteral("/Tool Test.msi"),
                                     fakeWixlEnvironment(c.fakeWixl, tmp));
        EXPECT_EQ(linked.exitCode, c.exitCode) << linked.errors.toStdString();
        EXPECT_EQ(contentsOf(packageDir), expected);
        EXPECT_EQ(contentsOf(tmp), Entries());
    }
}

TEST_F(WixToolsFakeWixlTest, AStoppedToolEndsWixlAndLeavesNothingBehind)
{
    int row = 0;
    for (const QString tool : {"candle.exe", "light.exe"}) {
        const bool isLight = tool == QStringLiteral("light.exe");
        for (const StopCase &c : kStops) {
            SCOPED_TRACE((tool + ": " + c.name).toStdString());
            const auto [tmp, pidFile, outputDir] = runFolders(QStringLiteral("stop ") + QString::number(++row));
            ASSERT_FALSE(outputDir.isEmpty());
            const Entries held = contentsOf(outputDir);
            const QString output = outputDir + (isLight ? QStringLiteral("/Stopped.msi") : QStringLiteral("/Stopped.wixobj"));

            QProcess process;
            process.setProcessEnvironment(fakeWixlEnvironment("wait", tmp, pidFile));
            startInOwnGroup(process, tool, {"-nologo", isLight ? object : source, "-out", output}, c.ignoredAtStart);
            ASSERT_TRUE(waitForFile(pidFile, process)) << process.readAllStandardError().toStdString();

            const pid_t wixl = waitingWixl(pidFile);
            ASSERT_GT(wixl, 0);
            const WixlHandle wixlHandle(wixl);
            ASSERT_GE(wixlHandle.fd, 0);
            EXPECT_THAT(contentsOf(tmp), Contains(StartsWith("wixtool-")));
            if (isLight) {
                EXPECT_THAT(contentsOf(outputDir), Contains(EndsWith(".gsf-save-FAKE")));
            }

            const pid_t target = c.toGroup ? -pid_t(process.processId()) : pid_t(process.processId());
            ASSERT_EQ(::kill(target, c.first), 0);
            if (c.second) {
                ASSERT_EQ(::kill(target, c.second), 0);
            }
            const bool ended = process.waitForFinished(60000);
            EXPECT_TRUE(ended);
            EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
            EXPECT_EQ(process.exitCode(), c.endsBy);
            EXPECT_TRUE(wixlHandle.hasEnded()) << "wixl runs on";

            if (c.endsBy != SIGKILL) {
                EXPECT_EQ(contentsOf(tmp), Entries());
                EXPECT_EQ(contentsOf(outputDir), held);
                EXPECT_TRUE(leftovers(root).isEmpty());
            }
            if (!ended) {
                process.kill();
                process.waitForFinished(10000);
            }
        }
    }
}

// What a name holds, as a test expects it: "nothing", "a folder", "a link to: <bytes>"
// or "a file: <bytes>".
std::string describeName(const QString &path)
{
    struct stat entry = {};
    const QByteArray name = QFile::encodeName(path);
    if (::lstat(name.constData(), &entry) != 0)
        return "nothing";
    if (S_ISDIR(entry.st_mode))
        return "a folder";
    QFile file(path);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    return (S_ISLNK(entry.st_mode) ? "a link to: " : "a file: ") + bytes.toStdString();
}

// Puts BYTES at PATH the way a build finishes its package: written under another name
// in the same folder, then renamed over whatever PATH held.
bool renameIntoPlace(const QString &path, const QByteArray &bytes)
{
    const QString part = path + QStringLiteral(".another-build");
    return writeFile(part, bytes)
        && ::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) == 0;
}

struct PackageNameCase {
    const char *name;
    std::function<bool(const QString &package)> atStart;    // what lies at the package's name as the link starts
    std::function<bool(const QString &package)> meanwhile;  // done to it while wixl runs
    std::string left;                                        // what the name holds once light.exe has ended
};

// Two builds from different program folders may write one package path; each holds
// only its own folder's lock. A link that fails or is stopped removes the package an
// earlier run left at its name, so that it cannot pass for this run's result, but
// never one that another build finished there while this run went on.
TEST_F(WixToolsFakeWixlTest, AFailedOrStoppedLinkRemovesOnlyWhatWasAtItsNameWhenItStarted)
{
    const auto nothing = [](const QString &) { return true; };
    const auto earlierPackage = [](const QString &package) { return writeFile(package, "an earlier run's package"); };
    const auto anotherBuildsPackage = [](const QString &package) {
        return renameIntoPlace(package, "another build's package");
    };
    const PackageNameCase cases[] = {
        {"nothing", nothing, nothing, "nothing"},
        {"an earlier run's package", earlierPackage, nothing, "nothing"},
        {"a package another build renamed into place during this run", nothing, anotherBuildsPackage,
         "a file: another build's package"},
        {"another build's package renamed over an earlier run's during this run", earlierPackage,
         anotherBuildsPackage, "a file: another build's package"},
        {"an earlier run's package written over in place during this run", earlierPackage,
         [](const QString &package) { return writeFile(package, "written over"); }, "a file: written over"},
        {"an earlier run's package put there through a link",
         [this](const QString &package) {
             return writeFile(root + QStringLiteral("/linked.msi"), "linked")
                 && QFile::link(root + QStringLiteral("/linked.msi"), package);
         },
         nothing, "nothing"},
        {"a folder", [](const QString &package) { return QDir().mkpath(package); }, nothing, "a folder"},
    };
    struct Ending {
        const char *name;
        bool stopTheTool;  // else wixl dies, and the link fails
    };
    const Ending endings[] = {{"wixl fails", false}, {"the tool is stopped", true}};
    int row = 0;
    for (const Ending &ending : endings) {
        for (const PackageNameCase &c : cases) {
            SCOPED_TRACE(std::string(ending.name) + ", at the package's name: " + c.name);
            const auto [tmp, pidFile, outputDir] = runFolders(QStringLiteral("name ") + QString::number(++row));
            ASSERT_FALSE(outputDir.isEmpty());
            const QString output = outputDir + QStringLiteral("/Shared.msi");
            ASSERT_TRUE(c.atStart(output));
            Entries expected = contentsOf(outputDir);

            QProcess process;
            process.setProcessEnvironment(fakeWixlEnvironment("wait", tmp, pidFile));
            startInOwnGroup(process, QStringLiteral("light.exe"), {"-nologo", object, "-out", output}, 0);
            ASSERT_TRUE(waitForFile(pidFile, process)) << process.readAllStandardError().toStdString();
            const WixlHandle wixl(waitingWixl(pidFile));
            ASSERT_GE(wixl.fd, 0);
            ASSERT_TRUE(c.meanwhile(output));

            if (ending.stopTheTool)
                ASSERT_EQ(::kill(pid_t(process.processId()), SIGTERM), 0);
            else
                ASSERT_EQ(::syscall(SYS_pidfd_send_signal, wixl.fd, SIGKILL, nullptr, 0), 0);
            ASSERT_TRUE(process.waitForFinished(60000));
            if (ending.stopTheTool) {
                EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
                EXPECT_EQ(process.exitCode(), SIGTERM);
            } else {
                EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
                EXPECT_EQ(process.exitCode(), 4) << process.readAllStandardError().toStdString();
            }

            EXPECT_EQ(describeName(output), c.left);
            // Whatever else the folder held stays, and the tool's own files are gone.
            expected.erase(std::remove(expected.begin(), expected.end(), "Shared.msi"), expected.end());
            Entries found = contentsOf(outputDir);
            found.erase(std::remove(found.begin(), found.end(), "Shared.msi"), found.end());
            EXPECT_EQ(found, expected);
            EXPECT_EQ(contentsOf(tmp), Entries());
        }
    }
}

// The debug file goes with a package that cannot be put at its name; what stands there stays.
TEST_F(WixToolsTest, APackageThatCannotTakeItsNameTakesItsDebugFileWithIt)
{
    writeSource();
    ASSERT_EQ(candle(source, object).exitCode, 0);
    const QString taken = package;
    ASSERT_TRUE(QDir().mkpath(taken + QStringLiteral("/not empty")));
    const ToolRun linked = light(object, taken);
    EXPECT_EQ(linked.exitCode, 3);
    EXPECT_TRUE(linked.errors.contains("cannot write the package")) << linked.errors.toStdString();
    EXPECT_EQ(describeName(taken), "a folder");
    EXPECT_EQ(describeName(outDir + QStringLiteral("/Tool Test.wixpdb")), "nothing");
    EXPECT_TRUE(leftovers(outDir).isEmpty());
}

TEST(WixToolsCommandLine, WrongCommandLinesExitWithTwo)
{
    const QStringList cases[] = {
        {},
        {"-nologo", "a.wxs"},
        {"-nologo", "a.wxs", "-out"},
        {"-nologo", "a.wxs", "b.wxs", "-out", "c"},
        {"-nologo", "-v", "a.wxs", "-out", "c"},
    };
    for (const QString tool : {"candle.exe", "light.exe"}) {
        for (const QStringList &args : cases) {
            SCOPED_TRACE((tool + " " + args.join(' ')).toStdString());
            const ToolRun run = runTool(tool, args);
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_FALSE(run.errors.isEmpty());
        }
    }
}

} // namespace
