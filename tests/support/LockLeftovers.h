// What earlier versions, killed programs and other users may leave at the name of a
// lock file that the program no longer makes: files of another user, readable or not,
// a folder, links and a FIFO. The build and settings tests make each form there and
// check that it is neither read, followed, changed nor removed.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstring>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

enum class LeftoverForm { File, Folder, Fifo, DanglingLink, LinkToFile, LinkToFolder };

struct LockLeftover
{
    const char *name;
    LeftoverForm form;
    mode_t permissions = 0;   // of a file, folder or FIFO, whatever the umask
    const char *bytes = "";   // of a file
};

// Where the leftovers' links lead: a path where nothing stands, and a file and a
// folder outside the folder under test (the folder only for LinkToFolder).
struct LeftoverTargets
{
    QString missing;
    QString file;
    QString folder;
};

// Made by the test's user, root in the suite: to the unprivileged run a file of
// another user, which it may not even read.
inline constexpr LockLeftover kUnreadableLockFile{
    "another user's lock file that nobody else may read, never written to (root's, 0600, empty)", LeftoverForm::File,
    0600};

// The forms that both a build's and a settings save's folder may hold.
inline constexpr LockLeftover kLockLeftovers[] = {
    {"another user's killed program left its lock file (root's, 0644, a dead owner's number in it)",
     LeftoverForm::File, 0644, "2147483646\nsomehost\n"},
    kUnreadableLockFile,
    {"a folder", LeftoverForm::Folder, 0755},
    {"a dangling link", LeftoverForm::DanglingLink},
    {"a link to a file elsewhere", LeftoverForm::LinkToFile},
    {"a FIFO, which stalls whoever opens it to read", LeftoverForm::Fifo, 0644},
};

namespace leftoverwords {

inline QString owned(const char *form, mode_t permissions, uid_t owner)
{
    return QStringLiteral("%1 %2 of uid %3").arg(QLatin1String(form)).arg(permissions, 4, 8, QChar(u'0')).arg(owner);
}

inline QString file(mode_t permissions, uid_t owner, qint64 size)
{
    return owned("file", permissions, owner) + QStringLiteral(", %1 bytes").arg(size);
}

inline QString link(const QString &target, const char *leadsTo)
{
    return QStringLiteral("link to %1, leading to %2").arg(target, QLatin1String(leadsTo));
}

} // namespace leftoverwords

// What stands at AT, in words: a file's, folder's or FIFO's permissions and owner
// (and a file's size), or where a link leads and what stands there.
inline QString formAt(const QString &at)
{
    const QByteArray path = QFile::encodeName(at);
    struct stat found = {};
    if (::lstat(path.constData(), &found) != 0)
        return QStringLiteral("nothing");
    const mode_t permissions = found.st_mode & 07777;
    switch (found.st_mode & S_IFMT) {
    case S_IFREG:
        return leftoverwords::file(permissions, found.st_uid, found.st_size);
    case S_IFDIR:
        return leftoverwords::owned("folder", permissions, found.st_uid);
    case S_IFIFO:
        return leftoverwords::owned("FIFO", permissions, found.st_uid);
    case S_IFLNK: {
        char target[PATH_MAX] = {};
        const ssize_t length = ::readlink(path.constData(), target, sizeof target - 1);
        struct stat led = {};
        const char *leadsTo = ::stat(path.constData(), &led) != 0 ? "nothing"
            : S_ISREG(led.st_mode)                                ? "a file"
            : S_ISDIR(led.st_mode)                                ? "a folder"
                                                                  : "something else";
        return leftoverwords::link(QFile::decodeName(QByteArray(target, length < 0 ? 0 : int(length))), leadsTo);
    }
    default:
        return QStringLiteral("something else");
    }
}

// The same words for LEFTOVER as this user makes it.
inline QString formOf(const LockLeftover &leftover, const LeftoverTargets &targets)
{
    const uid_t owner = ::geteuid();
    switch (leftover.form) {
    case LeftoverForm::File:
        return leftoverwords::file(leftover.permissions, owner, qint64(std::strlen(leftover.bytes)));
    case LeftoverForm::Folder:
        return leftoverwords::owned("folder", leftover.permissions, owner);
    case LeftoverForm::Fifo:
        return leftoverwords::owned("FIFO", leftover.permissions, owner);
    case LeftoverForm::DanglingLink:
        return leftoverwords::link(targets.missing, "nothing");
    case LeftoverForm::LinkToFile:
        return leftoverwords::link(targets.file, "a file");
    case LeftoverForm::LinkToFolder:
        return leftoverwords::link(targets.folder, "a folder");
    }
    return {};
}

// Makes LEFTOVER at AT, where nothing stands yet; false when a step fails.
inline bool makeLockLeftover(const LockLeftover &leftover, const QString &at, const LeftoverTargets &targets)
{
    const QByteArray path = QFile::encodeName(at);
    const auto linkTo = [&](const QString &target) {
        return ::symlink(QFile::encodeName(target).constData(), path.constData()) == 0;
    };
    switch (leftover.form) {
    case LeftoverForm::File: {
        QFile file(at);
        const QByteArray bytes(leftover.bytes);
        if (!file.open(QIODevice::NewOnly) || file.write(bytes) != bytes.size())
            return false;
        break;
    }
    case LeftoverForm::Folder:
        if (::mkdir(path.constData(), 0700) != 0)
            return false;
        break;
    case LeftoverForm::Fifo:
        if (::mkfifo(path.constData(), 0600) != 0)
            return false;
        break;
    case LeftoverForm::DanglingLink:
        return linkTo(targets.missing);
    case LeftoverForm::LinkToFile:
        return linkTo(targets.file);
    case LeftoverForm::LinkToFolder:
        return linkTo(targets.folder);
    }
    return ::chmod(path.constData(), leftover.permissions) == 0;
}

// Removes whatever stands at AT, never what a link there leads to.
inline void clearLeftover(const QString &at)
{
    if (!QFile::remove(at))
        QDir(at).removeRecursively();
}

// What stands at AT down to its last change.
inline QString stateAt(const QString &at)
{
    struct stat found = {};
    if (::lstat(QFile::encodeName(at).constData(), &found) != 0)
        return formAt(at);
    return formAt(at)
        + QStringLiteral(", modified at %1.%2").arg(found.st_mtim.tv_sec).arg(found.st_mtim.tv_nsec, 9, 10, QChar(u'0'));
}

// Watches a leftover from when it was made: whether it is still as it was, and
// whether anything opened it, or what a link of it leads to (the kernel reports
// every open; a FIFO opened to read would have stalled its opener, and one opened
// otherwise still counts).
class LeftoverWatch
{
public:
    explicit LeftoverWatch(const QString &at)
        : FAt(at)
        , FMade(stateAt(at))
        , FNotes(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        watch(at, IN_OPEN | IN_DONT_FOLLOW);
        const QFileInfo leftover(at);
        if (leftover.isSymLink() && leftover.exists())
            watch(leftover.symLinkTarget(), IN_OPEN);
    }
    ~LeftoverWatch()
    {
        if (FNotes >= 0)
            ::close(FNotes);
    }
    LeftoverWatch(const LeftoverWatch &) = delete;
    LeftoverWatch &operator=(const LeftoverWatch &) = delete;

    // Empty while nothing happened to the leftover; else what did. Take it before the
    // test itself opens what a link leads to.
    QStringList changes()
    {
        alignas(inotify_event) char buffer[4096];
        ssize_t length;
        while ((length = ::read(FNotes, buffer, sizeof buffer)) > 0) {
            for (const char *at = buffer; at < buffer + length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                // Events of what lies in a watched folder carry its name; only the
                // folder's own are of interest.
                if ((event->mask & IN_OPEN) && event->len == 0)
                    FOpened << QStringLiteral("opened ") + FWatched.value(event->wd);
                at += sizeof(inotify_event) + event->len;
            }
        }
        QStringList changes = FProblems + FOpened;
        changes.removeDuplicates();
        const QString now = stateAt(FAt);
        if (now != FMade)
            changes << QStringLiteral("made as %1, now %2").arg(FMade, now);
        return changes;
    }

private:
    void watch(const QString &path, uint32_t events)
    {
        const int watched = FNotes < 0 ? -1 : ::inotify_add_watch(FNotes, QFile::encodeName(path).constData(), events);
        if (watched < 0)
            FProblems << QStringLiteral("cannot watch %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        else
            FWatched.insert(watched, path);
    }

    QString FAt;
    QString FMade;
    int FNotes;
    QHash<int, QString> FWatched;
    QStringList FProblems;
    QStringList FOpened;
};

} // namespace testsupport
