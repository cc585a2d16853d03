// Shared by the build worker's tests: a program folder laid out as installed, a
// receiver that records every report with the thread it ran on, and stand-ins for
// the WiX tools that record their arguments and exit with a chosen code.
#pragma once

#include "QVZ_PLXMain.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "XmlTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>

namespace buildertest {

using testfiles::readAll;
using testfiles::writeFile;

inline const char kTaskSettingsName[] = "TendloopConfig.ini";
inline const char kBrandName[] = "ED8F147C-7306-416E-AE7D-86DBC731622A.brnd";

// Records every report as a line of text, and the thread each one ran on.
class RecordingReceiver : public QObject, public IToolProgress
{
public:
    QStringList reports;
    QList<QThread *> threads;
    // Runs on every update after it is recorded; may set the cancel flag or throw.
    std::function<void(const QString &caption, WordBool &cancel)> onUpdate;
    // Runs on every error report after it is recorded.
    std::function<void(const QString &text)> onError;
    // Runs on EndProgress after it is recorded.
    std::function<void()> onEnd;

    void BeginProgress(std::int32_t AValue) override { record(QStringLiteral("BeginProgress(%1)").arg(AValue)); }
    void UpdateProgress(std::int32_t AMin, std::int32_t AMax, std::int32_t APosition, const QString &ACaption,
                        WordBool &ACancel) override
    {
        record(QStringLiteral("UpdateProgress(%1, %2, %3, %4, %5)")
                   .arg(AMin)
                   .arg(AMax)
                   .arg(APosition)
                   .arg(ACaption)
                   .arg(ACancel));
        if (onUpdate)
            onUpdate(ACaption, ACancel);
    }
    void EndProgress(std::int32_t AValue) override
    {
        record(QStringLiteral("EndProgress(%1)").arg(AValue));
        if (onEnd)
            onEnd();
    }
    void StartIndeterminate() override { record(QStringLiteral("StartIndeterminate")); }
    void StopIndeterminate() override { record(QStringLiteral("StopIndeterminate")); }

    void HandleBuildMSIError(const QString &AErrorMsg)
    {
        record(QStringLiteral("Error: ") + AErrorMsg);
        if (onError)
            onError(AErrorMsg);
    }

    QStringList errors() const
    {
        QStringList found;
        for (const QString &r : reports) {
            if (r.startsWith(QLatin1String("Error: ")))
                found << r.mid(7);
        }
        return found;
    }

private:
    void record(const QString &text)
    {
        reports << text;
        threads << QThread::currentThread();
    }
};

// The updates a whole successful build makes, in order.
inline QStringList progressOfABuild(const QStringList &between = {})
{
    QStringList r{QStringLiteral("BeginProgress(0)"), QStringLiteral("StartIndeterminate"),
                  QStringLiteral("UpdateProgress(0, 0, 100, Processing deployment settings..., 0)")};
    r << between;
    return r;
}

// A WiX tool stand-in: a script that writes its argument vector (NUL-separated) to
// "<tool>.args" and exits with the code in "<tool>.exit" (0 without one).
inline bool installRecordingTool(const QString &path)
{
    const QByteArray script = "#!/bin/sh\n"
                              "printf '%s\\0' \"$@\" > \"$0.args\"\n"
                              "exit \"$(cat \"$0.exit\" 2>/dev/null || echo 0)\"\n";
    return writeFile(path, script)
        && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                           | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

inline bool setToolExitCode(const QString &tool, int code)
{
    return writeFile(tool + QStringLiteral(".exit"), QByteArray::number(code) + '\n');
}

inline bool toolRan(const QString &tool)
{
    return QFileInfo::exists(tool + QStringLiteral(".args"));
}

// The arguments the tool was started with (argv[1..]).
inline QStringList recordedArguments(const QString &tool)
{
    QByteArray bytes = readAll(tool + QStringLiteral(".args"));
    QStringList args;
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    else if (bytes.isEmpty())
        return args;
    for (const QByteArray &a : bytes.split('\0'))
        args << QFile::decodeName(a);
    return args;
}

// A program folder with bin/ and wix/, and the build's inputs: the setup program, the
// settings file and the helper, plus the task settings and branding copy on demand.
struct ProgramFolder
{
    QTemporaryDir temp;
    QString root, binDir, wixDir, setup, setupConfig, helper, tasks, brand, package, production, object;

    // FOLDER is the program folder's name below the temporary folder.
    explicit ProgramFolder(const QString &folder = QStringLiteral("Program Files/Dispersa"))
    {
        root = temp.path() + QLatin1Char('/') + folder + QLatin1Char('/');
        binDir = root + QStringLiteral("bin/");
        wixDir = root + QStringLiteral("wix/");
        QDir().mkpath(binDir);
        QDir().mkpath(wixDir);
        setup = temp.path() + QStringLiteral("/Tunewright Business Setup.exe");
        setupConfig = binDir + QStringLiteral("SetupConfig.ini");
        helper = binDir + QStringLiteral("QVZInstallerHelper.exe");
        production = binDir + QStringLiteral("QVZProduction.wxs");
        object = wixDir + QStringLiteral("QVZDistInst.wixobj");
        package = root + QStringLiteral("msi/QVZDist.msi");
        QDir().mkpath(root + QStringLiteral("msi"));
    }

    bool ok() const { return temp.isValid() && QFileInfo(binDir).isDir() && QFileInfo(wixDir).isDir(); }

    // Copies a template from tests/fixtures/builder/ into bin/.
    bool useTemplate(const QString &fixtureName) const
    {
        const QString to = binDir + QStringLiteral("QVZTemplate.wxs");
        QFile::remove(to);
        return QFile::copy(testpaths::fixture(QStringLiteral("builder/") + fixtureName), to);
    }

    // Writes the inputs; the setup program is a copy of a fixture below tests/fixtures/.
    bool writeInputs(bool withTasks, bool withBrand, const QString &setupFixture = QStringLiteral("pe/tunewright-x86.exe"))
    {
        tasks = withTasks ? binDir + QLatin1String(kTaskSettingsName) : QString();
        brand = withBrand ? binDir + QLatin1String(kBrandName) : QString();
        bool done = QFile::copy(testpaths::fixture(setupFixture), setup)
            && writeFile(setupConfig, "[Setup]\r\nRestart=0\r\n") && writeFile(helper, "MZ helper");
        if (withTasks)
            done = done && writeFile(tasks, "[TendloopTasks]\r\n");
        if (withBrand)
            done = done && writeFile(brand, "brand");
        return done;
    }

    // Both tools as recording stand-ins.
    bool installRecordingTools() const
    {
        return installRecordingTool(candle()) && installRecordingTool(light());
    }
    QString candle() const { return wixDir + QStringLiteral("candle.exe"); }
    QString light() const { return wixDir + QStringLiteral("light.exe"); }

    // A worker for this folder, constructed as the window constructs it, with its error
    // event bound to the receiver when there is one.
    std::unique_ptr<TBuildMSIThread> worker(RecordingReceiver *receiver) const
    {
        auto w = std::make_unique<TBuildMSIThread>(receiver, binDir, wixDir, tasks, brand, setupConfig, package, setup);
        if (receiver)
            w->SetOnBuildMSIError(TOnBuildMSIError(receiver, &RecordingReceiver::HandleBuildMSIError));
        return w;
    }
};

} // namespace buildertest
