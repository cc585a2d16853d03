// One build at a time per program folder: every build writes the same files into the
// folder's bin/ and wix/, so a build, and a save of the Tendloop options, first takes
// a lock file in bin/ that only this module uses.
#pragma once

#include <QLockFile>
#include <QString>

namespace builder {

class BuildLock
{
public:
    // BIN_DIR: the program folder's bin folder, with or without a trailing separator.
    explicit BuildLock(const QString &binDir);

    // False only when another build or save holds the lock. A lock that cannot be made
    // at all (a bin folder that cannot be written) does not stop anything: the writes
    // that follow meet the same problem and report it as they always have. Taking a
    // lock already held by this object answers true.
    bool tryLock();
    // Gives the lock up; nothing happens when it is not held.
    void unlock();
    bool isLocked() const { return fLock.isLocked(); }

    // What a build that found the lock held reports: the program folder it ran from.
    QString busyMessage() const;

    // The lock file of the program folder whose bin folder is BIN_DIR.
    static QString lockFileName(const QString &binDir);

private:
    QString fBinDir;
    QLockFile fLock;
};

} // namespace builder
