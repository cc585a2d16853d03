/*
 * Checks that marked assertions become log lines or debugger output while unmarked ones still
 * raise, and how log lines, the log file and the event log registration are set up. InitLogging
 * must run before an assertion is expected to log: it sets LogFileName, deletes the previous log
 * and puts its handler in front of the existing one. WriteLogLine can also be called directly with
 * a file name. The fixture points the common folders at its own paths, collects debugger text in a
 * list, and restores the globals afterwards.
 */
#include "DebugOutput.h"
#include "LocaleData.h"
#include "SysUtils.h"
#include "TempRegistry.h"
#include "vexaCommonPaths.h"
#include "vexaRegistryTools.h"
#include "vexaloggingtools.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <latch>
#include <thread>

#include <gtest/gtest.h>

namespace {

// The log lands in a folder of the test's own; the debugger output is captured.
class Logging : public testing::Test
{
protected:
    void SetUp() override
    {
        FCommon = CommonAppDataDir;
        FLib = CommonLibDir;
        FLog = LogFileName;
        FHandler = AssertErrorProc;
        FSettings = FormatSettings();
        // Both folders end in a slash because file names are appended directly. They are set
        // before a test calls InitLogging, which builds its paths from them.
        common::setCommonAppDataDir(dir.path() + QStringLiteral("/vexa/"));
        common::setCommonLibDir(QStringLiteral("/opt/vexa/common/Lib/"));
        // The lambda holds this fixture's address, so TearDown must put the former sink back
        // before the fixture is destroyed.
        FSink = winapi::setDebugOutputSink([this](const QString &text) { debugOutput << text; });
    }
    void TearDown() override
    {
        winapi::setDebugOutputSink(FSink);
        common::setCommonAppDataDir(FCommon);
        common::setCommonLibDir(FLib);
        common::setLogFileName(FLog);
        AssertErrorProc = FHandler;
        FormatSettings() = FSettings;
    }

    // The marker text keeps a missing log apart from an empty one.
    QByteArray logContents() const
    {
        QFile file(LogFileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no log>");
    }

    QTemporaryDir dir;
    testsupport::TempRegistry store;
    QStringList debugOutput;

private:
    QString FCommon, FLib, FLog;
    TAssertErrorProc FHandler = nullptr;
    TFormatSettings FSettings;
    winapi::DebugOutputSink FSink;
};

// Matches a stamp without milliseconds and the space after it, such as "[03/07/26 14:05:09] ".
const QString kStamp = QStringLiteral("\\[\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\] ");

} // namespace

TEST_F(Logging, TheLogLivesInTheLogsFolderBelowTheCommonDataFolder)
{
    InitLogging();
    EXPECT_EQ(LogFileName, dir.path() + QStringLiteral("/vexa/logs/Common.log"));
    EXPECT_TRUE(QDir(dir.path() + QStringLiteral("/vexa/logs")).exists());
    EXPECT_FALSE(QFile::exists(LogFileName)) << "a run that logs nothing leaves an empty folder";
}

TEST_F(Logging, MarkedAssertionsGoToTheLogOrTheDebuggerAndRaiseNothing)
{
    InitLogging();
    struct Case { const char *message; const char *logged; const char *debugged; };
    // "&" sends the text to the log and "!" to the debugger, and a marker counts in either of the
    // first two characters. The first character is dropped in each case, the second only if both
    // are markers: "&!Started" gives "Started", but "x&y" gives "&y".
    const Case cases[] = {
        {"&Started", "Started", nullptr},
        {"!Started", nullptr, "Started"},
        {"&!Started", "Started", "Started"},
        {"!&Started", "Started", "Started"},
        {"x&y", "&y", nullptr},
        {"x!", nullptr, "!"},
    };
    for (const Case &c : cases) {
        // Lines are appended, so a line left from the case before would break the match, which
        // allows exactly one.
        QFile::remove(LogFileName);
        debugOutput.clear();
        EXPECT_NO_THROW(Assert(false, QString::fromLatin1(c.message))) << c.message;
        if (c.logged)
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^") + kStamp + QRegularExpression::escape(QString::fromLatin1(c.logged))
                                           + QStringLiteral("\r\n$"))
                            .match(QString::fromLatin1(logContents()))
                            .hasMatch())
                << c.message << " logged " << logContents().toStdString();
        else
            EXPECT_FALSE(QFile::exists(LogFileName)) << c.message;
        EXPECT_EQ(debugOutput, c.debugged ? QStringList{QString::fromLatin1(c.debugged)} : QStringList()) << c.message;
    }
}

TEST_F(Logging, UnmarkedOrOneCharacterAssertionsStillFail)
{
    InitLogging();
    InitLogging(); // a second set-up keeps the real handler behind ours
    // A lone marker has no text to log, so it counts as an ordinary failed assertion.
    for (const char *message : {"&", "!", "Started", "x"}) {
        try {
            Assert(false, QString::fromLatin1(message));
            ADD_FAILURE() << message << " raised nothing";
        } catch (const EAssertionFailed &e) {
            // The raised message has the form "Started (file, line n)".
            EXPECT_TRUE(e.message().startsWith(QString::fromLatin1(message) + QStringLiteral(" ("))) << message;
            EXPECT_TRUE(e.message().contains(QStringLiteral("Logging_test.cpp, line "))) << message;
        }
    }
    EXPECT_FALSE(QFile::exists(LogFileName));
    EXPECT_TRUE(debugOutput.isEmpty());
}

TEST_F(Logging, TimestampsUseTheProgramsSeparatorsAndTheAnsiCodePage)
{
    FormatSettings().DateSeparator = u'.';
    FormatSettings().TimeSeparator = u'-';
    const QString file = GetLogFileName(QStringLiteral("Other.log"));
    // The last argument chooses the stamp: false ends it at the seconds, true adds milliseconds.
    WriteLogLine(file, QStringLiteral("Grüße €"), false);
    WriteLogLine(file, QStringLiteral("second"), true);
    // An empty file name must be accepted quietly, without an exception.
    WriteLogLine(QString(), QStringLiteral("nowhere"), true);
    QFile log(file);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().split('\n');
    // Two lines, and the empty piece after the last line break.
    ASSERT_EQ(lines.size(), 3);
    // The stamp "[dd.dd.dd dd-dd-dd] " takes 20 bytes and "Gr" two more, so the first 22 bytes are
    // plain ASCII and the rest is compared byte by byte.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[\\d\\d\\.\\d\\d\\.\\d\\d \\d\\d-\\d\\d-\\d\\d\\] Gr$"))
                    .match(QString::fromLatin1(lines[0].left(22)))
                    .hasMatch())
        << lines[0].toStdString();
    // One byte per character, as in Windows-1252, where UTF-8 would need more. The "e" is written
    // as \x65 because a plain e after \xDF would be read as another hex digit.
    EXPECT_EQ(lines[0].mid(22), QByteArray("\xFC\xDF\x65 \x80\r"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[\\d\\d\\.\\d\\d\\.\\d\\d \\d\\d-\\d\\d-\\d\\d\\.\\d{3}\\] second\r$"))
                    .match(QString::fromLatin1(lines[1]))
                    .hasMatch())
        << lines[1].toStdString();
}

TEST_F(Logging, ASecondStartDeletesThePreviousLog)
{
    InitLogging();
    Assert(false, QStringLiteral("&first run"));
    ASSERT_TRUE(logContents().contains("first run"));
    InitLogging();
    // Deleted at once, not at the next write: the file is gone until something is logged again.
    EXPECT_FALSE(QFile::exists(LogFileName));
    Assert(false, QStringLiteral("&second run"));
    EXPECT_FALSE(logContents().contains("first run"));
    EXPECT_TRUE(logContents().contains("second run"));
}

TEST_F(Logging, TheEventLogIsRegisteredWhereTheMachineRootIsWritable)
{
    InitLogging();
    const QString logKey = QString::fromUtf16(common::kEventLogKey);
    TvexaRegistry reg(KEY_READ, false);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly(logKey));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("MaxSize")), 1048576);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Retention")), 0);
    QStringList sources;
    reg.GetKeyNames(sources);
    // Counts the subkeys, so an extra source is noticed too; the loop below only checks the listed
    // ones.
    EXPECT_EQ(sources.size(), 12);
    for (const char *source : common::kEventSources) {
        ASSERT_TRUE(reg.OpenKeyReadOnly(logKey + u'\\' + QString::fromLatin1(source))) << source;
        EXPECT_EQ(reg.ReadString(QStringLiteral("EventMessageFile")), QStringLiteral("/opt/vexa/common/Lib/EventMsg.dll"));
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("TypesSupported")), 7);
    }
}

TEST_F(Logging, AStandardUserStartsNormallyAndWritesNothingToTheMachineRoot)
{
    store.makeReadOnly(HKEY_LOCAL_MACHINE);
    QFile machine(winapi::registryStoreFile(HKEY_LOCAL_MACHINE));
    ASSERT_TRUE(machine.open(QIODevice::ReadOnly));
    // The file behind the machine root is compared byte for byte, which also finds changes outside
    // the event log key.
    const QByteArray before = machine.readAll();
    machine.close();

    EXPECT_NO_THROW(InitLogging());
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, QString::fromUtf16(common::kEventLogKey)));
    Assert(false, QStringLiteral("&still logs"));
    EXPECT_TRUE(logContents().contains("still logs"));

    // Closed before the second read, so that the comparison covers the store's final state.
    winapi::closeRegistryStore();
    ASSERT_TRUE(machine.open(QIODevice::ReadOnly));
    EXPECT_EQ(machine.readAll(), before);
}

TEST_F(Logging, TwoThreadsLoggingAtOnceLoseNoLineAndTearNone)
{
    InitLogging();
    constexpr int kLines = 200;
    // Longer than a page, so a line written in pieces could be split by the other's.
    const QString padding(5000, u'x');
    // Both threads count down and wait, so neither starts writing before the other is ready.
    std::latch start(2);
    // The worker logs through Assert and the main thread through WriteLogLine, so both ways into
    // the file must exclude each other. An exception leaving the worker would end the process.
    std::thread worker([&] {
        start.arrive_and_wait();
        for (int i = 0; i < kLines; ++i)
            Assert(false, QStringLiteral("&worker %1 %2").arg(i).arg(padding));
    });
    start.arrive_and_wait();
    for (int i = 0; i < kLines; ++i)
        WriteLogLine(LogFileName, QStringLiteral("main %1 %2").arg(i).arg(padding), true);
    worker.join();

    const QList<QByteArray> lines = logContents().split('\n');
    // 2 * 200 lines and the empty piece after the last line break: 401.
    ASSERT_EQ(lines.size(), 2 * kLines + 1);
    EXPECT_TRUE(lines.last().isEmpty());
    // Accepts stamps with and without milliseconds, as the two threads write different ones. A
    // torn line would lack its stamp or some of its 5000 x.
    const QRegularExpression whole(QStringLiteral("^\\[[^\\]]+\\] (main|worker) (\\d+) x{5000}\r$"));
    // The number expected next from each thread. Both start at 0 and must end at 200.
    QMap<QString, int> next{{QStringLiteral("main"), 0}, {QStringLiteral("worker"), 0}};
    for (qsizetype n = 0; n + 1 < lines.size(); ++n) {
        const QRegularExpressionMatch match = whole.match(QString::fromLatin1(lines[n]));
        ASSERT_TRUE(match.hasMatch()) << "line " << n << " is torn: " << lines[n].left(80).toStdString();
        // Each thread's lines arrive in the order it wrote them, none missing.
        EXPECT_EQ(match.captured(2).toInt(), next[match.captured(1)]++) << match.captured(1).toStdString();
    }
    EXPECT_EQ(next.value(QStringLiteral("main")), kLines);
    EXPECT_EQ(next.value(QStringLiteral("worker")), kLines);
}
