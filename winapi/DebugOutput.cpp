/*
 * Sends debugger text to a mutex-guarded receiver, or to standard error while none is set, and
 * passes failed assertions to a replaceable handler that throws by default.
 */
#include "DebugOutput.h"

#include "Exceptions.h"

#include <QMutex>

#include <cstdio>

namespace {

QMutex sinkMutex;
winapi::DebugOutputSink &sink()
{
    static winapi::DebugOutputSink s;
    return s;
}

} // namespace

TAssertErrorProc AssertErrorProc = &DefaultAssertErrorHandler;

void OutputDebugStringW(const QString &text)
{
    winapi::DebugOutputSink current;
    {
        // The receiver is copied under the lock but called after its release, so one that calls
        // setDebugOutputSink does not deadlock on this non-recursive mutex.
        QMutexLocker lock(&sinkMutex);
        current = sink();
    }
    if (current) {
        current(text);
        return;
    }
    // Text that already ends in a newline gets no second one; empty text still writes a newline.
    QByteArray line = text.toLocal8Bit();
    if (!line.endsWith('\n'))
        line += '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

void DefaultAssertErrorHandler(const QString &Message, const QString &FileName, int LineNumber, void *)
{
    const QString message = Message.isEmpty() ? QStringLiteral("Assertion failed") : Message;
    throw EAssertionFailed(QStringLiteral("%1 (%2, line %3)").arg(message, FileName).arg(LineNumber));
}

void Assert(bool Condition, const QString &Message, std::source_location where)
{
    if (Condition)
        return;
    AssertErrorProc(Message, QString::fromUtf8(where.file_name()), int(where.line()), nullptr);
}

namespace winapi {

DebugOutputSink setDebugOutputSink(DebugOutputSink next)
{
    QMutexLocker lock(&sinkMutex);
    DebugOutputSink previous = std::move(sink());
    sink() = std::move(next);
    return previous;
}

} // namespace winapi
