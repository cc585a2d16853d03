// Runs one build through the build worker on a program folder laid out as installed
// (its bin/ and wix/) and prints each report as one line: the caption of a progress
// update or the text of an error. Then "Build Complete" (exit code 0) or
// "Build Failed" (exit code 1). Like the window, it builds only while no other build
// runs from the same program folder.
//
//     build-probe PROGRAM_DIR SETUP SETUPCONFIG PACKAGE [--tasks TLCONFIG] [--brand FILE]
#include "BuildLock.h"
#include "ProcessRunner.h"
#include "QVZ_PLXMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

void print(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// Prints what the window would show; the rest of the reports only frame the build.
class ConsoleReceiver : public QObject, public IToolProgress
{
public:
    void BeginProgress(std::int32_t) override {}
    void UpdateProgress(std::int32_t, std::int32_t, std::int32_t, const QString &ACaption, WordBool &) override
    {
        print(ACaption);
    }
    void EndProgress(std::int32_t) override {}
    void StartIndeterminate() override {}
    void StopIndeterminate() override {}
    void HandleBuildMSIError(const QString &AErrorMsg) { print(AErrorMsg); }
};

int usage()
{
    std::fprintf(stderr,
                 "usage: build-probe PROGRAM_DIR SETUP SETUPCONFIG PACKAGE [--tasks TLCONFIG] [--brand FILE]\n");
    return 2;
}

// The window hands the worker full paths.
QString fullPath(const char *argument)
{
    return QFileInfo(QFile::decodeName(argument)).absoluteFilePath();
}

} // namespace

int main(int argc, char **argv)
{
    // As the program does, so a launcher's ignored SIGCHLD cannot fail the build here.
    winapi::restoreChildExitStatuses();
    QCoreApplication app(argc, argv);
    QStringList positional;
    QString tasks, brand;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if ((argument == "--tasks" || argument == "--brand") && i + 1 < argc)
            (argument == "--tasks" ? tasks : brand) = fullPath(argv[++i]);
        else if (argument.startsWith("--"))
            return usage();
        else
            positional << fullPath(argv[i]);
    }
    if (positional.size() != 4)
        return usage();

    const QString programDir = positional.at(0) + QLatin1Char('/');
    // Held until the worker has ended.
    builder::BuildLock lock(programDir + QStringLiteral("bin/"));
    if (!lock.tryLock()) {
        print(lock.busyMessage());
        print(QStringLiteral("Build Failed"));
        return 1;
    }
    ConsoleReceiver receiver;
    TBuildMSIThread worker(&receiver, programDir + QStringLiteral("bin/"), programDir + QStringLiteral("wix/"), tasks,
                           brand, positional.at(2), positional.at(3), positional.at(1));
    worker.SetOnBuildMSIError(TOnBuildMSIError(&receiver, &ConsoleReceiver::HandleBuildMSIError));
    QObject::connect(&worker, &QThread::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    worker.start();
    app.exec();
    worker.wait();

    print(worker.WasSuccessful() ? QStringLiteral("Build Complete") : QStringLiteral("Build Failed"));
    return worker.WasSuccessful() ? 0 : 1;
}
