#include "vexaCommonPaths.h"

#include "vexaFileTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "ShellFolders.h"

QString ExeDir;
QString AppDataDir;
QString CommonAppDataDir;
QString CommonLibDir;

namespace common {

QString withTrailingSeparator(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

QString makerFolderBelow(const QString &shellPath)
{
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
    QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    if (path.isEmpty())
        path = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

} // namespace

void InitCommonPaths()
{
    AppDataDir = makerDataFolder(winapi::CSIDL_APPDATA);
    CommonAppDataDir = makerDataFolder(winapi::CSIDL_COMMON_APPDATA);
    CommonLibDir = GetCommonLibDir();
    if (!common::folderExists(CommonLibDir))
        CommonLibDir = AppDataDir;
    ExeDir = programFolder();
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
