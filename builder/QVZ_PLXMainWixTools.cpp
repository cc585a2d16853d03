// The build's second step: the WiX compiler and linker, run hidden from the program's
// wix folder and waited for, and the clean-up after a successful link.
#include "QVZ_PLXMain.h"

#include "QVZ_PLXMainStrings.h"

#include "ProcessRunner.h"
#include "vexaFileTools.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

using builder::TextId;
using builder::text;

namespace {

constexpr uint16_t SW_HIDE = 0;

// A path between double quotes on a command line. A file or folder name may hold a
// double quote itself, or a path may end in a backslash, either of which would split
// or change the argument; escaped by the C runtime's rules the path always arrives as
// exactly one argument, and every other path stands as written.
QString Quoted(const QString &path)
{
    return QLatin1Char('"') + winapi::escapeForQuotes(path) + QLatin1Char('"');
}

// One file on disk, also when the two paths are spelled differently or one is a link.
bool IsSameFile(const QString &a, const QString &b)
{
    std::error_code error;
    return std::filesystem::equivalent(QFile::encodeName(a).toStdString(), QFile::encodeName(b).toStdString(), error);
}

// A package saved under an intermediate file's name (the debug file's, or the object
// file's in the wix folder) was written over that file by the linker; deleting the
// name would delete the package, so such a file is left.
void DeleteIntermediate(const QString &path, const QString &package)
{
    // A file that cannot be deleted changes nothing about the build's result.
    if (!path.isEmpty() && QFile::exists(path) && !IsSameFile(path, package))
        QFile::remove(path);
}

} // namespace

bool TBuildMSIThread::CompileAndLinkMsi()
{
    const QString objectFile = fWixDir + QStringLiteral("QVZDistInst.wixobj");

    const QString compiler = fWixDir + QStringLiteral("candle.exe");
    const QString compileLine = QStringLiteral("-nologo %1 -out %2")
                                    .arg(Quoted(fBinDir + QStringLiteral("QVZProduction.wxs")), Quoted(objectFile));
    ReportUpdate(text(TextId::Compiling));
    if (fCanceled)
        return false;
    if (RunProcessAndWait(compiler, compileLine, SW_HIDE) != 0) {
        ReportError(text(TextId::CompileFailed));
        return false;
    }

    const QString linker = fWixDir + QStringLiteral("light.exe");
    const QString linkLine = QStringLiteral("-nologo %1 -out %2").arg(Quoted(objectFile), Quoted(fMSIFName));
    ReportUpdate(text(TextId::Linking));
    if (fCanceled)
        return false;
    if (RunProcessAndWait(linker, linkLine, SW_HIDE) != 0) {
        ReportError(text(TextId::LinkFailed));
        return false;
    }

    DeleteIntermediate(objectFile, fMSIFName);
    DeleteIntermediate(GetWixPdbName(fMSIFName), fMSIFName);
    return true;
}

QString TBuildMSIThread::GetWixPdbName(const QString &AMSIFName)
{
    const qsizetype nameStart = AMSIFName.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = AMSIFName.lastIndexOf(QLatin1Char('.'));
    if (dot < nameStart || dot == nameStart)
        return QString();
    return AMSIFName.left(dot) + QStringLiteral(".wixpdb");
}
