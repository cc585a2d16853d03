// One build at a time per program folder: every build writes the same files into the
// folder's bin/ and wix/, so a build, and a save of the Tendloop options, first locks
// the folder's bin/ itself.
//
// The lock is the kernel's (flock) on a read-only descriptor of bin/, not a file in
// it: it is held as long as any process keeps that descriptor open, and the WiX tools
// of a build inherit it, so a build's lock is free only once the program and every
// tool it started have ended, a lock whose owner is gone is no lock at all, and no file
// left in bin/, of whatever form or owner, changes what the lock does.
#pragma once

#include "FolderLock.h"

#include <QString>

namespace builder {

class BuildLock
{
public:
    // BIN_DIR: the program folder's bin folder, with or without a trailing separator.
    explicit BuildLock(const QString &binDir);
    ~BuildLock();
    BuildLock(const BuildLock &) = delete;
    BuildLock &operator=(const BuildLock &) = delete;

    // False only when a live build or save (of any user) holds the lock. A bin folder
    // that cannot be locked at all (missing, or one this user may not read) does not
    // stop anything: the writes that follow meet their own problems and report them as
    // they always have. Taking a lock already held by this object answers true. While
    // held, the programs the build starts keep the lock (winapi::keepOpenInChildren).
    bool tryLock();
    // Gives this process's hold up; nothing happens when it is not held. Programs the
    // build started keep the lock until they end.
    void unlock();
    bool isLocked() const { return fLock.isLocked(); }

    // What a build that found the lock held reports: the program folder it ran from.
    QString busyMessage() const;
    // The same for a save of the Tendloop options.
    QString busySaveMessage() const;

private:
    QString programFolder() const;

    winapi::FolderLock fLock;
};

} // namespace builder
