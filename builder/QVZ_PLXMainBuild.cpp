// The window's side of a build: starting the worker, locking the window, the moving
// progress bar and text, the result panel and the way back to the pages.
#include "QVZ_PLXMain.h"

#include "BuildLock.h"
#include "QVZ_PLXMainStrings.h"

#include "Dialogs.h"
#include "SysUtils.h"
#include "vexaVCLTools.h"
#include "vexaWindowTools.h"

#include <QTimer>

using builder::TextId;
using builder::text;

void TForm1::StartBuildThread()
{
    fCurActionType = atBuildPayload;
    fBuilder = new TBuildMSIThread(this, fBinDir, fWixDir, fTLConfigFName, fBrandFName, fSetupConfigFName, fMSIFName,
                                   fQVZInstallerFName);
    fBuilder->SetOnBuildMSIError(TOnBuildMSIError(this, &TForm1::HandleBuildMSIError));
    // The notification names its worker, so it releases exactly the one that ended.
    connect(fBuilder, &QThread::finished, this, [this, worker = fBuilder] { OnMSIThreadTerminate(worker); },
            Qt::QueuedConnection);
    // Locked from here on, so nothing closes the window the worker reports to.
    SetLocked(true);
    fBuilder->start();
}

void TForm1::SetLocked(bool Value)
{
    if (Value == FLocked)
        return;
    FLocked = Value;
    if (Value) {
        for (QWidget *control : {btnBack, btnNext, btnExit, btnHelp, btnStep1, btnStep2, btnStep3, btnStep4})
            FDisableList->Add(control);
        FDisableList->DoDisable();
        ShowSystemMenu(this, false);
    } else {
        FDisableList->DoEnable();
        ShowSystemMenu(this, true);
    }
}

void TForm1::BeginProgress(std::int32_t)
{
    SetLocked(true);
    if (fCurActionType == atBuildPayload)
        lblBuildProgress->setText(text(TextId::ProcessingSettings));
}

void TForm1::UpdateProgress(std::int32_t, std::int32_t, std::int32_t, const QString &ACaption, WordBool &)
{
    lblBuildProgress->setText(ACaption);
}

void TForm1::StartIndeterminate()
{
    pbCurrent->setFakeProgress(true);
    pbCurrent->setMin(0);
    pbCurrent->setMax(100);
    tmCylon->start();
}

void TForm1::StopIndeterminate()
{
    tmCylon->stop();
    pbCurrent->setFakeProgress(false);
    pbCurrent->setPosition(pbCurrent->Min());
}

void TForm1::EndProgress(std::int32_t)
{
    tmCylon->stop();
    showResult(fBuilder && fBuilder->WasSuccessful());
    SetLocked(false);
}

void TForm1::HandleBuildMSIError(const QString &AErrorMsg)
{
    lblBuildProgress->setText(AErrorMsg);
}

void TForm1::OnMSIThreadTerminate(QObject *Sender)
{
    try {
        auto *worker = qobject_cast<TBuildMSIThread *>(Sender);
        if (worker == fBuilder)
            fBuilder = nullptr;
        ReleaseBuilder(worker);
    } catch (const Exception &e) {
        ShowMessage(text(TextId::ThreadTerminateError, {QLatin1String(e.className()), e.message()}));
    } catch (const std::exception &e) {
        ShowMessage(text(TextId::ThreadTerminateError, {QStringLiteral("Exception"), QString::fromUtf8(e.what())}));
    }
    continueAfterBuild();
}

void TForm1::continueAfterBuild()
{
    if (fBuilder)
        return;
    if (!fBuildPending) {
        if (fBuildLock)
            fBuildLock->unlock();
        return;
    }
    // The lock passes straight to the build that waited, so nothing else slips in
    // between the two.
    fBuildPending = false;
    guarded([this] { PrepareBuild(); });
}

void TForm1::ReleaseBuilder(TBuildMSIThread *worker)
{
    if (worker) {
        worker->wait();
        delete worker;
    }
}

void TForm1::tmCylonTimer()
{
    const int position = pbCurrent->Position();
    pbCurrent->setPosition(position == pbCurrent->Max() ? pbCurrent->Min() : position + 1);
    PumpWindowMessages(this);
}

void TForm1::lblStartOverClick()
{
    WizardNotebook->SetPageIndexEx(0);
}

void TForm1::failBeforeWorker(const QString &AErrorMsg)
{
    if (fBuildLock)
        fBuildLock->unlock();
    lblBuildProgress->setText(AErrorMsg);
    showResult(false);
    // A build that waited for the last worker's end locked the window meanwhile.
    SetLocked(false);
}

void TForm1::showResult(bool ASuccessful)
{
    if (ASuccessful) {
        lblBuildResult->setText(text(TextId::BuildComplete));
        lblBuildDetails->setText(text(TextId::BuildSucceededDetails, {fMSIFName}));
    } else {
        lblBuildResult->setText(text(TextId::BuildFailed));
        lblBuildDetails->setText(lblBuildProgress->text());
    }
    SetHeaderTexts(text(TextId::HeaderComplete), text(TextId::InfoComplete));
    SetPageHelpContext(4);
    bringToFront(pnlBuildPayloadComplete);
}

void TForm1::bringToFront(QWidget *panel)
{
    for (QWidget *p : {pnlBuildPayloadProgress, pnlBuildPayloadComplete})
        p->setVisible(p == panel);
}
