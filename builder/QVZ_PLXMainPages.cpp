// The wizard's input pages: what each page change checks and triggers, the checks of
// page 0 and page 1, the optional panels, the browse buttons and the task buttons.
#include "QVZ_PLXMain.h"

#include "QVZ_PLXMainStrings.h"
#include "QVZ_PLXTendloopAdvOptsDlg.h"

#include "AnsiCodePage.h"
#include "Dialogs.h"
#include "StdDialogs.h"
#include "VersionResource.h"
#include "WindowsMachine.h"
#include "vexaDigiSign.h"
#include "vexaFileTools.h"
#include "vexaFormattingTools.h"

#include <QDir>
#include <QFileInfo>

using builder::TextId;
using builder::text;

namespace {

// The last folder number IsSpecialFolder asks for. The loop there includes it, so 61 numbers are
// tried, 0 to 60.
constexpr int kLastSpecialFolder = 60;

void errorBox(const QString &message)
{
    MessageDlg(message, mtError, msgButtons({mbOK}), 0);
}

// The characters of TEXT that code page 1252 cannot carry, each once, in order.
QStringList nonAnsiChars(const QString &text)
{
    // Walking the text as UCS-4 makes a surrogate pair one character, so the message shows it
    // whole instead of as two halves.
    QStringList out;
    for (char32_t ch : text.toUcs4()) {
        // A code point from 0x10000 up does not fit one QChar. It skips the code page test and
        // counts as missing, because the cast would cut it down to some other character.
        if (ch < 0x10000 && classlib::isAnsiChar(QChar(char16_t(ch))))
            continue;
        const QString shown = QString::fromUcs4(&ch, 1);
        if (!out.contains(shown))
            out << shown;
    }
    return out;
}

// The folder texts travel to end users' machines in a code page 1252 file; a
// character it lacks would arrive as '?'.
bool ansiCharsOnly(const QString &value, TextId prefix)
{
    const QStringList bad = nonAnsiChars(value);
    if (bad.isEmpty())
        return true;
    errorBox(text(prefix) + bad.join(QLatin1Char(' ')));
    return false;
}

// Called after a panel on a scrolling page was shown or hidden. The parent's layout is activated
// first, so the scroll area works from sizes that already include the change.
void relayout(QWidget *panel, QScrollArea *scrollBox)
{
    if (QWidget *parent = panel->parentWidget(); parent && parent->layout())
        parent->layout()->activate();
    scrollBox->widget()->updateGeometry();
    scrollBox->updateGeometry();
}

} // namespace

void TForm1::WizardNotebookBeforePageChange(QObject *, int &NewPageIndex, bool &AllowChange)
{
    // From page 0 to tab 3 the loop checks each page on the way. If page 0 refuses, the change is
    // cancelled; if page 1 refuses, the target becomes 1 and the return skips the save dialog.
    // Going backwards checks nothing, and a negative next index ends the loop.
    const int current = WizardNotebook->PageIndex();
    // A step tab can jump over pages: every page on the way forwards is checked as Next
    // would check it, and the first that refuses is where the wizard stops.
    for (int page = current; page >= 0 && page < NewPageIndex; page = WizardNotebook->GetNextPageIndex(page)) {
        if (CheckPageOnLeaving(page))
            continue;
        if (page == current)
            AllowChange = false;
        else
            NewPageIndex = page;
        return;
    }
    // Reached only when no page refused, so the target file is asked for last. Cancelling the
    // dialog cancels the page change, and with it the build that WizardNotebookAfterPageChange
    // would start.
    if (NewPageIndex == 3 && current < 3) {
        if (!QFileInfo(fMSIDir).isDir())
            QDir().mkpath(fMSIDir);
        sdPayload->InitialDir = fMSIDir;
        sdPayload->FileName = QStringLiteral("QVZDist.msi");
        AllowChange = sdPayload->Execute();
        fMSIFName = sdPayload->FileName;
        // The folder made for the dialog is not needed when the package goes elsewhere. rmdir
        // removes only an empty folder, so one that holds files stays.
        if (AllowChange && !fMSIFName.toUpper().contains(fMSIDir.toUpper()))
            QDir().rmdir(fMSIDir);
    }
}

bool TForm1::CheckPageOnLeaving(int APageIndex)
{
    switch (APageIndex) {
    case 0:
        // Forgotten even when the check refuses: the later pages are reached through
        // a new pass only.
        ClearBuildFileNames();
        DisableLaterSteps();
        if (!ValidateStep1())
            return false;
        // Stored after the check has passed, and trimmed the same way, so StartBuildThread hands
        // the worker the path that was checked.
        fQVZInstallerFName = edtQVZInstaller->text().trimmed();
        return true;
    case 1:
        return ValidateStep2();
    default:
        return true;
    }
}

void TForm1::WizardNotebookAfterPageChange(QObject *, int OldPageIndex)
{
    switch (WizardNotebook->PageIndex()) {
    case 0:
        SetHeaderTexts(text(TextId::HeaderPage0), text(TextId::InfoPage0));
        SetPageHelpContext(1);
        break;
    case 1:
        SetHeaderTexts(text(TextId::HeaderPage1), text(TextId::InfoPage1));
        SetPageHelpContext(2);
        UpdateInstallDirPanel();
        UpdateStartFolderPanel();
        break;
    case 2:
        SetHeaderTexts(text(TextId::HeaderPage2), text(TextId::InfoPage2));
        SetPageHelpContext(3);
        break;
    case 3:
        // Only arriving from a lower page starts a build. The save dialog in
        // WizardNotebookBeforePageChange has set fMSIFName by then.
        if (OldPageIndex < 3)
            PrepareBuild();
        break;
    default:
        break;
    }
}

bool TForm1::ValidateStep1()
{
    const QString installer = edtQVZInstaller->text().trimmed();
    if (installer.isEmpty()) {
        errorBox(text(TextId::NoInstaller));
        return false;
    }
    // No message here, since IsValidInstallerFile shows its own for each refusal it returns.
    if (!IsValidInstallerFile(installer))
        return false;
    if (cbIncludeBrandFile->isChecked()) {
        const QString brand = edtQVZBrandFile->text().trimmed();
        if (brand.isEmpty()) {
            errorBox(text(TextId::NoBrandFile));
            return false;
        }
        if (!QFileInfo(brand).isFile()) {
            errorBox(text(TextId::BrandFileNotFound, {brand}));
            return false;
        }
    }
    return true;
}

bool TForm1::IsValidInstallerFile(const QString &AFileName)
{
    if (!QFileInfo(AFileName).isFile()) {
        errorBox(text(TextId::InstallerNotFound, {AFileName}));
        return false;
    }
    // A file without any version resource raises here; the page change stops there.
    const TJclFileVersionInfo info(AFileName);
    const QString product = info.ProductName().trimmed();
    const QString description = info.FileDescription().trimmed();
    // Both names must match in full, apart from case and outer spaces. The signature test comes
    // last, so it runs only for a file whose names already fit.
    const bool accepted = !product.isEmpty() && !description.isEmpty()
        && product.compare(QLatin1String("Tunewright Business"), Qt::CaseInsensitive) == 0
        && description.compare(QLatin1String("Tunewright Business Setup"), Qt::CaseInsensitive) == 0
        && IsSignedByMaker(AFileName);
    if (!accepted)
        errorBox(text(TextId::InstallerNotAccepted));
    return accepted;
}

bool TForm1::ValidateStep2()
{
    if (cbOverrideInstallDir->isChecked()) {
        // This copy is only for the folder tests, which compare upper-case text ending in a
        // backslash: "d:\apps" is tested as "D:\APPS\".
        QString folder = edtQVZInstallDir->text().trimmed();
        if (folder.isEmpty()) {
            errorBox(text(TextId::NoInstallDir));
            return false;
        }
        if (!folder.endsWith(QLatin1Char('\\')))
            folder += QLatin1Char('\\');
        folder = folder.toUpper();
        if (!IsValidInstallDir(folder)) {
            errorBox(text(TextId::InstallDirNotAllowed, {folder}));
            return false;
        }
        // Tests the edit's own text rather than the upper-case copy, because that text is what
        // WriteSetupSettings writes.
        if (!ansiCharsOnly(edtQVZInstallDir->text(), TextId::InstallDirChars))
            return false;
    }
    if (cbOverrideStartFolder->isChecked()) {
        const QString name = edtQVZStartFolder->text().trimmed();
        if (name.isEmpty()) {
            errorBox(text(TextId::NoStartFolder));
            return false;
        }
        if (!CheckFileNameChars(name, text(TextId::StartFolderChars), nullptr, true))
            return false;
        if (!ansiCharsOnly(edtQVZStartFolder->text(), TextId::StartFolderChars))
            return false;
    }
    // The index is -1 when readSettings found a stored number that names no item. Stopping here
    // keeps that -1 out of the package's settings.
    if (ddlConnectionType->currentIndex() < 0) {
        errorBox(text(TextId::NoConnectionType));
        return false;
    }
    return true;
}

// Expects the form ValidateStep2 prepares, upper case with a closing backslash; without it the
// comparisons below could miss a match.
bool TForm1::IsValidInstallDir(const QString &AFolder)
{
    return !(IsOutsideReadyLocalDrives(AFolder) || IsWindowsDriveRoot(AFolder) || IsSpecialFolder(AFolder));
}

bool TForm1::IsOutsideReadyLocalDrives(const QString &AFolder)
{
    // One matching root is enough. With no ready drive listed, every folder counts as outside and
    // is refused.
    QStringList drives;
    ListReadyDrives(drives, false, false);
    for (const QString &root : drives)
        if (AFolder.startsWith(root.toUpper()))
            return false;
    return true;
}

bool TForm1::IsWindowsDriveRoot(const QString &AFolder)
{
    try {
        // With Windows in C:\WINDOWS the root is "C:\". Only that root itself matches, so
        // "C:\APPS\" passes this test.
        const QString root = GetTextUpToAndIncluding(GetWindowsDir(), QStringLiteral("\\")).toUpper();
        return AFolder.compare(root, Qt::CaseInsensitive) == 0;
    } catch (...) {
        // When the Windows folder cannot be determined, this test does not refuse the folder.
        return false;
    }
}

bool TForm1::IsSpecialFolder(const QString &AFolder)
{
    const winapi::WindowsMachine machine = winapi::windowsMachine();
    for (int csidl = 0; csidl <= kLastSpecialFolder; ++csidl) {
        QString path = machine.specialFolder(csidl);
        // The closing backslash matches the form of AFolder. An empty path becomes a lone
        // backslash, which equals no folder that starts with a drive letter.
        if (!path.endsWith(QLatin1Char('\\')))
            path += QLatin1Char('\\');
        // Compares whole paths, so a special folder itself is refused while a subfolder of it is
        // not.
        if (AFolder.compare(path.toUpper(), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void TForm1::UpdateBrandFilePanel()
{
    pnlBrandFile->setVisible(cbIncludeBrandFile->isChecked());
}

void TForm1::UpdateInstallDirPanel()
{
    pnlInstallDir->setVisible(cbOverrideInstallDir->isChecked());
    relayout(pnlInstallDir, sbStep2);
}

void TForm1::UpdateStartFolderPanel()
{
    pnlStartFolder->setVisible(cbOverrideStartFolder->isChecked());
    relayout(pnlStartFolder, sbStep2);
}

void TForm1::UpdateTaskSettingsPanel()
{
    pnlTLSettings->setVisible(cbOverrideTLDefaults->isChecked());
}

void TForm1::cbIncludeBrandFileClick() { UpdateBrandFilePanel(); }
void TForm1::cbOverrideInstallDirClick() { UpdateInstallDirPanel(); }
void TForm1::cbOverrideStartFolderClick() { UpdateStartFolderPanel(); }
void TForm1::cbOverrideTLDefaultsClick() { UpdateTaskSettingsPanel(); }

void TForm1::btnBrowseQVZInstallerClick()
{
    // Cancelling keeps the edit as it was. A chosen file is not checked here but when page 0 is
    // left.
    if (odQVZInstaller->Execute())
        edtQVZInstaller->setText(odQVZInstaller->FileName);
}

void TForm1::btnBrowseQVZBrandFileClick()
{
    if (odQVZBrandFile->Execute())
        edtQVZBrandFile->setText(odQVZBrandFile->FileName);
}

void TForm1::btnBrowseInstallDirClick()
{
    TJvBrowseForFolderDialog browser(this);
    browser.Title = text(TextId::FolderBrowserTitle);
    if (browser.Execute())
        edtQVZInstallDir->setText(browser.Directory);
}

void TForm1::btnTLSelectAllClick()
{
    // Changes only the check marks; WriteTaskSettings reads them row by row when a build starts or
    // the settings are saved.
    for (int i = 0; i < lbTendloopTasks->count(); ++i)
        lbTendloopTasks->item(i)->setCheckState(Qt::Checked);
}

void TForm1::btnTLSelectNoneClick()
{
    for (int i = 0; i < lbTendloopTasks->count(); ++i)
        lbTendloopTasks->item(i)->setCheckState(Qt::Unchecked);
}

void TForm1::lblTLAdvancedClick()
{
    builder::showTendloopAdvancedOptions(this);
}
