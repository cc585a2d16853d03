// The lock on a folder itself: one holder at a time, whatever the folder holds; a
// folder that cannot be locked says so instead of passing for a held one; a waiting
// lock takes the folder as soon as its holder lets go; the lock lies above the
// standard descriptors, so a program started with it kept holds it too, and nothing
// but the lock's own descriptor holds it, so letting go frees the folder.
#include "FolderLock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using winapi::FolderLock;

namespace {

// What the child below found wrong, one bit each, as its exit code: where its case
// closes standard error it has nowhere to write.
enum LockFault : int {
    notTaken = 1,
    amongTheStandardThree = 2,
    notOnTheFolder = 4,
    letsAnotherIn = 8,
    staysHeldAfterItsRelease = 16,
};

// Which of the standard three a case closes before the lock is taken: the folder's
// open lands on the lowest of them.
struct ClosedSet
{
    const char *name;
    std::vector<int> closed;
};

// Opens /dev/null on any of the standard three this process was started without, so
// that a case's open lands on the lowest descriptor the case closes, and no other.
// Going up from 0, each open lands on the descriptor found closed.
void openTheStandardThree()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (::fcntl(fd, F_GETFD) == -1)
            ::open("/dev/null", O_RDWR);
}

// Takes the lock on FOLDER with the descriptors of CLOSED closed, and ends with 0 when
// the lock lies above the standard three, on the folder, keeps another taker out, and
// once let go leaves the folder free for the next taker at once; else with the
// LockFault bits found.
[[noreturn]] void lockWithStandardDescriptorsClosed(const QString &folder, const std::vector<int> &closed)
{
    openTheStandardThree();
    for (const int fd : closed)
        ::close(fd);
    FolderLock lock(folder);
    int faults = 0;
    if (lock.tryLock() != FolderLock::State::Taken)
        faults |= notTaken;
    if (lock.descriptor() <= STDERR_FILENO)
        faults |= amongTheStandardThree;
    struct stat locked = {};
    struct stat wanted = {};
    if (::fstat(lock.descriptor(), &locked) != 0 || ::stat(QFile::encodeName(folder).constData(), &wanted) != 0
        || locked.st_dev != wanted.st_dev || locked.st_ino != wanted.st_ino)
        faults |= notOnTheFolder;
    if (FolderLock(folder).tryLock() != FolderLock::State::Held)
        faults |= letsAnotherIn;
    // A copy of the locked descriptor left open on a standard one would go on holding
    // the lock here, and in every program started meanwhile.
    lock.unlock();
    if (FolderLock(folder).tryLock() != FolderLock::State::Taken)
        faults |= staysHeldAfterItsRelease;
    std::_Exit(faults);
}

} // namespace

TEST(FolderLock, OneHolderAtATimeAndFreeOnceItLetsGo)
{
    const QTemporaryDir dir;
    FolderLock first(dir.path());
    FolderLock second(dir.path());
    ASSERT_EQ(first.tryLock(), FolderLock::State::Taken);
    EXPECT_EQ(first.tryLock(), FolderLock::State::Taken) << "taking it again is no change";
    EXPECT_EQ(second.tryLock(), FolderLock::State::Held);
    EXPECT_FALSE(second.isLocked());

    first.unlock();
    EXPECT_EQ(first.descriptor(), -1);
    EXPECT_EQ(second.tryLock(), FolderLock::State::Taken);
    {
        FolderLock third(dir.path());
        EXPECT_EQ(third.tryLock(), FolderLock::State::Held);
    }
    // Nothing is made in the folder.
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

// A started program gets the standard three anew, so a lock held on one of them would
// not pass to the WiX tools a build starts; one left on standard error would be
// replaced by the tools' own. Each case runs in a forked child of its own, so this
// test program keeps its own standard descriptors.
TEST(FolderLock, TheLockLiesAboveTheStandardThreeWhenTheyAreClosed)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    const ClosedSet cases[] = {
        {"{0}: standard input closed", {STDIN_FILENO}},
        {"{2}: standard error closed", {STDERR_FILENO}},
        {"{0, 1, 2}: all three closed", {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}},
    };
    for (const ClosedSet &c : cases) {
        const QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid()) << c.name;
        // A failure's exit code holds the LockFault bits the child found.
        EXPECT_EXIT(lockWithStandardDescriptorsClosed(dir.path(), c.closed), ::testing::ExitedWithCode(0), "")
            << c.name;
    }
}

TEST(FolderLock, WhatCannotBeLockedIsUnusableNeverHeld)
{
    const QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("file"));
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    const QString dangling = dir.filePath(QStringLiteral("dangling"));
    QFile(file).open(QIODevice::WriteOnly);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("missing")), dangling));
    struct Case
    {
        const char *name;
        QString path;
    };
    const Case cases[] = {
        {"a missing folder", dir.filePath(QStringLiteral("missing"))},
        {"a file", file},
        {"a FIFO, which must not stall the open", fifo},
        {"a dangling link", dangling},
    };
    for (const Case &c : cases) {
        FolderLock lock(c.path);
        EXPECT_EQ(lock.tryLock(), FolderLock::State::Unusable) << c.name;
        EXPECT_FALSE(lock.isLocked()) << c.name;
    }
}

TEST(FolderLock, AWaitingLockTakesTheFolderOnceItsHolderLetsGo)
{
    const QTemporaryDir dir;
    FolderLock holder(dir.path());
    ASSERT_EQ(holder.tryLock(), FolderLock::State::Taken);

    FolderLock waiting(dir.path());
    int busy = 0;
    // The holder lets go while the other waits: the wait ends with the lock taken.
    EXPECT_EQ(waiting.lockWithin(std::chrono::seconds(30),
                                 [&] {
                                     ++busy;
                                     holder.unlock();
                                 }),
              FolderLock::State::Taken);
    EXPECT_EQ(busy, 1);

    // A holder that keeps it: the wait gives up, and a free folder is taken without a
    // call of BUSY.
    FolderLock late(dir.path());
    EXPECT_EQ(late.lockWithin(std::chrono::milliseconds(0), [&] { ++busy; }), FolderLock::State::Held);
    EXPECT_EQ(busy, 2);
    waiting.unlock();
    EXPECT_EQ(late.lockWithin(std::chrono::milliseconds(0), [&] { ++busy; }), FolderLock::State::Taken);
    EXPECT_EQ(busy, 2);
}
