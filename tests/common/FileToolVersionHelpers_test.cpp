#include "vexaFileToolVersionHelpers.h"

#include "SysUtils.h"
#include "TestPaths.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

using V = TvexaFileToolVersionHelpers;

namespace {

// The name is read as Latin-1. The probe test passes UTF-8 bytes here, which give the same name
// only while fixture names stay ASCII.
QString pe(const char *name)
{
    return testpaths::fixture(QStringLiteral("pe/") + QLatin1String(name));
}

} // namespace

TEST(FileVersion, TextAndPartsOfFiles)
{
    struct Case { const char *file; const char *full; const char *majorMinor; int parts[4]; };
    // 65535 is the largest 16-bit value, so big-numbers.exe shows that parts are read unsigned;
    // read as signed 16 bits it would come out as -1.
    const Case cases[] = {
        {"tunewright-x86.exe", "7.5.0.12", "7.5", {7, 5, 0, 12}},
        {"tunewright-x64.exe", "7.5.0.12", "7.5", {7, 5, 0, 12}},
        {"big-numbers.exe", "65535.123.5.1000", "65535.123", {65535, 123, 5, 1000}},
        {"no-version.exe", "0.0.0.0", "0.0", {0, 0, 0, 0}},
        {"missing.exe", "0.0.0.0", "0.0", {0, 0, 0, 0}},
        {"broken-resource-loop-root.exe", "0.0.0.0", "0.0", {0, 0, 0, 0}},
        {"broken-fixed-info-signature.exe", "0.0.0.0", "0.0", {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(V::GetFileVersionStr(pe(c.file), false), QLatin1String(c.full)) << c.file;
        EXPECT_EQ(V::GetFileVersionStr(pe(c.file), true), QLatin1String(c.majorMinor)) << c.file;
        EXPECT_EQ(GetFileVersionString(pe(c.file), false), QLatin1String(c.full)) << c.file;
        // -1 is never an expected part, so an output parameter left untouched fails even in the
        // rows that expect zeros.
        int major = -1, minor = -1, rev = -1, build = -1;
        V::GetFileVersionParts(pe(c.file), major, minor, rev, build);
        EXPECT_EQ((std::array<int, 4>{major, minor, rev, build}),
                  (std::array<int, 4>{c.parts[0], c.parts[1], c.parts[2], c.parts[3]})) << c.file;
        QString sMajor, sMinor, sRev, sBuild;
        V::GetFileVersionParts(pe(c.file), sMajor, sMinor, sRev, sBuild);
        EXPECT_EQ(QStringList({sMajor, sMinor, sRev, sBuild}).join(QLatin1Char('.')), QLatin1String(c.full)) << c.file;
    }
}

TEST(FileVersion, IntegerFormOfFiles)
{
    struct Case { const char *file; int digits; qint64 expected; };
    const Case cases[] = {
        {"tunewright-x86.exe", 2, 750012},      // revision 0 -> 00, build 12 stays
        {"tunewright-x86.exe", 3, 75000012},
        {"tunewright-x86.exe", 1, 75012},
        {"tunewright-x86.exe", 0, 75012},
        {"big-numbers.exe", 2, 65535123051000LL},     // 65535 123 05 1000
        {"big-numbers.exe", 4, 6553512300051000LL},   // 65535 123 0005 1000
        {"no-version.exe", 2, 0},                 // "00000"
    };
    for (const Case &c : cases)
        EXPECT_EQ(V::GetFileVersionInt(pe(c.file), c.digits), c.expected) << c.file << " " << c.digits;
    EXPECT_EQ(V::GetFileVersionInt(pe("tunewright-x86.exe")), 750012);
    EXPECT_EQ(V::GetFileVersionDiff(pe("tunewright-x86.exe"), pe("other-product.exe")), 750012 - 120304);
    EXPECT_EQ(V::GetFileVersionDiff(pe("no-version.exe"), pe("tunewright-x64.exe")), -750012);
    // Too many digits for a 64-bit integer: the conversion error reaches the caller.
    EXPECT_THROW(V::GetFileVersionInt(pe("big-numbers.exe"), 12), EConvertError);
}

TEST(FileVersion, IntegerFormOfTexts)
{
    struct Case { const char *text; int digits; qint64 expected; };
    // Missing parts are filled in before padding: "1.2.3" with three digits becomes 1, 2, 003,
    // 000, so 12003000.
    const Case cases[] = {
        {"1.2", 1, 1200},           // completed to 1.2.0.0
        {"7.0.5.12", 2, 700512},    // 7, 0, 05, 12
        {"7.0.5.12", 1, 70512},
        {"7.0.123.5", 2, 7012305},  // 123 keeps all its digits
        {"7.5", 2, 750000},
        {"1.2.3", 3, 12003000},
        {"", 1, 0},                 // ".0.0.0" is shorter than seven characters
        {"1", 1, 1000},             // "1.0.0.0" is just seven characters
        {"1.2.x.y", 2, 120000},     // a part that is no number pads as 0
        {"1.2.3.4.5", 1, 1234},     // parts after the fourth are ignored
    };
    for (const Case &c : cases)
        EXPECT_EQ(V::GetFileVersionIntFromStrVer(QLatin1String(c.text), c.digits), c.expected) << c.text;
    // Texts default to one digit but files to two, so values made with the defaults do not compare
    // across the two functions: with two digits "1.2" would be 120000.
    EXPECT_EQ(V::GetFileVersionIntFromStrVer(QStringLiteral("1.2")), 1200) << "default of one digit";
    // Major and minor are taken as they stand: letters, or too many digits for 32 bits, raise.
    const char *bad[] = {"a.b.c.d", "65535.65535.1.1", "1.2 .3.4"};
    // "65535.65535.1.1" joins to 655356553511, beyond 32 bits, although the file form returns
    // larger values than that.
    for (const char *text : bad)
        EXPECT_THROW(V::GetFileVersionIntFromStrVer(QLatin1String(text)), EConvertError) << text;
}

TEST(FileVersion, MajorAndMajorMinorOfTexts)
{
    struct Case { const char *text; int major; const char *majorMinor; };
    // The two functions split differently, so one text can satisfy just one of them: "7" has major
    // 7 but short form "0.0", while "7,1,2,3" has major 0 but short form "7.1".
    const Case cases[] = {
        {"7.5.0.12", 7, "7.5"},
        {"7,1,2,3", 0, "7.1"},      // the major number splits on dots only
        {"7", 7, "0.0"},
        {"", 0, "0.0"},
        {"x.1", 0, "x.1"},          // parts as they stand
        {"12 .3", 12, "12.3"},      // blanks separate too
        {" 8.1.2", 8, "8.1"},
        {"9.", 9, "9."},
        {".5", 0, ".5"},
        {"7,1.2", 0, "7,1.2"},      // with a dot present, the dot separates
    };
    for (const Case &c : cases) {
        EXPECT_EQ(V::GetFileMajorVersionIntFromStrVer(QLatin1String(c.text)), c.major) << c.text;
        EXPECT_EQ(V::GetFileMajorMinorVerStrFromStrVer(QLatin1String(c.text)), QLatin1String(c.majorMinor)) << c.text;
    }
}

TEST(FileVersion, CompareVersionStr)
{
    struct Case { const char *a; const char *b; int expected; };
    const Case cases[] = {
        {"2.0.0.10", "2.0.0.7", 3},     // the difference itself, not only its sign
        {"2.0.0.7", "2.0.0.10", -3},
        {"1.2", "1.2.0.0", 0},          // not four parts on both sides
        {"1.2.3", "1.2.3", 0},
        {"1.x.0.0", "1.0.0.0", 0},      // a non-number counts as 0
        {"7.5.0.12", "7.5.0.12", 0},
        {"8.0.0.0", "7.9.9.9", 1},
        {"7.5.1.0", "7.5.0.99", 1},
        {"1.2.3.4.5", "1.2.3.4.5", 0},
        {"2147483647.0.0.0", "-2147483648.0.0.0", 2147483647}, // no wrap-around into a negative
    };
    for (const Case &c : cases)
        EXPECT_EQ(V::CompareVersionStr(QLatin1String(c.a), QLatin1String(c.b)), c.expected) << c.a << " vs " << c.b;
}

TEST(FileVersion, IsFileNewer)
{
    struct Case { const char *fresh; const char *existing; bool expected; };
    const Case cases[] = {
        {"tunewright-x86.exe", "other-product.exe", true},    // 7.5.0.12 > 1.2.3.4
        {"other-product.exe", "tunewright-x86.exe", false},
        {"tunewright-x86.exe", "tunewright-x64.exe", false},  // same version
        {"big-numbers.exe", "tunewright-x86.exe", true},
        {"tunewright-x86.exe", "no-version.exe", true},       // 0.0.0.0
        {"no-version.exe", "missing.exe", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(V::IsFileNewer(pe(c.fresh), pe(c.existing)), c.expected) << c.fresh << " vs " << c.existing;
}

#ifdef VERSION_PROBE_PATH
TEST(VersionProbe, OneLineForEveryFixtureAndAnErrorExitWithoutVersionInformation)
{
    struct Case { const char *file; const char *line; int exitCode; };
    // Empty fields keep their tabs, so a reader can split a successful line by position. Failure
    // lines have two fields instead of three.
    const Case cases[] = {
        {"tunewright-x64.exe", "7.5.0.12\tTunewright Business\tTunewright Business Setup\n", 0},
        {"empty-description.exe", "7.5.0.12\tTunewright Business\t\n", 0},
        {"no-version.exe", "0.0.0.0\tFile contains no version information\n", 1},
        {"broken-version-zero-length-child.exe", "7.5.0.12\t\t\n", 0},
        {"broken-resource-loop-self.exe", "0.0.0.0\tFile contains no version information\n", 1},
    };
    for (const Case &c : cases) {
        QProcess probe;
        probe.start(QStringLiteral(VERSION_PROBE_PATH), {pe(c.file)});
        // This also fails when the probe could not be started, and stops the test before an exit
        // code that means nothing is read.
        ASSERT_TRUE(probe.waitForFinished(60000)) << c.file;
        EXPECT_EQ(probe.exitCode(), c.exitCode) << c.file;
        EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()), QString::fromUtf8(c.line)) << c.file;
    }
    // Every fixture, and the fixture folder itself: one line, exit 0 or 1, no crash.
    QStringList inputs = {testpaths::fixture(QStringLiteral("pe"))};
    for (const QString &name : QDir(testpaths::fixture(QStringLiteral("pe"))).entryList(QDir::Files))
        inputs.append(pe(name.toUtf8().constData()));
    for (const QString &input : inputs) {
        QProcess probe;
        probe.start(QStringLiteral(VERSION_PROBE_PATH), {input});
        ASSERT_TRUE(probe.waitForFinished(60000)) << input.toStdString();
        // The exit code has a meaning only after a normal exit, so a crash has to be ruled out
        // separately.
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << input.toStdString();
        EXPECT_TRUE(probe.exitCode() == 0 || probe.exitCode() == 1) << input.toStdString();
        const QByteArray out = probe.readAllStandardOutput();
        // One newline in total, and that one at the end, together prove a single complete line.
        EXPECT_EQ(out.count('\n'), 1) << input.toStdString();
        EXPECT_TRUE(out.endsWith('\n')) << input.toStdString();
    }
}
#endif
