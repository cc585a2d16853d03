#include "WholeFileSave.h"

#include <QByteArray>
#include <QSaveFile>

#include <unistd.h>

#include <cerrno>

namespace winapi {

namespace {

// Every byte onto the disk, or the cause of the failure. The data is synced because
// some file systems (delayed allocation, quotas, network shares) tell of a full disk
// only then.
QString writeThrough(int descriptor, const QByteArray &bytes)
{
    const char *next = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, next, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return qt_error_string(written < 0 ? errno : EIO);
        next += written;
        left -= written;
    }
    if (::fsync(descriptor) != 0)
        return qt_error_string(errno);
    return QString();
}

} // namespace

QString saveWhole(QSaveFile &file, const QByteArray &bytes)
{
    // Past Qt's buffer, straight to the descriptor: each failure is seen where it happens.
    const QString cause = writeThrough(file.handle(), bytes);
    if (cause.isEmpty())
        return file.commit() ? QString() : file.errorString();
    // A cancelled commit removes the temporary copy and leaves the file alone.
    file.cancelWriting();
    file.commit();
    return cause;
}

} // namespace winapi
