#include "FolderLock.h"

#include <QFile>

#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace winapi {

namespace {

// Above the standard three, which a started program gets anew: a lock on descriptor
// 0, 1 or 2 would be lost in it.
int aboveStandardDescriptors(int fd)
{
    if (fd < 0 || fd > 2)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

int openFolder(const QByteArray &path, int access)
{
    return aboveStandardDescriptors(::open(path.constData(), access | O_DIRECTORY | O_CLOEXEC));
}

// 0, or the errno of the failed attempt.
int lockExclusively(int fd)
{
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

// How long a waiting lock sleeps between attempts: short against the few seconds a
// caller waits at most, long enough not to spin.
constexpr std::chrono::milliseconds kRetryInterval{10};

} // namespace

FolderLock::FolderLock(const QString &folder)
    : fFolder(folder)
{
}

FolderLock::~FolderLock()
{
    unlock();
}

FolderLock::State FolderLock::tryLock()
{
    if (isLocked())
        return State::Taken;
    const QByteArray path = QFile::encodeName(fFolder);
    int fd = openFolder(path, O_RDONLY);
    if (fd < 0)
        return State::Unusable;
    int failure = lockExclusively(fd);
    if (failure == EBADF || failure == EIO) {
        // Some file systems (NFS emulates this lock with byte-range locks) refuse an
        // exclusive lock through a descriptor not open for writing; as util-linux's
        // flock does, try again through one that is, where that is allowed. The
        // kernel allows no folder to be opened so, so there the folder stays unusable.
        const int writable = openFolder(path, O_WRONLY);
        if (writable >= 0) {
            ::close(fd);
            fd = writable;
            failure = lockExclusively(fd);
        }
    }
    if (failure != 0) {
        ::close(fd);
        return failure == EWOULDBLOCK ? State::Held : State::Unusable;
    }
    fFd = fd;
    return State::Taken;
}

FolderLock::State FolderLock::lockWithin(std::chrono::milliseconds timeout, const std::function<void()> &busy)
{
    State state = tryLock();
    if (state != State::Held)
        return state;
    if (busy)
        busy();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (state == State::Held && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kRetryInterval);
        state = tryLock();
    }
    return state;
}

void FolderLock::unlock()
{
    if (!isLocked())
        return;
    ::close(fFd);
    fFd = -1;
}

} // namespace winapi
