// The build worker's thread: its body and the carrying of its reports to the threads
// of the objects that receive them.
#include "QVZ_PLXMain.h"

#include "QVZ_PLXMainStrings.h"

#include <QMetaObject>

#include <exception>

TBuildMSIThread::TBuildMSIThread(IToolProgress *AToolProgress, const QString &ABinDir, const QString &AWixDir,
                                 const QString &ATLSettingsFile, const QString &ABrandFile,
                                 const QString &ASetupConfigFName, const QString &AMSIFName,
                                 const QString &AQVZInstallerFName, QObject *parent)
    : QThread(parent)
    , fToolProgress(AToolProgress)
    , fBinDir(ABinDir)
    , fWixDir(AWixDir)
    , fTLSettingsFile(ATLSettingsFile)
    , fBrandFile(ABrandFile)
    , fSetupConfigFName(ASetupConfigFName)
    , fQVZInstallerFName(AQVZInstallerFName)
    , fMSIFName(AMSIFName)
{
    // A receiver that is no QObject is taken to live where the worker was made, which
    // is where this object itself lives.
    fReceiverContext = AToolProgress ? dynamic_cast<QObject *>(AToolProgress) : nullptr;
    if (!fReceiverContext)
        fReceiverContext = this;
}

TBuildMSIThread::~TBuildMSIThread()
{
    // Released after finished(): the thread has made its last report and only has to
    // leave; waiting here cannot meet a report that waits for this thread.
    wait();
}

void TBuildMSIThread::run()
{
    Execute();
}

void TBuildMSIThread::Execute()
{
    try {
        ReportProgress([](IToolProgress &progress) { progress.BeginProgress(0); });
        ReportProgress([](IToolProgress &progress) { progress.StartIndeterminate(); });
        ReportUpdate(builder::text(builder::TextId::ProcessingSettings));
        if (!fCanceled && BuildWixSource() && CompileAndLinkMsi())
            fWasSuccessful = true;
    } catch (...) {
        // Nothing may leave the thread's body; the build simply has not succeeded.
    }
    // The receiver unlocks itself on these two, so each is tried whatever happened.
    try {
        ReportProgress([](IToolProgress &progress) { progress.StopIndeterminate(); });
    } catch (...) {
    }
    try {
        ReportProgress([](IToolProgress &progress) { progress.EndProgress(0); });
    } catch (...) {
    }
}

void TBuildMSIThread::CallOnThreadOf(QObject *context, const std::function<void()> &call)
{
    if (context->thread() == QThread::currentThread()) {
        call();
        return;
    }
    // An exception must not cross the receiver's event loop: it is caught there and
    // raised again here, where the step that made the report handles it.
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        context,
        [&call, &failure] {
            try {
                call();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

void TBuildMSIThread::ReportProgress(const std::function<void(IToolProgress &)> &call)
{
    if (!fToolProgress)
        return;
    CallOnThreadOf(fReceiverContext, [this, &call] { call(*fToolProgress); });
}

void TBuildMSIThread::ReportUpdate(const QString &ACaption)
{
    ReportProgress([this, &ACaption](IToolProgress &progress) { progress.UpdateProgress(0, 0, 100, ACaption, fCanceled); });
}

void TBuildMSIThread::ReportError(const QString &AErrorMsg)
{
    if (!fOnBuildMSIError)
        return;
    QObject *context = fOnBuildMSIError.Object() ? fOnBuildMSIError.Object() : this;
    CallOnThreadOf(context, [this, &AErrorMsg] { fOnBuildMSIError(AErrorMsg); });
}
