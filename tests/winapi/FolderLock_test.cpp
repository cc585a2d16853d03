// The lock on a folder itself: one holder at a time, whatever the folder holds; a
// folder that cannot be locked says so instead of passing for a held one; a waiting
// lock takes the folder as soon as its holder lets go.
#include "FolderLock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using winapi::FolderLock;

TEST(FolderLock, OneHolderAtATimeAndFreeOnceItLetsGo)
{
    const QTemporaryDir dir;
    FolderLock first(dir.path());
    FolderLock second(dir.path());
    ASSERT_EQ(first.tryLock(), FolderLock::State::Taken);
    EXPECT_GT(first.descriptor(), 2) << "a started program gets the standard three anew";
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
