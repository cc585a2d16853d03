/*
 * Chooses one theme library among up to three places, loads it and keeps its handle in
 * CommonResHandle. InitCommonRes notes the shared library folder, then AssignCommonResHandle asks
 * GetCommonResFileName for the file and loads it. A failure on the way ends in handle 0 and not in
 * an exception for the caller.
 */
#include "vexaCommonRes.h"

#include "vexaCommonPaths.h"
#include "vexaDigiSign.h"
#include "VersionResource.h"
#include "vexaFileTools.h"
#include "vexaLocaleInit.h"
#include "vexaLocaleTools.h"
#include "vexaRegistryTools.h"

#include <QFileInfo>
#include <QLoggingCategory>

HMODULE CommonResHandle = 0;

namespace {

// The loader's diagnostics; shown only when this category is enabled for debugging.
Q_LOGGING_CATEGORY(lcCommonRes, "vexa.commonres", QtWarningMsg)

// The shared library folder as it was at start-up; no per-user fallback.
QString &libraryDir()
{
    // Empty until InitCommonRes fills it; until then the shared folder yields no candidate.
    static QString dir;
    return dir;
}

bool fileExists(const QString &path)
{
    return !path.contains(QChar(0)) && QFileInfo(path).isFile();
}

QString candidateIn(const QString &folder)
{
    // An empty folder must stay empty: withTrailingSeparator would turn it into "/" and the search
    // would look in the root.
    return folder.isEmpty() ? QString() : common::withTrailingSeparator(folder) + QString::fromUtf16(common::kCommonResFileName);
}

} // namespace

bool GetIsProdInstallerRunning()
{
    const bool running = RegKeyExists(HKEY_LOCAL_MACHINE, QString::fromUtf16(common::kInstallerKey), false);
    qCDebug(lcCommonRes).noquote() << QStringLiteral("GetIsProdInstallerRunning : Result = %1.").arg(running);
    return running;
}

bool IsInvokerInstaller(const QString &AFileName)
{
    return common::extractFileExt(AFileName).compare(QLatin1String(".tmp"), Qt::CaseInsensitive) == 0;
}

bool IsInvokerUpdateStub(const QString &AFileName)
{
    try {
        const TJclFileVersionInfo info(AFileName);
        const QString product = info.ProductName().trimmed();
        const QString description = info.FileDescription().trimmed();
        qCDebug(lcCommonRes).noquote()
            << QStringLiteral("IsInvokerUpdateStub : Product = %1, Description = %2.").arg(product, description);
        if (product.isEmpty() || description.isEmpty())
            return false;
        // The signature is verified only for a program that carries both names, which spares other
        // programs that work.
        if (product.compare(QLatin1String("Traventis"), Qt::CaseInsensitive) == 0
            && description.compare(QLatin1String("Tunewright Update"), Qt::CaseInsensitive) == 0)
            return IsSignedByMaker(AFileName);
        return false;
    } catch (...) {
        return false;
    }
}

QString GetCommonResFileName()
{
    const QString program = common::programFileName();
    const QString installer = candidateIn(GetInstallerTempResourcesDir());
    const QString library = candidateIn(libraryDir());
    const QString application = candidateIn(QFileInfo(program).absolutePath());

    QString chosen;
    // The installer's copy is tested first because it is empty unless the temporary folder exists;
    // an ordinary run thus skips the registry, version and signature tests. When the copy's file
    // is missing, the choice falls through to the shared folder and then to the program's own.
    if (!installer.isEmpty() && GetIsProdInstallerRunning() && IsInvokerInstaller(program) && fileExists(installer))
        chosen = installer;
    else if (!installer.isEmpty() && IsInvokerUpdateStub(program) && fileExists(installer))
        chosen = installer;
    else if (fileExists(library))
        chosen = library;
    else if (fileExists(application))
        chosen = application;
    qCDebug(lcCommonRes).noquote() << QStringLiteral("GetCommonResFileName : Result = %1.").arg(chosen);
    return chosen;
}

void AssignCommonResHandle(bool Reset)
{
    try {
        // Without RESET, a search that finds no file leaves the earlier handle in place; with it,
        // the handle is then 0. An exception gives 0 either way.
        if (Reset)
            CommonResHandle = 0;
        const QString path = GetCommonResFileName();
        if (fileExists(path))
            CommonResHandle = LoadResourceLibrary(path);
    } catch (...) {
        CommonResHandle = 0;
    }
    qCDebug(lcCommonRes).noquote() << QStringLiteral("AssignCommonResHandle : Handle = %1.").arg(CommonResHandle);
}

void InitCommonRes()
{
    // Must precede the load, which reads this folder. CommonLibDir would not do, as it may hold
    // the user's data folder instead.
    libraryDir() = GetCommonLibDir();
    AssignCommonResHandle(false);
}
