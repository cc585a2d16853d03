// window-render OUTDIR: renders the wizard's main window to PNG files in OUTDIR (each
// page, pages 1 and 2 with their optional panels open, the result panel after a
// successful and after a failed build), the Tendloop options dialog and the help window
// on the first page's topic, and prints the name of each file written.
// The build runs in a copy of the staged program folder with the test fixtures'
// signed setup program, every dialog answered by the probe itself.
#include "QVZ_PLXMain.h"
#include "QHHTMLHelp.h"
#include "QVZ_PLXTendloopAdvOptsDlg.h"

#include "Authenticode.h"
#include "Desktop.h"
#include "Dialogs.h"
#include "Forms.h"
#include "Graphics.h"
#include "HelpIntfs.h"
#include "ProcessRunner.h"
#include "vexaDigiSign.h"
#include "vexaCommonPaths.h"
#include "vexaLocaleTools.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QString gOutDir;

// Answers every dialog: messages with OK, file dialogs with the next queued name.
class ProbeDialogs : public classlib::DialogService
{
public:
    int showMessage(const classlib::MessageRequest &request) override
    {
        std::fprintf(stderr, "window-render: message: %s\n", qPrintable(request.text));
        return mrOk;
    }
    classlib::FileDialogAnswer showFileDialog(const classlib::FileDialogRequest &request) override
    {
        return {!fileName.isEmpty(), fileName.isEmpty() ? request.fileName : fileName};
    }
    QString fileName;
};

bool save(QWidget *widget, const QString &name)
{
    QCoreApplication::processEvents();
    const qreal ratio = widget->devicePixelRatioF();
    QImage image(widget->size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QString path = QDir(gOutDir).filePath(name);
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "window-render: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool copyFile(const QString &from, const QString &to)
{
    return QFile::copy(from, to) && QFile::setPermissions(to, QFile(from).permissions());
}

// A copy of the staged program folder; false when a part is missing.
bool makeProgramFolder(const QString &dir)
{
    const QString stage = QStringLiteral(DISPERSA_STAGE_DIR "/");
    bool ok = QDir().mkpath(dir + QStringLiteral("/bin")) && QDir().mkpath(dir + QStringLiteral("/wix"));
    for (const char *file : {"bin/QVZTemplate.wxs", "bin/QVZInstallerHelper.exe", "wix/candle.exe", "wix/light.exe"})
        ok = ok && copyFile(stage + QLatin1String(file), dir + u'/' + QLatin1String(file));
    return ok;
}

// A top-level window drawn as the window system shows it.
bool grab(QWidget *widget, const QString &name)
{
    QCoreApplication::processEvents();
    const QString path = QDir(gOutDir).filePath(name);
    if (!widget->grab().save(path, "PNG")) {
        std::fprintf(stderr, "window-render: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// The help window on context 1, with the viewer started as the program's start-up does.
bool saveHelpWindow(const QString &programDir)
{
    const QString stage = QStringLiteral(DISPERSA_STAGE_DIR "/");
    if (!copyFile(stage + QStringLiteral("HHCTRL.OCX"), programDir + QStringLiteral("/HHCTRL.OCX"))) {
        std::fprintf(stderr, "window-render: the staged help control is missing\n");
        return false;
    }
    common::setExeDir(programDir + u'/');
    Application->SetHelpFile(stage + QStringLiteral("TunewrightBusiness_MSIBuilder.chm"));
    InitializeHtmlHelp();
    bool ok = Application->HelpContext(1);
    QWidget *window = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("HtmlHelpWindow") && w->isVisible())
            window = w;
    if (!window)
        std::fprintf(stderr, "window-render: no help window on context 1\n");
    ok = ok && window && grab(window, QStringLiteral("help-context1.png"));
    FinalizeHtmlHelp();
    FinalizeHelpSystem();
    return ok;
}

void waitForBuild(TForm1 &form)
{
    while (form.Builder())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace

int main(int argc, char **argv)
{
    // As the program does, so a launcher's ignored SIGCHLD cannot fail a build here.
    winapi::restoreChildExitStatuses();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: window-render OUTDIR\n");
        return 2;
    }
    gOutDir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(gOutDir)) {
        std::fprintf(stderr, "window-render: cannot create %s\n", argv[1]);
        return 1;
    }
    QTemporaryDir program;
    if (!makeProgramFolder(program.path())) {
        std::fprintf(stderr, "window-render: the staged program folder is incomplete\n");
        return 1;
    }
    classlib::registerFallbackFonts();
    CreateCultureInfo();
    common::BindTrustFunctions();
    winapi::setDesktopLayout(winapi::DesktopLayout{QRect(0, 0, 1920, 1080), QRect(0, 1040, 1920, 40), false});
    winapi::setTrustFolder(QStringLiteral(DISPERSA_FIXTURES_DIR "/signing/trust"));
    Application->SetExeName(program.path() + QStringLiteral("/dispersa"));
    ProbeDialogs dialogs;
    classlib::setDialogService(&dialogs);

    bool ok = true;
    {
        TForm1 form;
        form.resize(800, 600);
        form.show();
        ok &= save(&form, QStringLiteral("page0.png"));
        form.cbIncludeBrandFile->setChecked(true);
        form.edtQVZBrandFile->setText(QStringLiteral("/media/partner/Partner.brnd"));
        form.edtQVZInstaller->setText(QStringLiteral(DISPERSA_FIXTURES_DIR "/signing/sha256.exe"));
        ok &= save(&form, QStringLiteral("page0-branding.png"));
        form.cbIncludeBrandFile->setChecked(false);
        form.btnNext->Click();
        ok &= form.WizardNotebook->PageIndex() == 1;
        ok &= save(&form, QStringLiteral("page1.png"));
        form.cbOverrideInstallDir->setChecked(true);
        form.edtQVZInstallDir->setText(QStringLiteral("C:\\Program Files\\Tunewright Business"));
        form.cbOverrideStartFolder->setChecked(true);
        ok &= save(&form, QStringLiteral("page1-overrides.png"));
        form.btnNext->Click();
        ok &= form.WizardNotebook->PageIndex() == 2;
        ok &= save(&form, QStringLiteral("page2.png"));
        form.cbOverrideTLDefaults->setChecked(true);
        form.btnTLSelectAll->click();
        ok &= save(&form, QStringLiteral("page2-tasks.png"));

        dialogs.fileName = program.path() + QStringLiteral("/msi/QVZDist.msi");
        form.btnNext->Click();
        ok &= form.WizardNotebook->PageIndex() == 3;
        for (int i = 0; i < 40; ++i)
            form.tmCylonTimer();
        ok &= save(&form, QStringLiteral("page3-progress.png"));
        waitForBuild(form);
        ok &= save(&form, QStringLiteral("result-success.png"));

        // A linker that fails: the same way to page 3 again.
        QFile::remove(program.path() + QStringLiteral("/wix/light.exe"));
        QFile script(program.path() + QStringLiteral("/wix/light.exe"));
        ok &= script.open(QIODevice::WriteOnly) && script.write("#!/bin/sh\nexit 1\n") > 0;
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        form.btnBack->Click();
        form.btnNext->Click();
        waitForBuild(form);
        ok &= save(&form, QStringLiteral("result-failure.png"));
        form.hide();
    }
    {
        TfrmTendloopAdvancedOptions dialog(nullptr, program.path() + QStringLiteral("/bin/TendloopConfig.ini"));
        dialog.show();
        ok &= grab(&dialog, QStringLiteral("tendloop-options.png"));
        dialog.hide();
    }
    ok &= saveHelpWindow(program.path());
    classlib::setDialogService(nullptr);
    return ok ? 0 : 1;
}
