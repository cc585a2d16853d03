// The Windows machine the deployed product will be installed on. Typed Windows
// paths (an installation folder, the Windows drive) are judged against this model,
// not against the Linux machine the program runs on. The default is a standard
// Windows installation; tests put in another one.
#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <map>

// Drive types as the system's drive-type query answers them.
enum : unsigned {
    DRIVE_UNKNOWN = 0,
    DRIVE_NO_ROOT_DIR = 1,
    DRIVE_REMOVABLE = 2,
    DRIVE_FIXED = 3,
    DRIVE_REMOTE = 4,
    DRIVE_CDROM = 5,
    DRIVE_RAMDISK = 6,
};

namespace winapi {

struct WindowsDrive
{
    unsigned type = DRIVE_NO_ROOT_DIR;
    // A drive is ready when it answers a size query (an empty card reader does not).
    bool ready = false;
    int64_t size = 0;
};

class WindowsMachine
{
public:
    // No drives, no folders: build the rest with the setters or start from
    // standardInstallation().
    WindowsMachine() = default;

    // Drive C: fixed and ready, the Windows folder C:\Windows, every special folder
    // at its default path on a 64-bit Windows 7 or later with one user.
    static WindowsMachine standardInstallation(const QString &userName = QStringLiteral("User"));

    // LETTER in either case; other characters are ignored.
    void setDrive(QChar letter, const WindowsDrive &drive);
    WindowsDrive drive(QChar letter) const;

    // As the Windows-folder query gives it: no trailing backslash. Empty makes the
    // query fail.
    void setWindowsDirectory(const QString &path) { FWindowsDirectory = path; }
    const QString &windowsDirectory() const { return FWindowsDirectory; }

    // The file-system path of special folder CSIDL (0 to 60), without a trailing
    // backslash; empty for a virtual folder or one this machine does not have.
    void setSpecialFolder(int csidl, const QString &path);
    QString specialFolder(int csidl) const;

    // Folders that exist beyond the Windows folder, the special folders and the
    // roots of ready drives.
    void addFolder(const QString &path) { FExtraFolders.append(path); }
    // Whether the Windows path PATH names an existing folder (case and a trailing
    // backslash do not matter).
    bool folderExists(const QString &path) const;

private:
    std::array<WindowsDrive, 26> FDrives{};
    QString FWindowsDirectory;
    std::map<int, QString> FSpecialFolders;
    QStringList FExtraFolders;
};

// The model in use: the standard installation unless a test installed another.
WindowsMachine windowsMachine();
// Installs MACHINE for every later query; resetWindowsMachine() returns to the standard one.
void setWindowsMachine(const WindowsMachine &machine);
void resetWindowsMachine();

// The system's drive queries over the model. ROOT is a drive root such as "C:\".
unsigned GetDriveTypeW(const QString &root);
// The size of drive DRIVE_NUMBER (A is 1), or -1 when it is not ready.
int64_t DiskSize(int driveNumber);

} // namespace winapi
