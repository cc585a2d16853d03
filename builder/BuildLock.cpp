#include "BuildLock.h"

#include "ProcessRunner.h"
#include "QVZ_PLXMainStrings.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace builder {

namespace {

// Read and searched by every user, so that another user's build can wait on it.
constexpr mode_t kLockFileMode = 0644;

// Opens the lock file without following a link and without writing to it: made here
// when missing, else only read, so that a file another user left (or one the builder
// did not make) is never changed. Answers -1 when it cannot be opened.
int openLockFile(const QByteArray &path)
{
    int fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kLockFileMode);
    if (fd >= 0) {
        // The umask may have taken the others' read right away.
        ::fchmod(fd, kLockFileMode);
        return fd;
    }
    if (errno != EEXIST)
        return -1;
    // Non-blocking, so that a FIFO of that name cannot stall the open.
    return ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

bool isRegularFile(int fd)
{
    struct stat info = {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// Above the standard three, which a started program gets anew: a lock on descriptor
// 0, 1 or 2 would be lost in it.
int aboveStandardDescriptors(int fd)
{
    if (fd > 2)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

} // namespace

BuildLock::BuildLock(const QString &binDir)
    : fBinDir(QDir::cleanPath(binDir))
{
}

BuildLock::~BuildLock()
{
    unlock();
}

bool BuildLock::tryLock()
{
    if (isLocked())
        return true;
    const int fd = aboveStandardDescriptors(openLockFile(QFile::encodeName(lockFileName(fBinDir))));
    if (fd < 0)
        return true;
    if (!isRegularFile(fd)) {
        ::close(fd);
        return true;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return !held;
    }
    fFd = fd;
    winapi::keepOpenInChildren(fFd);
    return true;
}

void BuildLock::unlock()
{
    if (!isLocked())
        return;
    winapi::stopKeepingOpenInChildren(fFd);
    // The file stays: removing it would let a later build lock a new file while an
    // earlier one still holds the old.
    ::close(fFd);
    fFd = -1;
}

QString BuildLock::busyMessage() const
{
    return text(TextId::AnotherBuildRunning, {programFolder()});
}

QString BuildLock::busySaveMessage() const
{
    return text(TextId::AnotherBuildRunningSave, {programFolder()});
}

QString BuildLock::programFolder() const
{
    return QDir::cleanPath(fBinDir + QStringLiteral("/.."));
}

QString BuildLock::lockFileName(const QString &binDir)
{
    return QDir::cleanPath(binDir) + QStringLiteral("/QVZBuild.lock");
}

} // namespace builder
