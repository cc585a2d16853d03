// What a process reads, for tests that show a file is not read (or not read whole)
// without timing anything.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

namespace testfiles {

// Bytes this process has read so far, through any call, from the kernel's I/O
// accounting (rchar of /proc/self/io); none where the kernel keeps no such count.
inline std::optional<qint64> bytesReadSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return std::nullopt;
}

} // namespace testfiles
