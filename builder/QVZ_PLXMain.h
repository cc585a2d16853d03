// The main window's module: the wizard's window and the build worker that fills the
// WiX template and runs the WiX compiler and linker on a thread of its own.
#pragma once

#include "vexaCommonIntf.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>
#include <type_traits>

class IXMLDirectoryList;
class IXMLComponentList;
class IXMLProduct;

// The build worker's error event: one text, handed to a member function of an object
// (or to a function bound to an object). The event runs on that object's thread.
class TOnBuildMSIError
{
public:
    TOnBuildMSIError() = default;

    template <class T>
    TOnBuildMSIError(T *object, void (T::*method)(const QString &AErrorMsg))
        : FObject(object)
        , FMethod([object, method](const QString &AErrorMsg) { (object->*method)(AErrorMsg); })
    {
        static_assert(std::is_base_of_v<QObject, T>, "the event's object must be a QObject");
    }

    TOnBuildMSIError(QObject *context, std::function<void(const QString &AErrorMsg)> function)
        : FObject(context), FMethod(std::move(function))
    {
    }

    // Assigned: there is something to call.
    explicit operator bool() const { return bool(FMethod); }
    // The object whose thread the event runs on; none means the worker's creator's.
    QObject *Object() const { return FObject; }
    void operator()(const QString &AErrorMsg) const { FMethod(AErrorMsg); }

private:
    QObject *FObject = nullptr;
    std::function<void(const QString &)> FMethod;
};

// One build on its own thread: the WiX source from the template, then the compiler
// and the linker. Constructed without running (start() runs it); holds copies of every
// path, so nothing it reads changes while it runs.
//
// Every report, to the progress receiver and through the error event, runs on the
// thread of the object that receives it while the worker waits (a blocking queued
// call), so reports keep their order and EndProgress has run before the thread's
// finished() notification. The progress receiver's thread is its own when it is a
// QObject, otherwise the thread that constructed the worker. A receiver on the thread
// that runs the build is called directly. That thread must keep its event loop
// running and must not wait for the worker while the worker can still report to it;
// release the worker once finished() has been delivered.
class TBuildMSIThread : public QThread
{
    Q_OBJECT

public:
    // In this order: the progress receiver (may be null), the bin folder and the wix
    // folder (each with a trailing separator), the task settings file or empty, the
    // branding file's copy or empty, "SetupConfig.ini", the package to produce, the
    // product's setup program.
    TBuildMSIThread(IToolProgress *AToolProgress, const QString &ABinDir, const QString &AWixDir,
                    const QString &ATLSettingsFile, const QString &ABrandFile, const QString &ASetupConfigFName,
                    const QString &AMSIFName, const QString &AQVZInstallerFName, QObject *parent = nullptr);
    ~TBuildMSIThread() override;

    const TOnBuildMSIError &OnBuildMSIError() const { return fOnBuildMSIError; }
    // Set before the worker starts.
    void SetOnBuildMSIError(const TOnBuildMSIError &value) { fOnBuildMSIError = value; }

    // True once both steps have succeeded; read it from EndProgress on or after the end.
    bool WasSuccessful() const { return fWasSuccessful; }
    const QString &MSIFName() const { return fMSIFName; }

    // The body of the thread, run by run(); callable directly on any thread.
    void Execute();

    // The two steps; each answers whether it succeeded and reports its own failures.
    bool BuildWixSource();
    bool CompileAndLinkMsi();

    // The Component children of the Directory "INSTALLDIR", nested directories searched
    // before their parent; nothing when there is none.
    static std::shared_ptr<IXMLComponentList> FindInstallDirComponents(
        const std::shared_ptr<IXMLDirectoryList> &ADirectories);
    // Writes the version into the product and into its upgrade rule for older versions.
    static void UpdateProductVersion(const std::shared_ptr<IXMLProduct> &AProduct, const QString &AVersion);
    // The linker's debug file beside the package, or empty when the package's name has
    // no extension or nothing before it.
    static QString GetWixPdbName(const QString &AMSIFName);

protected:
    void run() override;

private:
    // Runs CALL where the receiver CONTEXT lives and waits for it; an exception it
    // raises there comes back here.
    void CallOnThreadOf(QObject *context, const std::function<void()> &call);
    // Progress reports; nothing happens without a receiver.
    void ReportProgress(const std::function<void(IToolProgress &)> &call);
    void ReportUpdate(const QString &ACaption);
    // Fires the error event when it is assigned.
    void ReportError(const QString &AErrorMsg);

    IToolProgress *fToolProgress = nullptr;
    QString fBinDir;
    QString fWixDir;
    QString fTLSettingsFile;
    QString fBrandFile;
    QString fSetupConfigFName;
    QString fQVZInstallerFName;
    QString fMSIFName;
    TOnBuildMSIError fOnBuildMSIError;
    bool fWasSuccessful = false;
    WordBool fCanceled = 0;

    QObject *fReceiverContext = nullptr;
};
