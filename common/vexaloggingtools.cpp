/*
 * Sorts assertion messages by their leading markers: marked ones go to the run's log file, the
 * debugger output or both, and unmarked ones to the handler that was there before. InitLogging
 * prepares this by setting the path, deleting the old log and installing vexaAssertErrorHandler,
 * which writes through WriteLogLine. The path and the previous handler are state of this module,
 * and a mutex orders the writers.
 */
#include "vexaloggingtools.h"

#include "AnsiCodePage.h"
#include "DebugOutput.h"
#include "LocaleData.h"
#include "vexaCommonPaths.h"
#include "vexaRegistryTools.h"
#include "vexaStartup.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>

namespace {

QString logFileNameValue;

// Null until InitLogging has stored the handler it replaces; vexaAssertErrorHandler then falls
// back to DefaultAssertErrorHandler.
TAssertErrorProc previousAssertErrorProc = nullptr;

// Lines of several threads must not interleave.
QMutex logMutex;

void registerEventLog()
{
    TvexaRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    const QString logKey = QString::fromUtf16(common::kEventLogKey);
    if (reg.OpenKey(logKey, true)) {
        reg.WriteInteger(QStringLiteral("MaxSize"), 0x100000);
        reg.WriteInteger(QStringLiteral("Retention"), 0);
    }
    // A source whose key cannot be opened is skipped, so the ones after it are still registered.
    for (const char *source : common::kEventSources) {
        if (!reg.OpenKey(logKey + u'\\' + QString::fromLatin1(source), true))
            continue;
        reg.WriteString(QStringLiteral("EventMessageFile"), CommonLibDir + QStringLiteral("EventMsg.dll"));
        reg.WriteInteger(QStringLiteral("TypesSupported"), 7);
    }
}

} // namespace

const QString &LogFileName = logFileNameValue;

namespace common {

bool setLogFileName(const QString &fileName)
{
    return setDuringStartup(logFileNameValue, fileName);
}

} // namespace common

QString GetLogFileName(const QString &AFileName)
{
    const QString folder = QStringLiteral("%1%2").arg(common::withTrailingSeparator(CommonAppDataDir),
                                                      QStringLiteral("logs"));
    if (!QDir(folder).exists())
        QDir().mkpath(folder);
    return common::withTrailingSeparator(folder) + AFileName;
}

void WriteLogLine(const QString &AFileName, const QString &AText, bool WithMilliseconds)
{
    if (AFileName.isEmpty())
        return;
    const QString stamp = FormatDateTime(WithMilliseconds ? QStringLiteral("[mm/dd/yy hh:nn:ss.zzz] ")
                                                          : QStringLiteral("[mm/dd/yy hh:nn:ss] "),
                                         QDateTime::currentDateTime());
    const QByteArray line = classlib::toAnsi(stamp + AText + QStringLiteral("\r\n"));
    QMutexLocker lock(&logMutex);
    // Declared after the lock and so destroyed before it: the file is closed before another thread
    // can get in.
    QFile file(AFileName);
    // Unbuffered: the whole line goes to the file in one write.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        file.write(line);
}

bool HasLogMarker(const QString &AText, QChar AMarker)
{
    return (AText.size() >= 1 && AText.at(0) == AMarker) || (AText.size() >= 2 && AText.at(1) == AMarker);
}

void vexaAssertErrorHandler(const QString &Message, const QString &FileName, int LineNumber, void *ErrorAddr)
{
    QString text = Message;
    bool toLog = false;
    bool toDebugger = false;
    // A message of fewer than two characters is not searched for markers, so a lone "&" goes to
    // the previous handler.
    if (text.size() >= 2) {
        // Both are tested on the uncut text: "&!Ready" sets both and leaves "Ready", while
        // "x&Ready" sets toLog and leaves "&Ready".
        toLog = HasLogMarker(text, common::kLogMarker);
        toDebugger = HasLogMarker(text, common::kDebugMarker);
        // One character goes per marker that counts, so both markers in front leave
        // the text, and a marker in the second place cuts only the first character.
        text.remove(0, qsizetype(toLog) + qsizetype(toDebugger));
    }
    if (toDebugger)
        OutputDebugStringW(text);
    if (toLog)
        WriteLogLine(LogFileName, text, false);
    if (!toLog && !toDebugger) {
        const TAssertErrorProc previous = previousAssertErrorProc ? previousAssertErrorProc : &DefaultAssertErrorHandler;
        previous(Message, FileName, LineNumber, ErrorAddr);
    }
}

void InitLogging()
{
    // The path comes first, since the deletion below and the handler's log lines read it through
    // LogFileName.
    common::setLogFileName(GetLogFileName(QStringLiteral("Common.log")));
    if (QFile::exists(LogFileName))
        QFile::remove(LogFileName);
    // A second set-up must not make the handler its own predecessor.
    if (AssertErrorProc != &vexaAssertErrorHandler) {
        previousAssertErrorProc = AssertErrorProc;
        AssertErrorProc = &vexaAssertErrorHandler;
    }
    registerEventLog();
}
