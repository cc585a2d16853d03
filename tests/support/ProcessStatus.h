// What the kernel's status file of a process (/proc/PID/status) says of it, for tests
// and benchmarks that measure memory or read signal dispositions without timing
// anything: a field by name, and the peak resident set set back to the present one.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

namespace testsupport {

inline QString statusFileOf(qint64 pid)
{
    return QStringLiteral("/proc/%1/status").arg(pid);
}

inline QString ownStatusFile()
{
    return QStringLiteral("/proc/self/status");
}

// The value of FIELD ("VmHWM", "SigIgn", ...) in the status file STATUSFILE, or a copy
// of one, blanks trimmed; none when the file cannot be read or has no such field.
inline std::optional<QByteArray> statusField(const QString &statusFile, const char *field)
{
    QFile status(statusFile);
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed();
    return std::nullopt;
}

// A memory field of this process ("VmRSS", "VmHWM") in KiB.
inline std::optional<qint64> ownStatusKiB(const char *field)
{
    const std::optional<QByteArray> value = statusField(ownStatusFile(), field);
    bool ok = false;
    const qint64 kib = value ? value->split(' ').value(0).toLongLong(&ok) : 0;
    return ok ? std::optional<qint64>(kib) : std::nullopt;
}

// A signal mask ("SigIgn", "SigBlk", ...) of STATUSFILE: bit N-1 stands for signal N.
inline std::optional<quint64> statusMask(const QString &statusFile, const char *field)
{
    const std::optional<QByteArray> value = statusField(statusFile, field);
    bool ok = false;
    const quint64 mask = value ? value->toULongLong(&ok, 16) : 0;
    return ok ? std::optional<quint64>(mask) : std::nullopt;
}

// Whether this process may set its peak resident set back (see below).
inline bool peakResidentCanBeReset()
{
    return QFile(QStringLiteral("/proc/self/clear_refs")).open(QIODevice::WriteOnly);
}

// Sets this process's peak resident set back to the present one, so the next peak read
// is what follows; false where the kernel does not allow it.
inline bool resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace testsupport
