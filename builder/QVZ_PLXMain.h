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

// ---------------------------------------------------------------------------------
// The wizard's main window.

#include "ui_QVZ_PLXMain.h"

#include <QPointer>

#include <functional>
#include <memory>

class QTimer;
class TOpenDialog;
class TSaveDialog;
class TvexaDisableList;
class TvexaImagePanelTheme;

namespace builder {
class BuildLock;
}

// What the window is doing.
enum TQVZDActionType { atWizard, atBuildPayload };

// One automated-repair task: its key in the INI files and its caption in the task list.
struct TTendloopTaskDef
{
    const char16_t *Key;
    const char16_t *Caption;
};

// The 13 automated-repair tasks, in the order of the task list and of every task section.
inline constexpr TTendloopTaskDef TendloopTaskDefs[] = {
    {u"4B5FC274-8A5F-497F-8769-F9EC58850B92", u"Automatically clean up excessive system clutter"},
    {u"57FE2011-42CF-4CE7-AAF1-A7B67ED3A8E5", u"Automatically repair registry problems"},
    {u"7ACEBE85-C462-4B53-B51E-93667BAE4048", u"Automatically optimize startup configuration"},
    {u"DE31D461-D40A-4CDA-B2F1-1DB3E20FDF79", u"Automatically repair hard drive errors"},
    {u"F20F16B2-6B95-4A1C-9A62-0B29EA357E57", u"Automatically repair security vulnerabilities"},
    {u"722A492A-AAF2-49DD-870A-6B1A0D419F00", u"Automatically repair unoptimized Internet configuration"},
    {u"7057DE19-39FB-40F8-BA80-86A2678E257B", u"Automatically optimize the system drive"},
    {u"C952E7A9-AE3E-4892-9790-926B37939A01", u"Automatically repair low memory problems"},
    {u"A450AED4-77EE-4150-A670-B1237CAB1E95", u"Automatically repair broken shortcuts"},
    {u"06F3E278-0CD2-40D1-9462-9B262EA8753E", u"Automatically back up registry every 14 days"},
    {u"4EFF6625-B438-4BCD-85CE-FA338AD202F5", u"Automatically repair registry fragmentation problems"},
    {u"0965E39A-5652-411D-9A93-625ACC05CCDC", u"Automatically download and install updated Optiflux Definitions"},
    {u"447F9322-215E-4C58-AD85-0AE249143697", u"Automatically repair broken Internet connection"},
};

namespace builder {

// Where and how large the window is made: the minimum and the size, and its place
// when created and when first shown (relative to the screen's top-left corner).
struct WindowPlacement
{
    QSize minimumSize;
    QSize size;
    QPoint createdAt;
    QPoint shownAt;
};
WindowPlacement windowPlacement(int screenWidth, const QRect &workArea);

} // namespace builder

// The wizard: four pages from the setup program to the finished package. It
// receives the build worker's progress reports.
class TForm1 : public QWidget, public IToolProgress, public Ui_TForm1
{
    Q_OBJECT

public:
    // Builds the window from its form and runs its creation handler.
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // The application's help file: the user-interface language's variant of the
    // program's help file beside it.
    static void SetHelpFileName();

    // Components that are not widgets.
    TvexaImagePanelTheme *ipthmHeader = nullptr;
    TvexaImagePanelTheme *ipthmFooter = nullptr;
    TOpenDialog *odQVZInstaller = nullptr;
    TOpenDialog *odQVZBrandFile = nullptr;
    TSaveDialog *sdPayload = nullptr;
    QTimer *tmCylon = nullptr;

    // Creation and the window's own operations.
    void FormCreate();
    void LoadThemeResources();
    void InitFolderPaths();
    void ResetWizard();
    void ClearBuildFileNames();
    void DisableLaterSteps();
    void SetHeaderTexts(const QString &AHeader, const QString &AInfo);
    void SetPageHelpContext(int AContext);
    void btnHelpClick(QObject *Sender);
    void btnExitClick(QObject *Sender);
    void FormClose();
    void FormDestroy();
    // The program's settings file.
    void LoadSettings();
    void SaveSettings();

    // Pages and input checks.
    void WizardNotebookBeforePageChange(QObject *Sender, int &NewPageIndex, bool &AllowChange);
    void WizardNotebookAfterPageChange(QObject *Sender, int OldPageIndex);
    bool ValidateStep1();
    bool ValidateStep2();
    bool IsValidInstallerFile(const QString &AFileName);
    static bool IsValidInstallDir(const QString &AFolder);
    static bool IsOutsideReadyLocalDrives(const QString &AFolder);
    static bool IsWindowsDriveRoot(const QString &AFolder);
    static bool IsSpecialFolder(const QString &AFolder);
    void UpdateBrandFilePanel();
    void UpdateInstallDirPanel();
    void UpdateStartFolderPanel();
    void UpdateTaskSettingsPanel();
    void cbIncludeBrandFileClick();
    void cbOverrideInstallDirClick();
    void cbOverrideStartFolderClick();
    void cbOverrideTLDefaultsClick();
    void btnBrowseQVZInstallerClick();
    void btnBrowseQVZBrandFileClick();
    void btnBrowseInstallDirClick();
    void btnTLSelectAllClick();
    void btnTLSelectNoneClick();
    void lblTLAdvancedClick();

    // Configuration files for the deployed product.
    void FillTaskList();
    void WriteSetupSettings(const QString &AFileName);
    void WriteTaskSettings(const QString &AFileName, bool AWriteTasks);
    void PrepareBuild();

    // The build.
    void StartBuildThread();
    void SetLocked(bool Value);
    void BeginProgress(std::int32_t AValue) override;
    void UpdateProgress(std::int32_t AMin, std::int32_t AMax, std::int32_t APosition, const QString &ACaption,
                        WordBool &ACancel) override;
    void EndProgress(std::int32_t AValue) override;
    void StartIndeterminate() override;
    void StopIndeterminate() override;
    void HandleBuildMSIError(const QString &AErrorMsg);
    // SENDER: the worker whose thread has ended.
    void OnMSIThreadTerminate(QObject *Sender);
    void tmCylonTimer();
    void lblStartOverClick();

    // State, for whoever watches the window.
    bool Locked() const { return FLocked; }
    TQVZDActionType CurActionType() const { return fCurActionType; }
    int PageHelpContext() const { return fHelpContext; }
    TBuildMSIThread *Builder() const { return fBuilder; }
    const QString &AppDir() const { return fAppDir; }
    const QString &BinDir() const { return fBinDir; }
    const QString &WixDir() const { return fWixDir; }
    const QString &MSIDir() const { return fMSIDir; }
    const QString &QVZInstallerFName() const { return fQVZInstallerFName; }
    const QString &MSIFName() const { return fMSIFName; }
    const QString &SetupConfigFName() const { return fSetupConfigFName; }
    const QString &TLConfigFName() const { return fTLConfigFName; }
    const QString &BrandFName() const { return fBrandFName; }

protected:
    // Releases the worker once its thread has ended.
    virtual void ReleaseBuilder(TBuildMSIThread *worker);
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createComponents();
    void wireEvents();
    void configurePanels();
    void layOutHeaderTexts();
    void bringToFront(QWidget *panel);
    // Runs an event handler; an error that leaves it is shown as the class library's
    // error box, so none crosses the event loop. False when one did.
    bool guarded(const std::function<void()> &handler);
    // Writes the files the build packs; false (after ending the build as failed) when
    // one of them cannot be written.
    bool writeBuildFiles();
    void failBeforeWorker(const QString &AErrorMsg);
    // After a worker's end has been handled: starts the build asked for meanwhile, or
    // gives the program folder free.
    void continueAfterBuild();
    void showResult(bool ASuccessful);
    // The check that leaving the page forwards runs (false: it refused and has said why).
    bool CheckPageOnLeaving(int APageIndex);

    bool FLocked = false;
    std::unique_ptr<TvexaDisableList> FDisableList;
    QString fAppDir;
    QString fBinDir;
    QString fWixDir;
    QString fMSIDir;
    QString fQVZInstallerFName;
    QString fMSIFName;
    QString fSetupConfigFName;
    QString fTLConfigFName;
    QString fBrandFName;
    TQVZDActionType fCurActionType = atWizard;
    int fHelpContext = 0;
    TBuildMSIThread *fBuilder = nullptr;
    // Held from writing the build files until the worker's end has been handled.
    std::unique_ptr<builder::BuildLock> fBuildLock;
    // A build asked for after the worker's last report but before its end was handled.
    bool fBuildPending = false;

    QPoint fShownAt;
    bool fShownOnce = false;
};
