// The INI file object: lookups ignoring case, writes that keep the rest of the file,
// the two encodings, unreadable files, failed and interrupted writes, times.
#include "IniFiles.h"

#include "AnsiCodePage.h"
#include "FolderLock.h"
#include "LocaleData.h"
#include "TestPaths.h"
#include "Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>

#include <unistd.h>

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file. Tests that must
// tell the two apart check for existence themselves.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Must return void, because ASSERT_TRUE leaves the function with a bare return. A failure ends
// only this helper and the calling test goes on. The bytes are on disk on return, since the file
// object closes as it goes out of scope.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Builds the bytes of a UTF-16LE file: the mark FF FE, then two bytes for each code unit, so "A"
// gives FF FE 41 00. The units are copied as they lie in memory, which matches the mark on a
// little-endian machine.
QByteArray utf16File(const QString &text)
{
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return bytes;
}

// Each test gets its own temporary folder, which goes away with the fixture object, so files made
// in one test cannot be met by another.
class IniFileTest : public ::testing::Test
{
protected:
    // A copy of a fixture in the temporary folder, so tests may change it.
    QString copyOf(const QString &fixture, const QString &name = QStringLiteral("test.ini"))
    {
        const QString path = dir.filePath(name);
        // QFile::copy refuses to overwrite, so a copy left from an earlier round of a loop has to
        // go first.
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(testpaths::fixture(QStringLiteral("ini/") + fixture), path));
        // QFile::copy takes the permissions of the source along. A fixture from a read-only source
        // tree would otherwise give a copy that the test cannot change.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

    QTemporaryDir dir;
};

// One lookup and its answer. Section and key are spelt as a caller might type them, not always as
// they stand in the file.
struct ReadCase
{
    const char *section;
    const char *key;
    const char *expected; // as ReadString answers with default "<none>"
};

// Blanks around a value belong to it when it is read as a string, so " 0 " and the install folder
// keep theirs.
const ReadCase kReadCases[] = {
    {"Settings", "OverrideInstallDir", "1"},
    {"SETTINGS", "overrideinstalldir", "1"},
    {"settings", "InstallDir", " C:\\Programme\\Tunewright Caf\u00e9 "},
    {"Settings", "Restart", " 0 "},
    {"TendloopTasks", "4b5fc274-8a5f-497f-8769-f9ec58850b92", "1"},
    {"Settings", "RunPeriod", "<none>"},          // a key of another section
    {"Missing", "OverrideInstallDir", "<none>"},
    {"Settings", "; written by hand", "<none>"},  // a comment is no key
};

// The hand-edited file in each form an editor may leave it: every form reads alike,
// and a write stores the file with CR LF line ends in its encoding (UTF-16LE for
// either byte order).
struct FormCase
{
    const char *fixture;
    bool unicode;
    const char *lineEnd; // what each line end of the original becomes once written
};

const FormCase kForms[] = {
    {"hand-edited-1252.ini", false, "\r\n"},
    {"hand-edited-1252-lf.ini", false, "\r\n"},
    {"hand-edited-1252-cr.ini", false, "\r\n"},
    {"hand-edited-1252-crcrlf.ini", false, "\r\n\r\n"}, // the lone CR ends a line, CR LF an empty one
    {"hand-edited-1252-mixed.ini", false, "\r\n"},
    {"hand-edited-utf16.ini", true, "\r\n"},
    {"hand-edited-utf16le-cr.ini", true, "\r\n"},
    {"hand-edited-utf16be.ini", true, "\r\n"},
    {"hand-edited-utf16be-cr.ini", true, "\r\n"},
};

// Runs the whole table of lookups over each form of the file, so a form that is split into lines
// or decoded wrongly fails with its fixture's name.
TEST_F(IniFileTest, FindsSectionsAndKeysIgnoringCaseInEveryEncodingAndLineEnd)
{
    for (const FormCase &form : kForms) {
        const char *fixture = form.fixture;
        const TIniFile ini(copyOf(QString::fromLatin1(fixture)));
        for (const ReadCase &c : kReadCases) {
            EXPECT_EQ(ini.ReadString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QStringLiteral("<none>")),
                      QString::fromUtf8(c.expected))
                << fixture << " [" << c.section << "] " << c.key;
        }
        // Names come back in the order and spelling of the file, whatever case the caller used.
        EXPECT_EQ(ini.ReadSections(),
                  QStringList({"Settings", "TendloopTasks", "TendloopAdvancedOptions"}));
        EXPECT_EQ(ini.ReadSection("tendloopadvancedoptions"), QStringList({"RunPeriod"}));
        // The stored name is returned in capitals, although the table above finds the same key in
        // small letters.
        EXPECT_EQ(ini.ReadSectionValues("TendloopTasks"),
                  QStringList({"4B5FC274-8A5F-497F-8769-F9EC58850B92=1"}));
        EXPECT_TRUE(ini.SectionExists("tendlooptasks"));
        // Two section names start with this text, so a comparison of beginnings only would wrongly
        // find it.
        EXPECT_FALSE(ini.SectionExists("Tendloop"));
        EXPECT_TRUE(ini.ValueExists("Settings", "RESTART"));
        EXPECT_FALSE(ini.ValueExists("Settings", "DesktopIcon"));
    }
}

TEST_F(IniFileTest, AWriteKeepsEveryFormsContentWithCrLfInItsEncoding)
{
    // The file as it must stand after the write below. Only the Restart line differs from the
    // original, having lost its blanks and gained the value 1.
    const QString written = QString::fromUtf8(
        "; written by hand\r\n[Settings]\r\nOverrideInstallDir=1\r\n"
        "InstallDir= C:\\Programme\\Tunewright Caf\u00e9 \r\nRestart=1\r\nConnectionType=0x2\r\n"
        "Gadget=true\r\n\r\n[TendloopTasks]\r\n4B5FC274-8A5F-497F-8769-F9EC58850B92=1\r\n\r\n"
        "[TendloopAdvancedOptions]\r\nRunPeriod=5400\r\n");
    for (const FormCase &form : kForms) {
        const QString path = copyOf(QString::fromLatin1(form.fixture));
        TIniFile ini(path);
        ini.WriteBool("Settings", "Restart", true);
        // Turns the common text into what this form must give. For the CR CR LF file each line end
        // doubles, so an empty line follows every line, the rewritten one included.
        const QString text = QString(written).replace("\r\n", QString::fromLatin1(form.lineEnd));
        EXPECT_EQ(readBytes(path), form.unicode ? utf16File(text) : classlib::toAnsi(text)) << form.fixture;
        // Reading on through the object that wrote shows that a value far from the changed line
        // can still be found.
        EXPECT_EQ(ini.ReadInteger("TendloopAdvancedOptions", "RunPeriod", 0), 5400) << form.fixture;
    }
}

TEST_F(IniFileTest, ReadsNumbersAndBooleansAsTheProfileFunctionsDo)
{
    // The default -5 stands nowhere in the file, so a result of -5 can only mean that the text was
    // not taken as a number.
    const TIniFile ini(copyOf("hand-edited-1252.ini"));
    struct Case { const char *key; int integer; bool boolean; };
    // Booleans go through the number: "0x2" reads as 2 and so as true, " 0 " reads as 0 and so as
    // false, although the default passed is true.
    const Case cases[] = {
        {"OverrideInstallDir", 1, true},
        {"Restart", 0, false},         // blanks around the number
        {"ConnectionType", 2, true},   // hexadecimal
        {"Gadget", -5, true},          // "true" is no number: the default
        {"Missing", -5, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ini.ReadInteger("Settings", c.key, -5), c.integer) << c.key;
        EXPECT_EQ(ini.ReadBool("Settings", c.key, true), c.boolean) << c.key;
    }
    // Asked again with the other default, because the true in the table could have come from the
    // word in the file. The answer follows the default, so the word is not read.
    EXPECT_FALSE(ini.ReadBool("Settings", "Gadget", false));
}

TEST_F(IniFileTest, WritesChangeOnlyTheirOwnLines)
{
    const QString path = copyOf("hand-edited-1252.ini");
    TIniFile ini(path);
    ini.WriteBool("settings", "restart", true);                // replaced, stored name kept
    // The new key goes directly after the last key and before the empty line that ends the
    // section, so the gap before the next header stays where it was.
    ini.WriteString("Settings", "StartFolder", " Tunewright ");  // after the section's last key
    ini.WriteInteger("TendloopAdvancedOptions", "IdleTimeRequired", 1200);
    ini.DeleteKey("SETTINGS", "Gadget");
    ini.WriteBool("New", "Flag", false);                        // a new section at the end
    // A section reaches up to the next header, so its trailing empty line goes with it. One empty
    // line, the one that belongs to Settings, is left in the result.
    ini.EraseSection("tendlooptasks");
    // Deleting what is not there must change nothing; in particular it must not add a section
    // called Missing.
    ini.DeleteKey("Missing", "Key");
    ini.EraseSection("Missing");

    // Compared byte by byte, so that the comment, the blanks around the folder and the hexadecimal
    // spelling are shown to survive all the writes above.
    const QByteArray expected = QByteArray(
        "; written by hand\r\n"
        "[Settings]\r\n"
        "OverrideInstallDir=1\r\n"
        "InstallDir= C:\\Programme\\Tunewright Caf\xE9 \r\n"
        "Restart=1\r\n"
        "ConnectionType=0x2\r\n"
        "StartFolder= Tunewright \r\n"
        "\r\n"
        "[TendloopAdvancedOptions]\r\n"
        "RunPeriod=5400\r\n"
        "IdleTimeRequired=1200\r\n"
        "[New]\r\n"
        "Flag=0\r\n");
    EXPECT_EQ(readBytes(path), expected);
}

TEST_F(IniFileTest, CreatesTheFileOnTheFirstWriteOnly)
{
    const QString path = dir.filePath("new.ini");
    TIniFile ini(path);
    EXPECT_EQ(ini.FileName(), path);
    // There is nothing to delete in a missing file, so neither call may leave an empty file
    // behind.
    ini.EraseSection("Settings");
    ini.DeleteKey("Settings", "Key");
    EXPECT_FALSE(QFile::exists(path));
    ini.WriteString("Settings", "Key", "Value");
    EXPECT_EQ(readBytes(path), QByteArray("[Settings]\r\nKey=Value\r\n"));
}

TEST_F(IniFileTest, AValueWithALineBreakStaysOneValue)
{
    // A file name on this platform may hold a line break.
    const QString path = dir.filePath("breaks.ini");
    TIniFile ini(path);
    // Written as it is, this value would start a second Settings section and set InstallDir. Each
    // control character becomes one blank instead, so the CR and the 01 before ".exe" give two
    // blanks.
    ini.WriteString("Settings", "QVZInstaller", "/tmp/a\n[Settings]\nInstallDir=C:\\\r\x01.exe");
    // The injected InstallDir must not show up as a key of its own.
    EXPECT_EQ(ini.ReadSection("Settings"), QStringList({"QVZInstaller"}));
    EXPECT_EQ(ini.ReadString("Settings", "QVZInstaller", {}), "/tmp/a [Settings] InstallDir=C:\\  .exe");
}

TEST_F(IniFileTest, AnsiFilesCarryCodePage1252)
{
    const QString path = dir.filePath("ansi.ini");
    TIniFile ini(path);
    // Covers three cases: é is E9 in the code page, the euro sign is 80, and the Greek omega has
    // no place there and becomes a question mark.
    ini.WriteString("Settings", "InstallDir", QString::fromUtf8("C:\\Caf\u00e9 \u20ac \u03a9"));
    EXPECT_EQ(readBytes(path), QByteArray("[Settings]\r\nInstallDir=C:\\Caf\xE9 \x80 ?\r\n"));
    // The object that wrote the value also reads the question mark, so it answers with what the
    // file holds and not with the text it was given.
    EXPECT_EQ(ini.ReadString("Settings", "InstallDir", {}), QString::fromUtf8("C:\\Caf\u00e9 \u20ac ?"));
}

TEST_F(IniFileTest, UnicodeModeKeepsEveryCharacterAndConvertsAnAnsiFile)
{
    const QString path = copyOf("hand-edited-1252.ini");
    // The encoding passed here governs writing. The existing file is still read through its own
    // code page, or the é in the folder name would be lost on conversion.
    TIniFile ini(path, classlib::IniEncoding::Unicode);
    const QString greek = QString::fromUtf8("/home/\u03b1\u03b8\u03ae\u03bd\u03b1/\u5b89\u88c5.exe");
    ini.WriteString("Settings", "QVZInstaller", greek);

    // Nothing but the encoding and the added line may change. The Restart line therefore keeps its
    // indent and its blanks, unlike in the tests that write that key.
    QString expected = QString::fromUtf8(
        "; written by hand\r\n[Settings]\r\nOverrideInstallDir=1\r\n"
        "InstallDir= C:\\Programme\\Tunewright Caf\u00e9 \r\n Restart = 0 \r\nConnectionType=0x2\r\n"
        "Gadget=true\r\nQVZInstaller=");
    expected += greek + QString::fromUtf8(
        "\r\n\r\n[TendloopTasks]\r\n4B5FC274-8A5F-497F-8769-F9EC58850B92=1\r\n\r\n"
        "[TendloopAdvancedOptions]\r\nRunPeriod=5400\r\n");
    EXPECT_EQ(readBytes(path), utf16File(expected));
    // A second object in the default mode gets the Greek text back, so the encoding is recognised
    // from the file and not from the constructor.
    EXPECT_EQ(TIniFile(path).ReadString("Settings", "QVZInstaller", {}), greek);

    // An unchanged ANSI file is converted by the first write even when no value changes.
    const QString other = copyOf("hand-edited-1252.ini", "other.ini");
    // The stored value is 1 already. A write that is skipped because the value is the same would
    // leave the file in the code page.
    TIniFile(other, classlib::IniEncoding::Unicode).WriteBool("Settings", "OverrideInstallDir", true);
    EXPECT_TRUE(readBytes(other).startsWith("\xFF\xFE"));
}

TEST_F(IniFileTest, AUnicodeFileStaysUnicodeInAnsiMode)
{
    const QString path = copyOf("hand-edited-utf16.ini");
    TIniFile ini(path);
    // The omega is missing from code page 1252, so it comes back whole only if the file was kept
    // in UTF-16.
    ini.WriteString("Settings", "StartFolder", QString::fromUtf8("\u03a9"));
    const QByteArray bytes = readBytes(path);
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE"));
    EXPECT_EQ(ini.ReadString("Settings", "StartFolder", {}), QString::fromUtf8("\u03a9"));
    EXPECT_EQ(ini.ReadInteger("TendloopAdvancedOptions", "RunPeriod", 0), 5400);
}

TEST_F(IniFileTest, UnreadableFilesReadAsEmpty)
{
    // The fixture is null where no file is to be copied, and folder asks for a directory at the
    // path. With neither, the path stays empty.
    struct Case { const char *name; const char *fixture; bool folder; };
    const Case cases[] = {
        {"missing", nullptr, false},
        {"folder in its place", nullptr, true},
        {"not an INI file", "not-an-ini.ini", false},
        {"truncated UTF-16", "truncated-utf16.ini", false},
    };
    for (const Case &c : cases) {
        // The description of the case serves as the file name as well, which gives each case a
        // path of its own.
        const QString path = dir.filePath(QString::fromLatin1(c.name) + ".ini");
        if (c.folder) {
            ASSERT_TRUE(QDir().mkpath(path));
        }
        if (c.fixture) {
            ASSERT_TRUE(QFile::copy(testpaths::fixture(QStringLiteral("ini/") + c.fixture), path));
        }
        const TIniFile ini(path, classlib::IniEncoding::Unicode);
        // The defaults are unlike anything a sound file would give, so getting them back shows
        // that nothing was found. No read may throw either.
        EXPECT_EQ(ini.ReadString("Settings", "InstallDir", "dflt"), "dflt") << c.name;
        EXPECT_EQ(ini.ReadInteger("Settings", "ConnectionType", 7), 7) << c.name;
        EXPECT_TRUE(ini.ReadBool("Settings", "Restart", true)) << c.name;
        // Only the one key is ruled out, not the whole section: the truncated file still holds
        // readable lines under Settings.
        EXPECT_FALSE(ini.ReadSection("Settings").contains("InstallDir")) << c.name;
    }
    // What a truncated file still holds in whole lines is read.
    EXPECT_EQ(TIniFile(testpaths::fixture("ini/truncated-utf16.ini")).ReadInteger("Settings", "OverrideInstallDir", 0),
              1);
}

TEST_F(IniFileTest, AGarbledFileIsRewrittenSound)
{
    // Starts from a file that is no INI text at all. The write must not refuse it, and must not
    // carry its control characters over into the new file.
    const QString path = copyOf("not-an-ini.ini");
    TIniFile ini(path, classlib::IniEncoding::Unicode);
    ini.WriteBool("Settings", "Restart", false);
    const QByteArray bytes = readBytes(path);
    // Stops the test here on failure, because the decoding below skips two bytes for the mark and
    // needs them to be there.
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    // No control character of the garbage survives; the next reader finds the key.
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2),
                                            (bytes.size() - 2) / 2);
    // Carriage return and line feed are the only characters below 0x20 that may remain, as they
    // end the lines.
    for (QChar c : text)
        EXPECT_TRUE(c.unicode() >= 0x20 || c == u'\r' || c == u'\n') << int(c.unicode());
    // The default is true, so false can only come from the line just written.
    EXPECT_FALSE(TIniFile(path).ReadBool("Settings", "Restart", true));
}

TEST_F(IniFileTest, AFailedWriteRaisesNamingTheFileAndChangesNothing)
{
    // A folder in the file's place, and a file whose parent is a regular file: both
    // fail for every user, root included.
    const QString folder = dir.filePath("Settings.ini");
    // The inner folder shows at the end that the directory was neither removed nor emptied to make
    // room for the file.
    ASSERT_TRUE(QDir().mkpath(folder + "/inner"));
    const QString plain = dir.filePath("plain");
    writeBytes(plain, "x");
    // The second path lies below the regular file "plain", where no file can be created.
    for (const QString &path : {folder, plain + "/TendloopConfig.ini"}) {
        TIniFile ini(path);
        // Caught by hand, not with EXPECT_THROW, because the message and the class name are
        // checked as well.
        try {
            ini.WriteBool("Settings", "Restart", true);
            ADD_FAILURE() << "no exception for " << path.toStdString();
        } catch (const EIniFileException &e) {
            // The message may hold more than the path, such as the cause, so it is only searched
            // for the path.
            EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
            EXPECT_STREQ(e.className(), "EIniFileException");
        }
    }
    EXPECT_TRUE(QFileInfo(folder + "/inner").isDir());
    EXPECT_EQ(readBytes(plain), QByteArray("x"));
}

TEST_F(IniFileTest, AWriteIntoAReadOnlyFolderRaisesAndKeepsTheFile)
{
    // Root may write into a folder whatever its permission bits say, so the failure set up here
    // needs an ordinary user.
    RUN_THIS_TEST_UNPRIVILEGED();
    const QString folder = dir.filePath("bin");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/SetupConfig.ini";
    writeBytes(path, "[Settings]\r\nRestart=1\r\n");
    // Only the folder is closed to writing; the file itself stays writable. Overwriting it in
    // place would succeed, so the exception expected below shows that saving needs to create a
    // file beside it.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    TIniFile ini(path);
    EXPECT_THROW(ini.WriteBool("Settings", "Restart", false), EIniFileException);
    // Write permission is given back so that the temporary folder can be cleared away when the
    // test ends.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(readBytes(path), QByteArray("[Settings]\r\nRestart=1\r\n"));
}

TEST_F(IniFileTest, BatchedChangesReachTheFileTogetherOrNotAtAll)
{
    const QString path = copyOf("hand-edited-1252.ini");
    const QByteArray before = readBytes(path);
    {
        TIniFile ini(path);
        // From here on changes are held in the object until EndUpdate.
        ini.BeginUpdate();
        ini.EraseSection("TendloopAdvancedOptions");
        ini.WriteInteger("TendloopAdvancedOptions", "RunPeriod", 3600);
        // Reads through the same object already see the held changes, while the bytes on disk are
        // still the old ones.
        EXPECT_EQ(ini.ReadInteger("TendloopAdvancedOptions", "RunPeriod", 0), 3600);
        EXPECT_EQ(readBytes(path), before);
        // destroyed without EndUpdate: dropped
    }
    EXPECT_EQ(readBytes(path), before);

    TIniFile ini(path);
    // Batched because a section is erased and then rebuilt. Saved one by one, these steps would
    // leave a moment when the file has no such section, and a program ending there would lose it.
    ini.BeginUpdate();
    ini.EraseSection("TendloopAdvancedOptions");
    ini.WriteInteger("TendloopAdvancedOptions", "RunPeriod", 3600);
    ini.WriteInteger("TendloopAdvancedOptions", "IdleTimeRequired", 1200);
    ini.EndUpdate();
    // The rebuilt section holds its keys in the order they were written, with 5400 replaced by
    // 3600 and nothing left over from before.
    EXPECT_EQ(ini.ReadSectionValues("TendloopAdvancedOptions"),
              QStringList({"RunPeriod=3600", "IdleTimeRequired=1200"}));
    EXPECT_EQ(ini.ReadString("TendloopTasks", "4B5FC274-8A5F-497F-8769-F9EC58850B92", {}), "1");
}

// Writes a new value and is killed half-way through writing the file. A child that
// hangs instead is ended by the alarm, so the test fails rather than waits for ever.
[[noreturn]] void writeAndGetKilled(const QString &path)
{
    ::alarm(30);
    // Set only in the child process, so writes in the test program itself are not affected. The
    // value is the name that the test gives its copy.
    qputenv("DISPERSA_TEST_KILL_WHILE_WRITING", "victim.ini");
    // The long value makes the file several thousand bytes, enough for a write to be stopped in
    // the middle of it.
    TIniFile(path, classlib::IniEncoding::Unicode).WriteString("Settings", "QVZInstaller", QString(4000, u'n'));
    std::exit(0); // not reached when the kill happens
}

// Saving must not touch the old file until the new content is complete, so that a kill at a bad
// moment costs the change and not the settings.
TEST_F(IniFileTest, AProgramKilledWhileWritingLeavesTheOldFile)
{
    // A forked child writes this test's own copy, and leaves nothing behind when killed;
    // a re-executed child would make, damage and leave a copy of its own.
    GTEST_FLAG_SET(death_test_style, "fast");
    const QString path = copyOf("hand-edited-utf16.ini", "victim.ini");
    const QByteArray before = readBytes(path);
    // Asks for SIGKILL in particular: a child ended by the alarm dies of another signal, and one
    // that was not killed exits with 0, so both fail. The empty pattern accepts any error output.
    EXPECT_EXIT(writeAndGetKilled(path), ::testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(readBytes(path), before);
    // Opened afresh after the kill, so the answers come from the file and not from an object that
    // was busy writing it.
    const TIniFile ini(path, classlib::IniEncoding::Unicode);
    EXPECT_EQ(ini.ReadInteger("TendloopAdvancedOptions", "RunPeriod", 0), 5400);
    EXPECT_FALSE(ini.ValueExists("Settings", "QVZInstaller"));
}

// The timeout and the busy callback are settings of the whole program. TearDown puts them back
// even when a test stops early at an ASSERT.
class ExclusiveChangeTest : public IniFileTest
{
protected:
    void TearDown() override
    {
        // A negative time stands for the default wait.
        classlib::setIniLockTimeoutForTesting(std::chrono::milliseconds(-1));
        // The callback set by a test refers to its local variables, so it must be gone before
        // another test can trigger it.
        classlib::setIniLockBusyForTesting(nullptr);
    }
};

TEST_F(ExclusiveChangeTest, EditsACopyThatThenReplacesTheFileWhole)
{
    const QString path = copyOf("hand-edited-1252.ini");
    // Hidden and system entries are listed too, so that a lock file or a temporary copy with a
    // leading dot would be noticed.
    const auto entries = [&] {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    const QStringList before = entries();
    const QString greek = QString::fromUtf8("C:\\\u03b1\u03b8\u03ae\u03bd\u03b1");
    // The edit is given the path of a copy and has to work on that. The copy takes the place of
    // the file once the edit returns without an exception.
    classlib::changeIniFileExclusively(path, classlib::IniEncoding::Unicode, [&](const QString &copy) {
        EXPECT_NE(copy, path);
        // Already converted, so a writer that keeps the encoding keeps every letter.
        TIniFile(copy).WriteString("Settings", "InstallDir", greek);
        // A second object on the same copy: several writers may work one after another within one
        // edit, and their changes arrive together.
        TIniFile(copy).EraseSection("TendloopTasks");
        // The file itself is untouched until the edit is done.
        EXPECT_TRUE(TIniFile(path).SectionExists("TendloopTasks"));
    });
    EXPECT_TRUE(readBytes(path).startsWith("\xFF\xFE"));
    const TIniFile ini(path);
    // The Greek letters were written by an object in the default mode, so they are whole only
    // because the copy was UTF-16 before the edit began.
    EXPECT_EQ(ini.ReadString("Settings", "InstallDir", {}), greek);
    EXPECT_EQ(ini.ReadSections(), QStringList({"Settings", "TendloopAdvancedOptions"}));
    EXPECT_EQ(entries(), before) << "nothing made or left beside the file";
}

TEST_F(ExclusiveChangeTest, AFailedChangeLeavesTheFileAsItWas)
{
    const QString path = copyOf("hand-edited-utf16.ini");
    const QByteArray before = readBytes(path);
    // Each case is an edit that ends in an exception, either thrown by the edit itself or by a
    // write to the copy that cannot succeed.
    struct Case
    {
        const char *name;
        std::function<void(const QString &)> edit;
    };
    const Case cases[] = {
        {"the edit raises", [](const QString &copy) {
             // This write to the copy succeeds before the exception comes, so there is a finished
             // change that must be dropped.
             TIniFile(copy).WriteBool("Settings", "Restart", true);
             throw EIniFileException("Unable to write to " + copy);
         }},
        {"the copy cannot be written", [](const QString &copy) {
             QFile::remove(copy);
             // A folder with something in it now stands where the copy was, so the write that
             // follows raises by itself.
             ASSERT_TRUE(QDir().mkpath(copy + "/inner"));
             TIniFile(copy).WriteBool("Settings", "Restart", true);
         }},
    };
    for (const Case &c : cases) {
        // The exception must pass through to the caller, who would otherwise take the change as
        // made.
        EXPECT_THROW(classlib::changeIniFileExclusively(path, classlib::IniEncoding::Unicode, c.edit), EIniFileException)
            << c.name;
        EXPECT_EQ(readBytes(path), before) << c.name;
    }

    // A folder in the file's place is neither edited nor replaced.
    const QString folder = dir.filePath("folder.ini");
    ASSERT_TRUE(QDir().mkpath(folder + "/inner"));
    // Tells a refusal before the edit from a failure after it, since both raise the same
    // exception.
    bool edited = false;
    EXPECT_THROW(classlib::changeIniFileExclusively(folder, classlib::IniEncoding::Unicode,
                                                    [&](const QString &) { edited = true; }),
                 EIniFileException);
    EXPECT_FALSE(edited);
    EXPECT_TRUE(QFileInfo(folder + "/inner").isDir());
}

TEST_F(ExclusiveChangeTest, AMissingFileIsMadeOnlyWhenTheEditWritesOne)
{
    const QString path = dir.filePath("new.ini");
    // With no file to copy, the edit gets a path where nothing exists. This first edit writes
    // nothing, so no empty file may appear.
    classlib::changeIniFileExclusively(path, classlib::IniEncoding::Unicode, [](const QString &copy) {
        EXPECT_FALSE(QFile::exists(copy));
    });
    EXPECT_FALSE(QFile::exists(path));
    classlib::changeIniFileExclusively(path, classlib::IniEncoding::Unicode, [](const QString &copy) {
        TIniFile(copy).WriteString("Settings", "Key", "Value");
    });
    // The result is UTF-16 although the edit used an object in the default mode on a new file, so
    // the encoding given to the exclusive change decides here as well.
    EXPECT_EQ(readBytes(path), utf16File("[Settings]\r\nKey=Value\r\n"));
}

TEST_F(ExclusiveChangeTest, ALockHeldElsewhereIsWaitedForThenTheChangeIsSkipped)
{
    const QString path = copyOf("hand-edited-1252.ini");
    const QByteArray before = readBytes(path);
    // Another holder that is still running: a descriptor of this very process.
    winapi::FolderLock other(dir.path());
    // The lock belongs to the folder that holds the file, not to the file. If it cannot be taken
    // the rest proves nothing, so the test stops.
    ASSERT_EQ(other.tryLock(), winapi::FolderLock::State::Taken);
    QStringList waited;
    // Notes the file named each time the change finds the lock taken.
    classlib::setIniLockBusyForTesting([&](const QString &fileName) { waited << fileName; });
    // With no time to wait the change gives up as soon as it finds the lock taken, which keeps the
    // test quick.
    classlib::setIniLockTimeoutForTesting(std::chrono::milliseconds(0));
    bool edited = false;
    EXPECT_THROW(classlib::changeIniFileExclusively(path, classlib::IniEncoding::Ansi,
                                                    [&](const QString &) { edited = true; }),
                 EIniFileException);
    EXPECT_FALSE(edited);
    // Exactly one report, with the full path, is made even though the wait is zero.
    EXPECT_EQ(waited, QStringList{path});
    EXPECT_EQ(readBytes(path), before);

    // Free again: the change goes ahead without waiting.
    other.unlock();
    classlib::changeIniFileExclusively(path, classlib::IniEncoding::Ansi, [&](const QString &copy) {
        TIniFile(copy).WriteBool("Settings", "Restart", true);
    });
    // Still the one report from before, so a free lock is taken without calling the busy callback.
    EXPECT_EQ(waited.size(), 1);
    EXPECT_TRUE(TIniFile(path).ReadBool("Settings", "Restart", false));
}

// The other tests set their own wait; this one keeps the default, which must give
// another copy a few seconds to finish its change rather than give up at once.
TEST_F(ExclusiveChangeTest, ByDefaultALiveHolderIsWaitedForSecondsBeforeTheChangeIsSkipped)
{
    const QString path = copyOf("hand-edited-1252.ini");
    const QByteArray before = readBytes(path);
    // Asks for the default wait explicitly, so the result does not depend on what ran earlier.
    classlib::setIniLockTimeoutForTesting(std::chrono::milliseconds(-1));
    // Held throughout, longer than any wait.
    winapi::FolderLock other(dir.path());
    ASSERT_EQ(other.tryLock(), winapi::FolderLock::State::Taken);
    bool edited = false;
    // The steady clock does not jump when the system time is set, so the measured wait is real.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(classlib::changeIniFileExclusively(path, classlib::IniEncoding::Ansi,
                                                    [&](const QString &) { edited = true; }),
                 EIniFileException);
    const auto waited = std::chrono::steady_clock::now() - started;
    // The lower limit fails a change that gives up at once or after a token pause.
    EXPECT_GE(waited, std::chrono::milliseconds(2500)) << "the change gave up without waiting";
    // Only so that a wait without end fails here.
    EXPECT_LT(waited, std::chrono::seconds(30));
    EXPECT_FALSE(edited);
    EXPECT_EQ(readBytes(path), before);
}

// FormatSettings() gives access to settings shared by the whole program. The member saves them as
// the fixture is built, before a test can pin a locale, and TearDown writes them back.
class IniTimeTest : public ::testing::Test
{
protected:
    void TearDown() override { FormatSettings() = saved; }
    // Makes the result independent of the locale of the machine that runs the tests.
    void pin(LCID locale) { FormatSettings() = TFormatSettings::Create(locale); }
    TFormatSettings saved = FormatSettings();
};

// Times are written in the long format of the current locale. In the 12-hour cases midnight and
// noon both show as 12, with AM and PM telling them apart, and 22:00 becomes 10:00:00 PM.
TEST_F(IniTimeTest, WritesTheLongTimeFormatWithCodePage1252CharactersOnly)
{
    struct Case { LCID locale; QTime time; const char *text; };
    const Case cases[] = {
        {1033, QTime(22, 0), "10:00:00 PM"},
        {1033, QTime(6, 5, 9), "6:05:09 AM"},
        {1033, QTime(0, 0), "12:00:00 AM"},
        {1033, QTime(12, 30), "12:30:00 PM"},
        {1031, QTime(22, 0), "22:00:00"},
        {2052, QTime(22, 0), "22:00:00"},
        {1042, QTime(22, 0), "22:00:00"},  // the locale's letters are not in the code page
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        pin(c.locale);
        // Cases of one locale share a file. The write replaces the key, so the second time for
        // 1033 must again leave a single line.
        const QString path = dir.filePath(QString::number(c.locale) + ".ini");
        TIniFile ini(path);
        ini.WriteTime("TendloopAdvancedOptions", "DontRunAfter", c.time);
        EXPECT_EQ(readBytes(path), QByteArray("[TendloopAdvancedOptions]\r\nDontRunAfter=") + c.text + "\r\n")
            << c.locale;
        // The default of 1:01 is none of the times written, so a text that cannot be read back is
        // not mistaken for a match.
        EXPECT_EQ(ini.ReadTime("TendloopAdvancedOptions", "DontRunAfter", QTime(1, 1)), c.time) << c.locale;
    }
}

TEST_F(IniTimeTest, ReadsTimeTextLeniently)
{
    // The AM and PM marks and the month-first date in the cases below are those of US English.
    pin(1033);
    struct Case { const char *text; QTime expected; };
    // A date in front is dropped and only its time kept, small letters serve for the marks, and a
    // narrow no-break space counts as a blank. Text that gives no valid time answers with the
    // default, 1:01.
    const Case cases[] = {
        {"10:00:00 PM", QTime(22, 0)},
        {"10:00:00 pm", QTime(22, 0)},
        {"10:00:00\u202fPM", QTime(22, 0)},
        {"22:00", QTime(22, 0)},
        {"12/30/1899 6:00:00 AM", QTime(6, 0)},
        {"13:00:00 PM", QTime(1, 1)},   // no such hour in 12-hour text: the default
        {"25:00:00", QTime(1, 1)},
        {"evening", QTime(1, 1)},
        {"", QTime(1, 1)},
    };
    QTemporaryDir dir;
    // Unicode mode matters here: the narrow no-break space is not in code page 1252 and would
    // reach the reader as a question mark.
    TIniFile ini(dir.filePath("times.ini"), classlib::IniEncoding::Unicode);
    for (const Case &c : cases) {
        ini.WriteString("T", "Time", QString::fromUtf8(c.text));
        EXPECT_EQ(ini.ReadTime("T", "Time", QTime(1, 1)), c.expected) << c.text;
    }
    // A missing key gives the default, just as unreadable text does.
    EXPECT_EQ(ini.ReadTime("T", "Missing", QTime(1, 1)), QTime(1, 1));
}

} // namespace

// A write that fails part-way, as on a full disk: the file stays as it was, and the
// failure names its cause.
#include "FailingWrites.h"

namespace {

// The parameter is the way in which writing is made to fail, so the test below runs once for each
// way.
class IniFileSave : public testing::TestWithParam<testsupport::FailingFolder::Way>
{
};
INSTANTIATE_FAILING_WRITES(IniFileSave);

TEST_P(IniFileSave, AWriteThatFailsRaisesWithTheCauseAndKeepsTheEarlierFile)
{
    struct Case { const char *name; classlib::IniEncoding encoding; };
    const Case cases[] = {
        {"SetupConfig.ini", classlib::IniEncoding::Ansi},
        {"Settings.ini", classlib::IniEncoding::Unicode},
    };
    testsupport::FailingFolder folder(GetParam());
    // Not every machine can provide each kind of failure, so a folder that could not be set up
    // skips the test and gives the reason.
    if (!folder.ok())
        GTEST_SKIP() << folder.skipReason.toStdString();
    const QByteArray earlier = "[Settings]\r\nRestart=1\r\n";
    // Both files are written before any failure starts, so each has earlier content to lose and
    // the listing at the end is the same in each run.
    for (const Case &c : cases)
        writeBytes(folder.filePath(c.name), earlier);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(c.name);
        // Stays in place if no exception comes, so the comparison below then fails with a readable
        // text.
        QString message = QStringLiteral("<no failure>");
        {
            TIniFile ini(path, c.encoding);
            // Started after the object is built and just before the write, so that only the saving
            // can fail.
            ASSERT_TRUE(folder.startFailing());
            try {
                ini.WriteString("Settings", "InstallDir", "C:\\Program Files\\Tunewright");
            } catch (const EIniFileException &e) {
                message = e.message();
            }
            // Writing has to work again before the next case, which starts its own failure.
            folder.stopFailing();
        }
        // The text names the file first and then the cause reported by the folder, so a full disk
        // can be told from other failures.
        EXPECT_EQ(message.toStdString(), QStringLiteral("Unable to write to %1. %2").arg(path, folder.cause()).toStdString());
        EXPECT_EQ(readBytes(path), earlier);
    }
    // Only the two files set up at the start may be listed; a half-written temporary file left by
    // a failed save would show here.
    EXPECT_EQ(folder.files(), QStringList({"Settings.ini", "SetupConfig.ini"}));
}

} // namespace
