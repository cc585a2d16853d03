#include "BuildLock.h"

#include "QVZ_PLXMainStrings.h"

#include <QDir>

namespace builder {

BuildLock::BuildLock(const QString &binDir)
    : fBinDir(QDir::cleanPath(binDir))
    , fLock(lockFileName(binDir))
{
    // A lock whose owner is known is judged by whether that process still runs, so a
    // lock left by a killed program is taken over at once. The age only decides for a
    // file whose owner cannot be read (a program killed while writing it); a running
    // owner keeps its file locked by the system, so it is never taken from it.
    fLock.setStaleLockTime(30 * 1000);
}

bool BuildLock::tryLock()
{
    if (fLock.isLocked())
        return true;
    return fLock.tryLock(0) || fLock.error() != QLockFile::LockFailedError;
}

void BuildLock::unlock()
{
    if (fLock.isLocked())
        fLock.unlock();
}

QString BuildLock::busyMessage() const
{
    return text(TextId::AnotherBuildRunning, {QDir::cleanPath(fBinDir + QStringLiteral("/.."))});
}

QString BuildLock::lockFileName(const QString &binDir)
{
    return QDir::cleanPath(binDir) + QStringLiteral("/QVZBuild.lock");
}

} // namespace builder
