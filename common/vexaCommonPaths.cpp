/*
 * Holds the four folders in private variables that other modules see only as constant references,
 * so that writing goes through the setters and their start-up check. InitCommonPaths fills them
 * from the shell's folders and the program's own location. The existence tests ask the disk at
 * every call, so their answers may change while the paths stay the same.
 */
#include "vexaCommonPaths.h"

#include "vexaFileTools.h"
#include "vexaStartup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "ShellFolders.h"

namespace {

QString exeDirValue;
QString appDataDirValue;
QString commonAppDataDirValue;
QString commonLibDirValue;

} // namespace

// These refer to the variables above and copy nothing, so a value set later shows here at once.
const QString &ExeDir = exeDirValue;
const QString &AppDataDir = appDataDirValue;
const QString &CommonAppDataDir = commonAppDataDirValue;
const QString &CommonLibDir = commonLibDirValue;

namespace common {

bool setExeDir(const QString &folder) { return setDuringStartup(exeDirValue, folder); }
bool setAppDataDir(const QString &folder) { return setDuringStartup(appDataDirValue, folder); }
bool setCommonAppDataDir(const QString &folder) { return setDuringStartup(commonAppDataDirValue, folder); }
bool setCommonLibDir(const QString &folder) { return setDuringStartup(commonLibDirValue, folder); }

QString withTrailingSeparator(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

QString makerFolderBelow(const QString &shellPath)
{
    // "/srv/data" and "/srv/data/" both give "/srv/data/vexa/".
    return QStringLiteral("%1vexa/").arg(withTrailingSeparator(shellPath));
}

bool folderExists(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    return QFileInfo(path).isDir();
}

} // namespace common

namespace {

QString makerDataFolder(int csidl)
{
    const QString folder = common::makerFolderBelow(GetSpecialFolderPath(csidl));
    // One attempt; a folder that cannot be made leaves the text as it is.
    if (!common::folderExists(folder))
        QDir().mkpath(folder);
    return folder;
}

QString programFolder()
{
    // Qt knows the program's path only once an application object exists; before that the link in
    // /proc names the running file.
    QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    if (path.isEmpty())
        path = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Keeps the slash, as the globals promise: "/opt/tool/bin/app" gives "/opt/tool/bin/". A path
    // without a slash gives an empty folder.
    return slash < 0 ? QString() : path.left(slash + 1);
}

} // namespace

void InitCommonPaths()
{
    const QString appData = makerDataFolder(winapi::CSIDL_APPDATA);
    common::setAppDataDir(appData);
    common::setCommonAppDataDir(makerDataFolder(winapi::CSIDL_COMMON_APPDATA));
    const QString library = GetCommonLibDir();
    // The library folder is only looked for, never created here; when missing, the user's data
    // folder, made just above, takes its place.
    common::setCommonLibDir(common::folderExists(library) ? library : appData);
    common::setExeDir(programFolder());
}

QString GetInstallerTempResourcesDir()
{
    // Before start-up the global is empty, and a relative name must not match.
    if (CommonAppDataDir.isEmpty())
        return {};
    const QString folder = CommonAppDataDir + QStringLiteral("TempResources/");
    return common::folderExists(folder) ? folder : QString();
}

bool AppDataDirExists()
{
    return common::folderExists(AppDataDir);
}

bool CommonAppDataDirExists()
{
    return common::folderExists(CommonAppDataDir);
}

bool CommonLibDirExists()
{
    return common::folderExists(CommonLibDir);
}
