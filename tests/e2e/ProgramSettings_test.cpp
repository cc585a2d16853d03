// The program's settings file across real starts: each start is a process of its own,
// a copy of the settings-start probe placed in a program folder as the program, which
// runs the program's start-up and window, does what the test asks as a user does it,
// and leaves through the Exit button.
#include "FolderLock.h"
#include "LockLeftovers.h"
#include "ProgramEnvironment.h"
#include "QVZ_PLXMain.h"
#include "TestPaths.h"
#include "Unprivileged.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace {

const char kBom[] = "\xFF\xFE";

// The bound of every wait on a start: far beyond what a start takes under the
// sanitizers, and below the watchdog's, so a start that hangs fails with this test's
// own message.
constexpr int kWaitMs = 60 * 1000;

struct Start
{
    bool crashed = false;
    int exitCode = -1;
    QMap<QString, QString> shown;  // the first value of each key
    QStringList messages;
    QStringList fileDialogs;       // the folder each file dialog started in
    QString errors;

    QString operator[](const char *key) const { return shown.value(QLatin1String(key)); }
};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray utf16File(const QString &text)
{
    return QByteArray(kBom, 2) + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

// The text of a UTF-16LE file after its byte-order mark; empty when it has none.
QString utf16Text(const QByteArray &bytes)
{
    if (!bytes.startsWith(QByteArray(kBom, 2)))
        return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
}

QString taskKeys()
{
    QStringList keys;
    for (const TTendloopTaskDef &task : TendloopTaskDefs)
        keys << QString::fromUtf16(task.Key);
    return keys.join(u',');
}

// The [TendloopTasks] section as the program writes it, from one 0/1 per task.
QString taskSection(const QString &switches)
{
    QString text = QStringLiteral("[TendloopTasks]\r\n");
    for (int i = 0; i < int(std::size(TendloopTaskDefs)); ++i)
        text += QString::fromUtf16(TendloopTaskDefs[i].Key) + u'=' + switches[i] + QStringLiteral("\r\n");
    return text;
}

class ProgramSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FRoot.isValid());
        setProgramFolder(QStringLiteral("Dispersa"));
    }

    // Places the program in FOLDER below the test's folder; with a trailing '/'.
    void setProgramFolder(const QString &folder)
    {
        program = FRoot.path() + u'/' + folder + u'/';
        ASSERT_TRUE(QDir().mkpath(program + QStringLiteral("trust")));
        ASSERT_TRUE(QFile::copy(testpaths::fixture(QStringLiteral("signing/trust/root.pem")),
                                program + QStringLiteral("trust/root.pem")));
        // A hard link where the file system allows one: the probe is large.
        const QString exe = program + QStringLiteral("dispersa");
        const bool linked = ::link(QFile::encodeName(QStringLiteral(SETTINGS_START_PATH)).constData(),
                                   QFile::encodeName(exe).constData())
            == 0;
        if (!linked) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(SETTINGS_START_PATH), exe));
        }
        // The help control beside the program, as in the staged folder, so the start
        // shows no warning about a missing help library.
        ASSERT_TRUE(QFile::copy(testpaths::stageDir() + QStringLiteral("HHCTRL.OCX"),
                                program + QStringLiteral("HHCTRL.OCX")));
        settings = program + QStringLiteral("Settings.ini");
        inputs = FRoot.path() + QStringLiteral("/inputs/");
        ASSERT_TRUE(QDir().mkpath(inputs));
    }

    // One start of the program with ACTIONS; ENV adds to its environment.
    Start start(const QStringList &actions = {}, const QMap<QString, QString> &env = {})
    {
        Running running = launch(actions, env);
        return finish(running);
    }

    // A start that runs while the test goes on.
    struct Running
    {
        std::unique_ptr<QProcess> child = std::make_unique<QProcess>();
        QByteArray output; // what waitForLine has read so far

        // Reads the program's output until a line begins with PREFIX; false when the
        // program ends first or prints no such line for a minute.
        bool waitForLine(const QByteArray &prefix)
        {
            const QDeadlineTimer deadline(kWaitMs);
            for (;;) {
                while (child->canReadLine()) {
                    const QByteArray line = child->readLine();
                    output += line;
                    if (line.startsWith(prefix))
                        return true;
                }
                if (child->state() == QProcess::NotRunning || deadline.hasExpired())
                    return false;
                child->waitForReadyRead(1000);
            }
        }
    };

    Running launch(const QStringList &actions = {}, const QMap<QString, QString> &env = {})
    {
        return launchAs(program + QStringLiteral("dispersa"), actions, env);
    }

    // One start, with ACTIONS, by a user without privileges, once
    // letAStandardUserStart() has made the folders that user's.
    Start startAsStandardUser(const QStringList &actions, QString &skipReason)
    {
        const testsupport::UnprivilegedCommand command =
            testsupport::unprivilegedCommand(program + QStringLiteral("dispersa"), actions);
        if (!command.ok()) {
            skipReason = command.skipReason;
            return {};
        }
        Running running = launchAs(command.program, command.arguments, {});
        return finish(running);
    }

    // The test's folders reachable by a user without privileges, and its data folders
    // and program folder theirs to write; the files in the program folder stay root's
    // (the settings file is to be handed over, as a standard user's own).
    bool letAStandardUserStart()
    {
        const QFile::Permissions reachable = QFile::ExeOther | QFile::ReadOther;
        bool ok = QFile::setPermissions(FRoot.path(), QFile::permissions(FRoot.path()) | reachable);
        ok = QFile::setPermissions(program, QFile::permissions(program) | reachable | QFile::WriteOther) && ok;
        for (const char *data : {"/registry", "/common", "/pf", "/home", "/tmp"}) {
            const QString folder = FRoot.path() + QLatin1String(data);
            ok = QDir().mkpath(folder) && testsupport::handOver(folder) && ok;
        }
        return ok;
    }

    Running launchAs(const QString &executable, const QStringList &arguments, const QMap<QString, QString> &env)
    {
        Running running;
        QProcess &child = *running.child;
        QProcessEnvironment e = e2e::isolatedProgramEnvironment(FRoot.path());
        e.remove(QStringLiteral("DISPERSA_TEST_KILL_WHILE_WRITING"));
        for (auto it = env.begin(); it != env.end(); ++it)
            e.insert(it.key(), it.value());
        child.setProcessEnvironment(e);
        child.start(executable, arguments);
        return running;
    }

    // What a launched start printed, once it has ended.
    static Start finish(Running &running)
    {
        QProcess &child = *running.child;
        EXPECT_TRUE(child.state() == QProcess::NotRunning || child.waitForFinished(kWaitMs))
            << "the program has not ended after " << kWaitMs / 1000 << " s";
        Start s;
        s.crashed = child.exitStatus() == QProcess::CrashExit;
        s.exitCode = child.exitCode();
        s.errors = QString::fromUtf8(child.readAllStandardError());
        const QString output = QString::fromUtf8(running.output + child.readAllStandardOutput());
        for (const QString &line : output.split(u'\n', Qt::SkipEmptyParts)) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq < 0)
                continue;
            const QString key = line.left(eq);
            const QString value = line.mid(eq + 1);
            if (key == QLatin1String("message"))
                s.messages << value;
            else if (key == QLatin1String("fileDialog"))
                s.fileDialogs << value;
            else if (!s.shown.contains(key))
                s.shown.insert(key, value);
        }
        return s;
    }

    // A start that ran to its end and closed through Exit without a word.
    static void expectCleanExit(const Start &s)
    {
        EXPECT_FALSE(s.crashed) << s.errors.toStdString();
        EXPECT_EQ(s.exitCode, 0) << s.errors.toStdString();
        EXPECT_EQ(s["closed"], QStringLiteral("1"));
        EXPECT_EQ(s["error"], QString());
    }

    bool writeSettings(const QString &text) { return writeFile(settings, utf16File(text)); }

    // A copy of the maker's signed setup program at PATH below the inputs folder.
    QString signedSetup(const QString &relative)
    {
        const QString path = inputs + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(QFile::copy(testpaths::fixture(QStringLiteral("signing/sha256.exe")), path));
        return path;
    }

    QString program;
    QString settings;
    QString inputs;

private:
    // Beside the probe, so the program can be a hard link to it.
    QTemporaryDir FRoot{QFileInfo(QStringLiteral(SETTINGS_START_PATH)).absolutePath() + QStringLiteral("/settings-XXXXXX")};
};

const QString kDefaultFile = QStringLiteral("[Settings]\r\n"
                                            "OverrideInstallDir=0\r\n"
                                            "OverrideStartFolder=0\r\n"
                                            "Restart=1\r\n"
                                            "Gadget=1\r\n"
                                            "DesktopIcon=1\r\n"
                                            "ConnectionType=0\r\n"
                                            "QVZInstaller=\r\n"
                                            "IncludeBrandFile=0\r\n"
                                            "OverrideTendloopDefaults=0\r\n")
    + taskSection(QStringLiteral("0000000000000"));

} // namespace

TEST_F(ProgramSettings, TheFirstStartShowsTheDefaultsAndLeavesTheListedKeys)
{
    ASSERT_FALSE(QFileInfo::exists(settings));
    const Start s = start();
    expectCleanExit(s);
    const std::pair<const char *, const char *> shown[] = {
        {"page", "0"},          {"installer", ""},           {"includeBrandFile", "0"},   {"brandFile", ""},
        {"overrideInstallDir", "0"}, {"installDir", ""},     {"overrideStartFolder", "0"},
        {"startFolder", "Tunewright Business"},              {"restart", "1"},            {"gadget", "1"},
        {"desktopIcon", "1"},   {"connectionType", "0"},     {"connectionText", "Broadband"},
        {"overrideTLDefaults", "0"}, {"tasks", "0000000000000"},
    };
    for (const auto &[key, value] : shown)
        EXPECT_EQ(s[key], QString::fromUtf8(value)) << key;
    EXPECT_TRUE(s.messages.isEmpty()) << s.messages.join(u'|').toStdString();

    // While the program runs the file holds what the start wrote back...
    EXPECT_EQ(s["fileSections"], QStringLiteral("Settings,TendloopTasks"));
    EXPECT_EQ(s["fileKeys.Settings"],
              QStringLiteral("OverrideInstallDir,OverrideStartFolder,Restart,Gadget,DesktopIcon,ConnectionType"));
    EXPECT_EQ(s["fileKeys.TendloopTasks"], taskKeys());
    // ...and after the close also the keys written only then, as UTF-16LE.
    const QByteArray bytes = readAll(settings);
    EXPECT_TRUE(bytes.startsWith(QByteArray(kBom, 2)));
    EXPECT_EQ(utf16Text(bytes), kDefaultFile);
}

TEST_F(ProgramSettings, ValuesEnteredOnThePagesComeBackAtTheNextStart)
{
    const QString setup = signedSetup(QStringLiteral("media/Tunewright Business Setup.exe"));
    const QString brand = inputs + QStringLiteral("branding/Partner.brnd");
    ASSERT_TRUE(QDir().mkpath(inputs + QStringLiteral("branding")));
    ASSERT_TRUE(writeFile(brand, "brand"));

    const Start first = start({
        QStringLiteral("text:edtQVZInstaller=") + setup,
        QStringLiteral("check:cbIncludeBrandFile=1"),
        QStringLiteral("text:edtQVZBrandFile=") + brand,
        QStringLiteral("click:btnNext"),
        QStringLiteral("check:cbOverrideInstallDir=1"),
        QStringLiteral("text:edtQVZInstallDir= C:\\Apps\\Tunewright "),
        QStringLiteral("check:cbOverrideStartFolder=1"),
        QStringLiteral("text:edtQVZStartFolder=Tunewright Tools"),
        QStringLiteral("check:cbRestart=0"),
        QStringLiteral("check:cbGadget=0"),
        QStringLiteral("index:ddlConnectionType=2"),
        QStringLiteral("click:btnNext"),
        QStringLiteral("check:cbOverrideTLDefaults=1"),
        QStringLiteral("task:0=1"),
        QStringLiteral("task:5=1"),
        QStringLiteral("task:12=1"),
    });
    expectCleanExit(first);
    EXPECT_EQ(first["pageBeforeExit"], QStringLiteral("2")) << first.messages.join(u'|').toStdString();

    const Start second = start({QStringLiteral("click:btnBrowseQVZInstaller"), QStringLiteral("click:btnBrowseQVZBrandFile")});
    expectCleanExit(second);
    const std::pair<const char *, QString> shown[] = {
        {"page", QStringLiteral("0")},
        {"installer", setup},
        {"includeBrandFile", QStringLiteral("1")},
        {"brandFile", brand},
        {"overrideInstallDir", QStringLiteral("1")},
        {"installDir", QStringLiteral(" C:\\Apps\\Tunewright ")},
        {"overrideStartFolder", QStringLiteral("1")},
        {"startFolder", QStringLiteral("Tunewright Tools")},
        {"restart", QStringLiteral("0")},
        {"gadget", QStringLiteral("0")},
        {"desktopIcon", QStringLiteral("1")},
        {"connectionType", QStringLiteral("2")},
        {"connectionText", QStringLiteral("Dial-up")},
        {"overrideTLDefaults", QStringLiteral("1")},
        {"tasks", QStringLiteral("1000010000001")},
    };
    for (const auto &[key, value] : shown)
        EXPECT_EQ(second[key], value) << key;
    // The open dialogs start where the remembered files are.
    EXPECT_EQ(second.fileDialogs,
              QStringList({inputs + QStringLiteral("media"), inputs + QStringLiteral("branding")}));
}

TEST_F(ProgramSettings, AnOverrideSwitchedOffLosesItsStoredValueAlreadyAtStart)
{
    struct Case
    {
        const char *name;
        bool installDir;   // OverrideInstallDir stored as on
        bool startFolder;  // OverrideStartFolder stored as on
    };
    const Case cases[] = {
        {"both off", false, false},
        {"install folder on", true, false},
        {"Start-menu folder on", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeSettings(QStringLiteral("[Settings]\r\nOverrideInstallDir=%1\r\nInstallDir=C:\\Old\r\n"
                                                 "OverrideStartFolder=%2\r\nStartFolder=Old Menu\r\n")
                                      .arg(int(c.installDir))
                                      .arg(int(c.startFolder))));
        const Start first = start();
        expectCleanExit(first);
        // The stored texts are shown this time, but the file lost those that are off.
        EXPECT_EQ(first["installDir"], QStringLiteral("C:\\Old"));
        EXPECT_EQ(first["startFolder"], QStringLiteral("Old Menu"));
        const QStringList keys = first["fileKeys.Settings"].split(u',');
        EXPECT_EQ(keys.contains(QStringLiteral("InstallDir")), c.installDir) << keys.join(u',').toStdString();
        EXPECT_EQ(keys.contains(QStringLiteral("StartFolder")), c.startFolder) << keys.join(u',').toStdString();

        const Start second = start();
        expectCleanExit(second);
        EXPECT_EQ(second["installDir"], c.installDir ? QStringLiteral("C:\\Old") : QString());
        EXPECT_EQ(second["startFolder"], c.startFolder ? QStringLiteral("Old Menu") : QStringLiteral("Tunewright Business"));
        QFile::remove(settings);
    }
}

TEST_F(ProgramSettings, ClosingWithTheBrandingFileOffRemovesIt)
{
    ASSERT_TRUE(writeSettings(QStringLiteral("[Settings]\r\nQVZInstaller=/media/setup.exe\r\nIncludeBrandFile=1\r\n"
                                             "QVZBrandFile=/media/Partner.brnd\r\n")));
    const Start first = start({QStringLiteral("check:cbIncludeBrandFile=0")});
    expectCleanExit(first);
    EXPECT_EQ(first["includeBrandFile"], QStringLiteral("1"));
    EXPECT_EQ(first["brandFile"], QStringLiteral("/media/Partner.brnd"));
    // The branding key lives until the close.
    EXPECT_TRUE(first["fileKeys.Settings"].split(u',').contains(QStringLiteral("QVZBrandFile")));
    const QString text = utf16Text(readAll(settings));
    EXPECT_FALSE(text.contains(QStringLiteral("QVZBrandFile"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("IncludeBrandFile=0\r\n"))) << text.toStdString();

    const Start second = start();
    expectCleanExit(second);
    EXPECT_EQ(second["includeBrandFile"], QStringLiteral("0"));
    EXPECT_EQ(second["brandFile"], QString());
    EXPECT_EQ(second["installer"], QStringLiteral("/media/setup.exe"));
}

TEST_F(ProgramSettings, AStoredConnectionTypeThatNamesNoItemShowsNoSelection)
{
    struct Case
    {
        const char *stored;
        int shown;
        const char *text;
    };
    const Case cases[] = {
        {"7", -1, ""},
        {"-1", -1, ""},
        {"1", 1, "Broadband over PPPoE"},
        {"Dial-up", 0, "Broadband"},  // not a number: the default
    };
    const QString setup = signedSetup(QStringLiteral("Tunewright Business Setup.exe"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(writeSettings(QStringLiteral("[Settings]\r\nConnectionType=%1\r\n").arg(QLatin1String(c.stored))));
        const Start s = start();
        expectCleanExit(s);
        EXPECT_EQ(s["connectionType"], QString::number(c.shown));
        EXPECT_EQ(s["connectionText"], QLatin1String(c.text));
        EXPECT_TRUE(s.messages.isEmpty());
    }

    // Page 1 then asks for a connection type and stays.
    ASSERT_TRUE(writeSettings(QStringLiteral("[Settings]\r\nConnectionType=7\r\n")));
    const Start s = start({QStringLiteral("text:edtQVZInstaller=") + setup, QStringLiteral("click:btnNext"),
                           QStringLiteral("click:btnNext")});
    expectCleanExit(s);
    EXPECT_EQ(s.messages, QStringList{"You must specify an Internet Connection Type"});
    EXPECT_EQ(s["pageBeforeExit"], QStringLiteral("1"));
    EXPECT_TRUE(utf16Text(readAll(settings)).contains(QStringLiteral("ConnectionType=-1\r\n")));
}

TEST_F(ProgramSettings, AnOpenDialogStartsInTheProgramsFolderWhenTheRememberedFileIsGone)
{
    const QString setup = signedSetup(QStringLiteral("here/setup.exe"));
    const QString programFolder = program.chopped(1);
    struct Case
    {
        const char *name;
        QString stored;
        QString dialogStartsIn;
    };
    const Case cases[] = {
        {"file still there", setup, inputs + QStringLiteral("here")},
        {"file gone", inputs + QStringLiteral("gone/setup.exe"), programFolder},
        {"a folder by that name", inputs + QStringLiteral("here"), programFolder},
        {"nothing stored", QString(), programFolder},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeSettings(QStringLiteral("[Settings]\r\nQVZInstaller=%1\r\nIncludeBrandFile=1\r\nQVZBrandFile=%1\r\n")
                                      .arg(c.stored)));
        const Start s = start({QStringLiteral("click:btnBrowseQVZInstaller"), QStringLiteral("click:btnBrowseQVZBrandFile")});
        expectCleanExit(s);
        // The edit still shows what was stored.
        EXPECT_EQ(s["installer"], c.stored);
        EXPECT_EQ(s["brandFile"], c.stored);
        EXPECT_EQ(s.fileDialogs, QStringList({c.dialogStartsIn, c.dialogStartsIn}));
    }
}

TEST_F(ProgramSettings, PathsWithGreekAndChineseLettersSurviveTwoStarts)
{
    setProgramFolder(QStringLiteral("Πρόγραμμα 程序"));
    const QString setup = signedSetup(QStringLiteral("Ρυθμίσεις/安装程序 Setup.exe"));
    const QString brand = inputs + QStringLiteral("品牌/Συνεργάτης.brnd");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(brand).absolutePath()));
    ASSERT_TRUE(writeFile(brand, "brand"));
    const QString installDir = QStringLiteral("C:\\Προγράμματα\\调音");

    const Start first = start({
        QStringLiteral("text:edtQVZInstaller=") + setup,
        QStringLiteral("check:cbIncludeBrandFile=1"),
        QStringLiteral("text:edtQVZBrandFile=") + brand,
        QStringLiteral("click:btnNext"),
        QStringLiteral("check:cbOverrideInstallDir=1"),
        QStringLiteral("text:edtQVZInstallDir=") + installDir,
    });
    expectCleanExit(first);
    EXPECT_EQ(first["pageBeforeExit"], QStringLiteral("1")) << first.messages.join(u'|').toStdString();

    for (const char *which : {"second start", "third start"}) {
        SCOPED_TRACE(which);
        const Start s = start();
        expectCleanExit(s);
        EXPECT_EQ(s["installer"], setup);
        EXPECT_EQ(s["brandFile"], brand);
        EXPECT_EQ(s["installDir"], installDir);
        EXPECT_EQ(s.fileDialogs, QStringList());
        EXPECT_TRUE(readAll(settings).startsWith(QByteArray(kBom, 2)));
    }
}

TEST_F(ProgramSettings, AProgramKilledWhileWritingTheFileLeavesOneTheNextStartReads)
{
    struct Case
    {
        const char *name;
        bool atStart;  // killed in the start's write-back, else in the close's first write
    };
    for (const Case &c : {Case{"killed at start", true}, Case{"killed at close", false}}) {
        SCOPED_TRACE(c.name);
        QFile::remove(settings);
        const Start first = start({QStringLiteral("text:edtQVZInstaller=/old/setup.exe"), QStringLiteral("index:ddlConnectionType=1")});
        expectCleanExit(first);
        const QByteArray before = readAll(settings);

        QStringList actions{QStringLiteral("text:edtQVZInstaller=/new/setup.exe"), QStringLiteral("index:ddlConnectionType=2")};
        QMap<QString, QString> env;
        if (c.atStart)
            env.insert(QStringLiteral("DISPERSA_TEST_KILL_WHILE_WRITING"), QStringLiteral("Settings.ini"));
        else
            actions << QStringLiteral("kill-while-saving");
        const Start killed = start(actions, env);
        EXPECT_TRUE(killed.crashed);
        EXPECT_EQ(killed["closed"], QString());
        // The file is the last whole one written before the kill.
        EXPECT_EQ(readAll(settings), before);

        const Start next = start({QStringLiteral("text:edtQVZInstaller=/next/setup.exe")});
        expectCleanExit(next);
        EXPECT_EQ(next["installer"], QStringLiteral("/old/setup.exe"));
        EXPECT_EQ(next["connectionType"], QStringLiteral("1"));
        // What the killed program left beside the file does not stop the next close.
        EXPECT_EQ(start()["installer"], QStringLiteral("/next/setup.exe"));
    }
}

TEST_F(ProgramSettings, AFirstStartKilledWhileWritingLeavesNoHalfFile)
{
    const Start killed = start({}, {{QStringLiteral("DISPERSA_TEST_KILL_WHILE_WRITING"), QStringLiteral("Settings.ini")}});
    EXPECT_TRUE(killed.crashed);
    EXPECT_FALSE(QFileInfo::exists(settings));
    const Start next = start();
    expectCleanExit(next);
    EXPECT_EQ(next["startFolder"], QStringLiteral("Tunewright Business"));
    EXPECT_EQ(utf16Text(readAll(settings)), kDefaultFile);
}

TEST_F(ProgramSettings, AnUnreadableFileGivesTheDefaultsAndASoundFileAtClose)
{
    struct Case
    {
        const char *name;
        const char *fixture;  // below tests/fixtures/ini/; none: a folder named as the file
        const char *overrideInstallDir;  // as read: the cut-off file still holds this key
    };
    const Case cases[] = {
        {"not an INI file", "not-an-ini.ini", "0"},
        {"cut off mid-character", "truncated-utf16.ini", "1"},
        {"a folder in its place", nullptr, "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(settings).removeRecursively();
        QFile::remove(settings);
        if (c.fixture)
            ASSERT_TRUE(QFile::copy(testpaths::fixture(QStringLiteral("ini/") + QLatin1String(c.fixture)), settings));
        else
            ASSERT_TRUE(QDir().mkpath(settings + QStringLiteral("/inside")));

        const Start s = start({QStringLiteral("text:edtQVZInstaller=/media/setup.exe")});
        expectCleanExit(s);
        EXPECT_TRUE(s.messages.isEmpty()) << s.messages.join(u'|').toStdString();
        EXPECT_EQ(s["overrideInstallDir"], QLatin1String(c.overrideInstallDir));
        EXPECT_EQ(s["installer"], QString());
        EXPECT_EQ(s["startFolder"], QStringLiteral("Tunewright Business"));
        EXPECT_EQ(s["restart"], QStringLiteral("1"));
        EXPECT_EQ(s["connectionType"], QStringLiteral("0"));
        EXPECT_EQ(s["tasks"], QStringLiteral("0000000000000"));

        if (!c.fixture) {
            // Nothing replaces a folder; the next start still shows the defaults.
            EXPECT_TRUE(QFileInfo(settings + QStringLiteral("/inside")).isDir());
            EXPECT_EQ(start()["installer"], QString());
            continue;
        }
        EXPECT_TRUE(readAll(settings).startsWith(QByteArray(kBom, 2)));
        const Start next = start();
        expectCleanExit(next);
        EXPECT_EQ(next["installer"], QStringLiteral("/media/setup.exe"));
        EXPECT_EQ(next["overrideInstallDir"], QLatin1String(c.overrideInstallDir));
    }
}

TEST_F(ProgramSettings, AFileInCodePage1252IsReadAndKeptAsUtf16)
{
    ASSERT_TRUE(QFile::copy(testpaths::fixture(QStringLiteral("ini/hand-edited-1252.ini")), settings));
    const Start s = start();
    expectCleanExit(s);
    EXPECT_EQ(s["overrideInstallDir"], QStringLiteral("1"));
    EXPECT_EQ(s["installDir"], QStringLiteral(" C:\\Programme\\Tunewright Café "));
    EXPECT_EQ(s["restart"], QStringLiteral("0"));
    EXPECT_EQ(s["gadget"], QStringLiteral("1"));  // "true" is no number: the default
    EXPECT_EQ(s["connectionType"], QStringLiteral("2"));
    EXPECT_EQ(s["tasks"], QStringLiteral("1000000000000"));

    const QString text = utf16Text(readAll(settings));
    EXPECT_TRUE(text.startsWith(QStringLiteral("; written by hand\r\n[Settings]\r\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("InstallDir= C:\\Programme\\Tunewright Café \r\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[TendloopAdvancedOptions]\r\nRunPeriod=5400\r\n"))) << text.toStdString();
}

TEST_F(ProgramSettings, AFileWithOtherLineEndsOrByteOrderKeepsItsValues)
{
    // Each form of a file holding three values that differ from the defaults.
    const char *const forms[] = {"1252-lf", "1252-cr", "1252-crcrlf", "1252-mixed", "utf16le-cr", "utf16be", "utf16be-cr"};
    for (const char *form : forms) {
        SCOPED_TRACE(form);
        QFile::remove(settings);
        ASSERT_TRUE(QFile::copy(
            testpaths::fixture(QStringLiteral("ini/three-values-%1.ini").arg(QLatin1String(form))), settings));
        for (const char *which : {"first start", "second start"}) {
            SCOPED_TRACE(which);
            const Start s = start();
            expectCleanExit(s);
            EXPECT_EQ(s["connectionType"], QStringLiteral("2"));
            EXPECT_EQ(s["gadget"], QStringLiteral("0"));
            EXPECT_EQ(s["desktopIcon"], QStringLiteral("0"));
            EXPECT_EQ(s["restart"], QStringLiteral("1"));
        }
        // Kept as the program keeps the file: UTF-16LE with CR LF line ends.
        const QString text = utf16Text(readAll(settings));
        for (const char *line : {"[Settings]\r\n", "ConnectionType=2\r\n", "Gadget=0\r\n", "DesktopIcon=0\r\n"})
            EXPECT_TRUE(text.contains(QLatin1String(line))) << line << text.toStdString();
    }
}

// What a start does with the file it finds below: shows the old values, drops the
// switched-off folder at once and saves its own inputs at the close.
const QString kOldFile = QStringLiteral("[Settings]\r\nQVZInstaller=/old/setup.exe\r\nOverrideInstallDir=0\r\n"
                                        "InstallDir=C:\\Old\r\nConnectionType=1\r\n");
const QStringList kNewInputs{QStringLiteral("text:edtQVZInstaller=/new/setup.exe"),
                             QStringLiteral("index:ddlConnectionType=2"), QStringLiteral("task:3=1")};

// What another copy of the program saved: other values throughout.
const QString kOtherCopysFile = QStringLiteral("[Settings]\r\nQVZInstaller=/other/setup.exe\r\n"
                                               "OverrideInstallDir=1\r\nInstallDir=C:\\Other\r\nConnectionType=0\r\n");

TEST_F(ProgramSettings, AWriteWaitsWhileAnotherProcessHoldsTheFilesLock)
{
    struct Case
    {
        const char *name;
        bool atStart;        // the start's read and write-back wait, else the close's save
        QString savedMeanwhile; // what the holder writes before it lets go; empty: nothing
        const char *installDirShown;
    };
    const Case cases[] = {
        // The start reads the file only once it has the lock, so its write-back
        // cannot undo part of a save made while it waited.
        {"at start", true, kOtherCopysFile, "C:\\Other"},
        {"at close", false, QString(), "C:\\Old"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The file the program finds once it has the lock, and what a start with the
        // same inputs makes of that file when alone.
        ASSERT_TRUE(writeSettings(c.savedMeanwhile.isEmpty() ? kOldFile : c.savedMeanwhile));
        expectCleanExit(start(kNewInputs));
        const QByteArray alone = readAll(settings);

        ASSERT_TRUE(writeSettings(kOldFile));
        const QString go = inputs + QStringLiteral("go-") + QLatin1String(c.name);
        // The other process: this test. The program's wait outlasts the test's hold.
        winapi::FolderLock other(program);
        QStringList actions = QStringList{QStringLiteral("lock-wait:30000")} + kNewInputs;
        if (c.atStart) {
            ASSERT_EQ(other.tryLock(), winapi::FolderLock::State::Taken);
        } else {
            actions << QStringLiteral("pause:") + go;
        }
        Running running = launch(actions);
        if (!c.atStart) {
            ASSERT_TRUE(running.waitForLine("paused="));
            ASSERT_EQ(other.tryLock(), winapi::FolderLock::State::Taken);
            ASSERT_TRUE(writeFile(go, "go"));
        }
        const QByteArray held = readAll(settings);
        ASSERT_TRUE(running.waitForLine("settingsLockBusy=")) << running.output.toStdString();
        EXPECT_EQ(readAll(settings), held);
        if (!c.savedMeanwhile.isEmpty()) {
            ASSERT_TRUE(writeSettings(c.savedMeanwhile));
        }
        other.unlock();

        const Start s = finish(running);
        expectCleanExit(s);
        EXPECT_EQ(s["installDir"], QLatin1String(c.installDirShown));
        EXPECT_EQ(readAll(settings), alone);
    }
}

TEST_F(ProgramSettings, AWriteWhoseLockStaysHeldIsSkippedWithoutAWord)
{
    ASSERT_TRUE(writeSettings(kOldFile));
    const QByteArray before = readAll(settings);
    winapi::FolderLock other(program);
    ASSERT_EQ(other.tryLock(), winapi::FolderLock::State::Taken);
    const Start s = start(QStringList{QStringLiteral("lock-wait:0")} + kNewInputs);
    expectCleanExit(s);
    EXPECT_TRUE(s.messages.isEmpty()) << s.messages.join(u'|').toStdString();
    EXPECT_EQ(s["settingsLockBusy"], settings);
    // The file was read all the same, and neither the start nor the close wrote it.
    EXPECT_EQ(s["installer"], QStringLiteral("/old/setup.exe"));
    EXPECT_EQ(s["connectionType"], QStringLiteral("1"));
    EXPECT_EQ(readAll(settings), before);

    // Once the lock is free, the next start writes the file again.
    other.unlock();
    expectCleanExit(start(kNewInputs));
    const QString text = utf16Text(readAll(settings));
    EXPECT_TRUE(text.contains(QStringLiteral("QVZInstaller=/new/setup.exe\r\n"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("\nInstallDir="))) << text.toStdString();
}

// What a program that once ran as root and was killed while saving may leave beside the
// file, in every form, met by a standard user's start: the start neither waits nor
// loses its save, and the leftover stays as it is, unopened.
TEST_F(ProgramSettings, ALockLeftBesideTheFileNeitherDelaysNorStopsASave)
{
    const QString at = settings + QStringLiteral(".lock");
    const QTemporaryDir elsewhere;
    const testsupport::LeftoverTargets targets{elsewhere.filePath(QStringLiteral("missing")),
                                               elsewhere.filePath(QStringLiteral("precious.txt")), QString()};
    const QByteArray outsideText("not the program's");
    ASSERT_TRUE(letAStandardUserStart());
    for (const testsupport::LockLeftover &leftover : testsupport::kLockLeftovers) {
        SCOPED_TRACE(leftover.name);
        testsupport::clearLeftover(at);
        ASSERT_TRUE(writeSettings(kOldFile));
        ASSERT_TRUE(testsupport::handOver(settings));
        // What the links lead to is the standard user's too, so a start following one
        // could open, write or make what it finds.
        ASSERT_TRUE(writeFile(targets.file, outsideText));
        ASSERT_TRUE(testsupport::handOver(elsewhere.path()));
        ASSERT_TRUE(testsupport::makeLockLeftover(leftover, at, targets));
        ASSERT_EQ(testsupport::formAt(at), testsupport::formOf(leftover, targets));
        testsupport::LeftoverWatch watch(at);

        QString skipReason;
        const Start s = startAsStandardUser(QStringList{QStringLiteral("lock-wait:30000")} + kNewInputs, skipReason);
        if (!skipReason.isEmpty())
            GTEST_SKIP() << skipReason.toStdString();
        expectCleanExit(s);
        EXPECT_EQ(s["settingsLockBusy"], QString()) << "the start waited for a lock nobody holds";
        EXPECT_EQ(s["installer"], QStringLiteral("/old/setup.exe"));
        const QString text = utf16Text(readAll(settings));
        EXPECT_TRUE(text.contains(QStringLiteral("QVZInstaller=/new/setup.exe\r\n"))) << text.toStdString();

        EXPECT_EQ(watch.changes(), QStringList());
        EXPECT_EQ(readAll(targets.file), outsideText) << "nothing written through the link";
    }
}

TEST_F(ProgramSettings, TheFileIsOnlyEverSeenAsOneWholeSaveWhileCopiesSave)
{
    // Each save replaces the file at once, so read at any moment it is one save's whole
    // result, never one written part-way. Inputs that differ in every part a save
    // writes: the close's own keys, the setup keys and the tasks.
    QStringList a{QStringLiteral("text:edtQVZInstaller=/a/setup.exe"), QStringLiteral("index:ddlConnectionType=1")};
    QStringList b{QStringLiteral("text:edtQVZInstaller=/b/setup.exe"), QStringLiteral("index:ddlConnectionType=2")};
    for (int i = 0; i < int(std::size(TendloopTaskDefs)); ++i) {
        a << QStringLiteral("task:%1=1").arg(i);
        b << QStringLiteral("task:%1=0").arg(i);
    }
    // Each save alone, made over the other's.
    expectCleanExit(start(b));
    expectCleanExit(start(a));
    const QByteArray saveA = readAll(settings);
    expectCleanExit(start(b));
    const QByteArray saveB = readAll(settings);
    ASSERT_NE(saveA, saveB);
    const auto isWholeSave = [&](const QByteArray &bytes) { return bytes == saveA || bytes == saveB; };

    constexpr int kRounds = 5;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const QString go = inputs + QStringLiteral("go-%1").arg(round);
        const QStringList together{QStringLiteral("pause:") + go, QStringLiteral("save:10")};
        Running first = launch(a + together);
        Running second = launch(b + together);
        ASSERT_TRUE(first.waitForLine("paused="));
        ASSERT_TRUE(second.waitForLine("paused="));
        ASSERT_TRUE(writeFile(go, "go"));
        // Whenever the file is read while they save, it is one whole save.
        QByteArray mixed;
        while (first.child->state() != QProcess::NotRunning || second.child->state() != QProcess::NotRunning) {
            const QByteArray now = readAll(settings);
            if (mixed.isEmpty() && !isWholeSave(now))
                mixed = now;
            first.child->waitForFinished(1);
            second.child->waitForFinished(1);
        }
        EXPECT_TRUE(mixed.isEmpty()) << utf16Text(mixed).toStdString();
        expectCleanExit(finish(first));
        expectCleanExit(finish(second));
        const QByteArray last = readAll(settings);
        EXPECT_TRUE(isWholeSave(last)) << utf16Text(last).toStdString();
    }
}

TEST_F(ProgramSettings, ASaveWhileAnotherCopyReadsTheFileOutlastsThatCopysWriteBack)
{
    // What the saving copy's inputs make of the file when that copy is alone.
    ASSERT_TRUE(writeSettings(kOldFile));
    expectCleanExit(start(kNewInputs));
    const QString saveAlone = utf16Text(readAll(settings));
    ASSERT_TRUE(saveAlone.contains(QStringLiteral("QVZInstaller=/new/setup.exe\r\n"))) << saveAlone.toStdString();

    ASSERT_TRUE(writeSettings(kOldFile));
    const QString close = inputs + QStringLiteral("go-close");
    const QString writeBack = inputs + QStringLiteral("go-write-back");
    const QString leave = inputs + QStringLiteral("go-leave");
    // The saving copy, started with its inputs made, waits to close.
    Running saving = launch(QStringList{QStringLiteral("lock-wait:30000")} + kNewInputs
                            + QStringList{QStringLiteral("pause:") + close});
    ASSERT_TRUE(saving.waitForLine("paused="));
    // The reading copy reads the file as a start does and is held before its write-back,
    // which keeps the keys only a close writes (the installer among them) as it read them.
    Running reading = launch({QStringLiteral("hold:") + writeBack, QStringLiteral("load"),
                              QStringLiteral("pause:") + leave});
    ASSERT_TRUE(reading.waitForLine("held="));

    // The close saves meanwhile: it waits for the reading copy's change, or it is
    // already done when nothing keeps them apart.
    ASSERT_TRUE(writeFile(close, "go"));
    saving.waitForLine("settingsLockBusy=");
    ASSERT_TRUE(writeFile(writeBack, "go"));
    expectCleanExit(finish(saving));
    ASSERT_TRUE(reading.waitForLine("paused="));

    EXPECT_EQ(utf16Text(readAll(settings)).toStdString(), saveAlone.toStdString());
    ASSERT_TRUE(writeFile(leave, "go"));
    expectCleanExit(finish(reading));
}
