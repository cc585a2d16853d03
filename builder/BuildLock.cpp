/*
 * Adds the build's rules to a folder lock on bin/: a fresh lock is passed on to child processes,
 * and only a folder held by someone else makes tryLock fail.
 */
#include "BuildLock.h"

#include "ProcessRunner.h"
#include "QVZ_PLXMainStrings.h"

#include <QDir>

namespace builder {

BuildLock::BuildLock(const QString &binDir)
    : fLock(QDir::cleanPath(binDir))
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
    switch (fLock.tryLock()) {
    case winapi::FolderLock::State::Held:
        return false;
    case winapi::FolderLock::State::Unusable:
        return true;
    case winapi::FolderLock::State::Taken:
        break;
    }
    winapi::keepOpenInChildren(fLock.descriptor());
    return true;
}

void BuildLock::unlock()
{
    if (!isLocked())
        return;
    // Has to come before the unlock, while fLock still holds its descriptor.
    winapi::stopKeepingOpenInChildren(fLock.descriptor());
    fLock.unlock();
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
    // The locked folder is bin/, so "/opt/app/bin/.." is cleaned to "/opt/app".
    return QDir::cleanPath(fLock.folder() + QStringLiteral("/.."));
}

} // namespace builder
