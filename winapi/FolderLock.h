// An exclusive lock on a folder itself: the kernel's lock (flock) on a read-only
// descriptor of the folder. Nothing is made, opened or read at a name inside it, so
// no file left there, of whatever form, owner or mode, can stop the lock or turn it
// off; a lock whose holder has ended is no lock at all.
#pragma once

#include "Descriptor.h"

#include <QString>

#include <chrono>
#include <functional>

namespace winapi {

class FolderLock
{
public:
    enum class State {
        Taken,      // this object holds the lock
        Held,       // another descriptor holds it: another process, or another object here
        Unusable,   // the folder cannot be opened or locked at all (missing, unreadable)
    };

    explicit FolderLock(const QString &folder);
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // Takes the lock without waiting; answers Taken at once when this object holds it.
    State tryLock();
    // Takes the lock, waiting for another holder TIMEOUT at most. BUSY is called once,
    // when the lock is first found held.
    State lockWithin(std::chrono::milliseconds timeout, const std::function<void()> &busy = {});
    // Gives this object's hold up. Programs started meanwhile that inherited the
    // descriptor keep the lock until they end.
    void unlock();

    bool isLocked() const { return fLocked.fd >= 0; }
    // The locked descriptor, above the standard three; -1 while not held.
    int descriptor() const { return fLocked.fd; }
    const QString &folder() const { return fFolder; }

private:
    QString fFolder;
    Descriptor fLocked;   // held while locked; closing it lets go
};

} // namespace winapi
