// One build at a time per program folder: every build writes the same files into the
// folder's bin/ and wix/, so a build, and a save of the Tendloop options, first takes
// a lock file in bin/ that only this module uses.
//
// The lock is the kernel's (flock) on that file, not what the file says: it is held
// as long as any process keeps the locked descriptor open, and the WiX tools of a
// build inherit it, so a build's lock is free only once the program and every tool it
// started have ended, and a lock whose owner is gone is no lock at all.
#pragma once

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

    // False only when a live build or save (of any user) holds the lock. A lock file
    // that cannot be used at all (a bin folder that cannot be written, something else
    // than a file of that name, a link) does not stop anything: the writes that follow
    // meet their own problems and report them as they always have. Taking a lock
    // already held by this object answers true. While held, the programs the build
    // starts keep the lock (winapi::keepOpenInChildren).
    bool tryLock();
    // Gives this process's hold up; nothing happens when it is not held. Programs the
    // build started keep the lock until they end.
    void unlock();
    bool isLocked() const { return fFd >= 0; }

    // What a build that found the lock held reports: the program folder it ran from.
    QString busyMessage() const;
    // The same for a save of the Tendloop options.
    QString busySaveMessage() const;

    // The lock file of the program folder whose bin folder is BIN_DIR.
    static QString lockFileName(const QString &binDir);

private:
    QString programFolder() const;

    QString fBinDir;
    int fFd = -1;   // the locked descriptor, -1 while not held
};

} // namespace builder
