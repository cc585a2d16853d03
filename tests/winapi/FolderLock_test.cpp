// The lock on a folder itself: one holder at a time, whatever the folder holds; a
// folder that cannot be locked says so instead of passing for a held one; a waiting
// lock takes the folder as soon as its holder lets go; the lock lies above the
// standard descriptors, so a program started with it kept holds it too.
#include "FolderLock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

using winapi::FolderLock;

namespace {

// What the child below found wrong, one bit each, as its exit code: with the standard
// three closed it has nowhere to write.
enum LockFault : int {
    notTaken = 1,
    amongTheStandardThree = 2,
    notOnTheFolder = 4,
    letsAnotherIn = 8,
};

// Takes the lock on FOLDER with standard input, output and error closed, where an open
// lands on descriptor 0, and ends with 0 when the lock lies above the standard three,
// on the folder, and keeps another taker out; else with the LockFault bits found.
[[noreturn]] void lockWithTheStandardThreeClosed(const QString &folder)
{
    ::close(STDIN_FILENO);
    ::close(STDOUT_FILENO);
    ::close(STDERR_FILENO);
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
// not pass to the WiX tools a build starts. Run in a forked child, so this test
// program keeps its own standard descriptors.
TEST(FolderLock, TheLockLiesAboveTheStandardThreeWhenTheyAreClosed)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    const QTemporaryDir dir;
    // A failure's exit code holds the LockFault bits the child found.
    EXPECT_EXIT(lockWithTheStandardThreeClosed(dir.path()), ::testing::ExitedWithCode(0), "");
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
