// The build's second step: the WiX compiler and linker, run hidden from the program's
// wix folder and waited for, and the clean-up after a successful link.
#include "QVZ_PLXMain.h"

#include "QVZ_PLXMainStrings.h"

#include "ProcessRunner.h"
#include "vexaFileTools.h"

#include <QFile>
#include <QFileInfo>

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

void DeleteIfExists(const QString &path)
{
    // A file that cannot be deleted changes nothing about the build's result.
    if (!path.isEmpty() && QFile::exists(path))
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

    DeleteIfExists(objectFile);
    DeleteIfExists(GetWixPdbName(fMSIFName));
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
