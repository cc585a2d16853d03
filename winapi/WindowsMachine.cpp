/*
 * Answers questions about the drives and folders of a modelled Windows installation, without
 * touching a real file system. One shared machine sits behind a mutex; the first query fills it
 * with the standard installation, and queries copy it out under the lock, so a caller works on its
 * own snapshot. The two drive queries take such a copy and turn the stored drive into a type or a
 * size. Folder questions compare normalised text with the stored folders, once the drive is known
 * to be ready.
 */
#include "WindowsMachine.h"

#include <QMutex>
#include <QMutexLocker>

#include <optional>

namespace winapi {

namespace {

// Turns a letter into a slot of the 26-entry drive array: 'c' and 'C' both give 2. Other
// characters give none, so the result must be tested before it is used as an index.
std::optional<int> driveIndex(QChar letter)
{
    const QChar upper = letter.toUpper();
    if (upper < QLatin1Char('A') || upper > QLatin1Char('Z'))
        return std::nullopt;
    return upper.unicode() - 'A';
}

QString normalised(QString path)
{
    while (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return path.toUpper();
}

// Special folders of a 64-bit Windows 7 or later by CSIDL number; %U is the user's
// profile, %P the public profile. Virtual folders (no file-system path) are absent.
struct SpecialFolderDefault { int csidl; const char *path; };
// Each number must stay within kLastSpecialFolder, or setSpecialFolder drops the entry without a
// word.
constexpr SpecialFolderDefault kSpecialFolderDefaults[] = {
    {0, "%U\\Desktop"},
    {2, "%U\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
    {5, "%U\\Documents"},
    {6, "%U\\Favorites"},
    {7, "%U\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
    {8, "%U\\AppData\\Roaming\\Microsoft\\Windows\\Recent"},
    {9, "%U\\AppData\\Roaming\\Microsoft\\Windows\\SendTo"},
    {11, "%U\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu"},
    {12, "%U\\Documents"},
    {13, "%U\\Music"},
    {14, "%U\\Videos"},
    {16, "%U\\Desktop"},
    {19, "%U\\AppData\\Roaming\\Microsoft\\Windows\\Network Shortcuts"},
    {20, "C:\\Windows\\Fonts"},
    {21, "%U\\AppData\\Roaming\\Microsoft\\Windows\\Templates"},
    {22, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu"},
    {23, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
    {24, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
    {25, "%P\\Desktop"},
    {26, "%U\\AppData\\Roaming"},
    {27, "%U\\AppData\\Roaming\\Microsoft\\Windows\\Printer Shortcuts"},
    {28, "%U\\AppData\\Local"},
    {31, "%U\\Favorites"},
    {32, "%U\\AppData\\Local\\Microsoft\\Windows\\Temporary Internet Files"},
    {33, "%U\\AppData\\Roaming\\Microsoft\\Windows\\Cookies"},
    {34, "%U\\AppData\\Local\\Microsoft\\Windows\\History"},
    {35, "C:\\ProgramData"},
    {36, "C:\\Windows"},
    {37, "C:\\Windows\\system32"},
    {38, "C:\\Program Files"},
    {39, "%U\\Pictures"},
    {40, "%U"},
    {41, "C:\\Windows\\SysWOW64"},
    {42, "C:\\Program Files (x86)"},
    {43, "C:\\Program Files\\Common Files"},
    {44, "C:\\Program Files (x86)\\Common Files"},
    {45, "C:\\ProgramData\\Microsoft\\Windows\\Templates"},
    {46, "%P\\Documents"},
    {47, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Administrative Tools"},
    {48, "%U\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Administrative Tools"},
    {53, "%P\\Music"},
    {54, "%P\\Pictures"},
    {55, "%P\\Videos"},
    {56, "C:\\Windows\\resources"},
    {59, "%U\\AppData\\Local\\Microsoft\\Windows\\Burn\\Burn"},
};

constexpr int kLastSpecialFolder = 60;

QMutex gMachineMutex;
// Empty until the first query or the first call that installs a machine.
std::optional<WindowsMachine> gInstalled;

} // namespace

WindowsMachine WindowsMachine::standardInstallation(const QString &userName)
{
    WindowsMachine machine;
    // 256 GiB, 274877906944 bytes; widened before the shift because the result does not fit 32
    // bits.
    machine.setDrive(QLatin1Char('C'), WindowsDrive{DRIVE_FIXED, true, int64_t(256) << 30});
    machine.setWindowsDirectory(QStringLiteral("C:\\Windows"));
    const QString profile = QStringLiteral("C:\\Users\\") + userName;
    const QString publicProfile = QStringLiteral("C:\\Users\\Public");
    for (const SpecialFolderDefault &entry : kSpecialFolderDefaults) {
        QString path = QString::fromLatin1(entry.path);
        path.replace(QLatin1String("%U"), profile);
        path.replace(QLatin1String("%P"), publicProfile);
        machine.setSpecialFolder(entry.csidl, path);
    }
    // Folders are compared as whole paths, so a parent does not exist merely because a folder
    // below it is listed; C:\Users has to be added by itself.
    machine.addFolder(QStringLiteral("C:\\Users"));
    return machine;
}

void WindowsMachine::setDrive(QChar letter, const WindowsDrive &drive)
{
    if (const auto index = driveIndex(letter))
        FDrives[size_t(*index)] = drive;
}

WindowsDrive WindowsMachine::drive(QChar letter) const
{
    const auto index = driveIndex(letter);
    // Characters outside A to Z read like a letter that was never set: no root directory, not
    // ready, size 0.
    return index ? FDrives[size_t(*index)] : WindowsDrive{};
}

void WindowsMachine::setSpecialFolder(int csidl, const QString &path)
{
    if (csidl < 0 || csidl > kLastSpecialFolder)
        return;
    // Removing the entry also makes folderExists stop finding the folder through it.
    if (path.isEmpty())
        FSpecialFolders.erase(csidl);
    else
        FSpecialFolders[csidl] = path;
}

QString WindowsMachine::specialFolder(int csidl) const
{
    const auto it = FSpecialFolders.find(csidl);
    return it == FSpecialFolders.end() ? QString() : it->second;
}

bool WindowsMachine::folderExists(const QString &path) const
{
    const QString wanted = normalised(path);
    if (wanted.isEmpty())
        return false;
    // A drive root ("C:" once the backslash is gone) exists when the drive is ready.
    if (wanted.size() == 2 && wanted[1] == QLatin1Char(':'))
        return drive(wanted[0]).ready;
    // A listed folder does not exist while its drive is not ready. Network paths end here too,
    // since a leading backslash names no drive.
    if (!drive(wanted[0]).ready)
        return false;
    if (!FWindowsDirectory.isEmpty() && normalised(FWindowsDirectory) == wanted)
        return true;
    for (const auto &[csidl, folder] : FSpecialFolders)
        if (normalised(folder) == wanted)
            return true;
    for (const QString &folder : FExtraFolders)
        if (normalised(folder) == wanted)
            return true;
    return false;
}

WindowsMachine windowsMachine()
{
    QMutexLocker lock(&gMachineMutex);
    if (!gInstalled)
        gInstalled = WindowsMachine::standardInstallation();
    // The copy is made before the lock is released, so a later setWindowsMachine cannot change
    // what the caller holds.
    return *gInstalled;
}

void setWindowsMachine(const WindowsMachine &machine)
{
    QMutexLocker lock(&gMachineMutex);
    gInstalled = machine;
}

void resetWindowsMachine()
{
    QMutexLocker lock(&gMachineMutex);
    gInstalled = WindowsMachine::standardInstallation();
}

unsigned GetDriveTypeW(const QString &root)
{
    // Only a plain root ("C:\") names a drive; anything else has no root directory.
    if (root.size() != 3 || root[1] != QLatin1Char(':') || root[2] != QLatin1Char('\\'))
        return DRIVE_NO_ROOT_DIR;
    const auto index = driveIndex(root[0]);
    if (!index)
        return DRIVE_NO_ROOT_DIR;
    return windowsMachine().drive(root[0]).type;
}

int64_t DiskSize(int driveNumber)
{
    if (driveNumber < 1 || driveNumber > 26)
        return -1;
    // Drive 3 gives 'A' + 3 - 1, which is 'C'.
    const WindowsDrive drive = windowsMachine().drive(QChar(u'A' + driveNumber - 1));
    return drive.ready ? drive.size : -1;
}

} // namespace winapi

