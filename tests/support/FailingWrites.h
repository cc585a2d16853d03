// Writes that fail part-way, as on a full disk, for tests of what a save leaves behind.
// Two ways, each undone when its guard goes:
//
// - FileSizeLimit: this process may not grow a file past a few bytes (RLIMIT_FSIZE),
//   and a write past the limit fails with "File too large" instead of killing the
//   process (SIGXFSZ ignored). Works for any user.
// - FullDisk: a small tmpfs mounted on a folder and filled up, so a write there fails
//   with "No space left on device". Needs the right to mount (root); where that is
//   missing, skipReason says so.
//
// FailingFolder puts either behind one folder, and a test suite runs its tests once
// for each way:
//
//     class SaveWhileWritesFail : public testing::TestWithParam<testsupport::FailingFolder::Way> {};
//     INSTANTIATE_FAILING_WRITES(SaveWhileWritesFail);
//
//     TEST_P(SaveWhileWritesFail, KeepsTheEarlierFile)
//     {
//         testsupport::FailingFolder folder(GetParam());
//         if (!folder.ok())
//             GTEST_SKIP() << folder.skipReason.toStdString();
//         ... write the earlier file at folder.filePath("x") ...
//         ASSERT_TRUE(folder.startFailing());
//         ... the save that is to fail, catching what it raises ...
//         folder.stopFailing();
//         ... the checks ...
//     }
//
// Stop failing before checking: the size limit covers every file this process writes,
// a test log too.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>

namespace testsupport {

// While it lives, this process cannot write a file beyond BYTES. Every thread shares
// the limit, so keep it around the one write that is to fail.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        if (getrlimit(RLIMIT_FSIZE, &fSaved) != 0 || sigaction(SIGXFSZ, &ignore, &fSavedAction) != 0)
            return;
        fSignalSet = true;
        rlimit limited = fSaved;
        limited.rlim_cur = bytes;
        fLimited = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        if (fLimited)
            setrlimit(RLIMIT_FSIZE, &fSaved);
        if (fSignalSet)
            sigaction(SIGXFSZ, &fSavedAction, nullptr);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool ok() const { return fLimited; }

private:
    rlimit fSaved = {};
    struct sigaction fSavedAction = {};
    bool fSignalSet = false;
    bool fLimited = false;
};

// A tmpfs of a few pages mounted on the empty folder PATH, hiding what the folder held
// until it goes; fill() takes what room is left.
class FullDisk
{
public:
    explicit FullDisk(const QString &path) : fPath(path)
    {
        if (mount("tmpfs", QFile::encodeName(fPath).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                  "size=64k,mode=0755") != 0) {
            skipReason = QStringLiteral("cannot mount a small tmpfs: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        fMounted = true;
    }
    ~FullDisk()
    {
        // Lazily, so a file that a failed test left open cannot keep the mount.
        if (fMounted)
            umount2(QFile::encodeName(fPath).constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool ok() const { return fMounted; }

    // Writes to a hidden filler file until the disk refuses more; true when it is full.
    bool fill() const
    {
        QFile filler(QDir(fPath).filePath(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::Append | QIODevice::Unbuffered))
            return false;
        // Unbuffered, a short write is the last that finds room and the next one fails.
        const QByteArray block(4096, 'f');
        while (filler.write(block) > 0) {
        }
        return filler.error() == QFileDevice::ResourceError;
    }

    QString skipReason;

private:
    QString fPath;
    bool fMounted = false;
};

// A folder whose writes fail, one way or the other, once asked to: the given empty
// folder, or a temporary one of its own.
class FailingFolder
{
public:
    enum Way { FileTooLarge, NoSpaceLeft };

    // While writes fail, a file grows no further than this many bytes.
    static constexpr rlim_t kSizeLimit = 16;

    explicit FailingFolder(Way way, const QString &path = QString()) : fWay(way), fPath(path)
    {
        if (fPath.isEmpty()) {
            fTemp.emplace();
            fPath = fTemp->path();
            if (!fTemp->isValid())
                skipReason = QStringLiteral("no temporary folder");
        }
        if (way == NoSpaceLeft && skipReason.isEmpty()) {
            fDisk.emplace(fPath);
            skipReason = fDisk->skipReason;
        }
    }
    FailingFolder(const FailingFolder &) = delete;
    FailingFolder &operator=(const FailingFolder &) = delete;

    bool ok() const { return skipReason.isEmpty(); }
    QString filePath(const QString &name) const { return QDir(fPath).filePath(name); }
    // The system's text for the failure, as a message that names the cause holds it.
    QString cause() const { return QString::fromLocal8Bit(std::strerror(fWay == FileTooLarge ? EFBIG : ENOSPC)); }

    // From now on a write here fails: past kSizeLimit bytes, or at once on the full disk.
    bool startFailing()
    {
        if (fDisk)
            return fDisk->fill();
        fLimit.emplace(kSizeLimit);
        return fLimit->ok();
    }
    // Lifts the size limit; a full disk stays full.
    void stopFailing() { fLimit.reset(); }

    // The names of the files in the folder, but the full disk's hidden filler.
    QStringList files() const { return QDir(fPath).entryList(QDir::Files | QDir::NoDotAndDotDot); }

    QString skipReason;

private:
    Way fWay;
    QString fPath;
    std::optional<QTemporaryDir> fTemp;
    std::optional<FullDisk> fDisk;
    std::optional<FileSizeLimit> fLimit;
};

inline constexpr FailingFolder::Way kFailingWrites[] = {FailingFolder::FileTooLarge, FailingFolder::NoSpaceLeft};

inline std::string failingWriteName(const testing::TestParamInfo<FailingFolder::Way> &info)
{
    return info.param == FailingFolder::FileTooLarge ? "FileTooLarge" : "NoSpaceLeft";
}

} // namespace testsupport

// Runs every test of SUITE, a testing::TestWithParam<FailingFolder::Way>, once for each way.
#define INSTANTIATE_FAILING_WRITES(suite)                                                          \
    INSTANTIATE_TEST_SUITE_P(, suite, ::testing::ValuesIn(::testsupport::kFailingWrites),       \
                             ::testsupport::failingWriteName)
