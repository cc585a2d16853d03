#include "FolderLock.h"

#include <QFile>

#include <cerrno>
#include <thread>
#include <utility>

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

int openFolder(const QString &folder)
{
    return aboveStandardDescriptors(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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

FolderLock::State FolderLock::tryLock()
{
    if (isLocked())
        return State::Taken;
    Descriptor folder{openFolder(fFolder)};
    if (folder.fd < 0)
        return State::Unusable;
    // Where a file system refuses the lock through a read-only descriptor for another
    // reason than a holder (EBADF or EIO: NFS emulates this lock with byte-range locks,
    // which want a descriptor open for writing), util-linux's flock tries again through
    // one open for writing. No folder can be opened so, so here it stays unusable.
    if (const int failure = lockExclusively(folder.fd); failure != 0)
        return failure == EWOULDBLOCK ? State::Held : State::Unusable;
    std::swap(fLocked.fd, folder.fd);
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
    fLocked.reset();
}

} // namespace winapi
