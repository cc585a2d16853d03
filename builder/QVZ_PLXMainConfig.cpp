// The files a package carries for the deployed product: the installation settings,
// the automated-repair task switches and the branding file's copy, written into the
// bin folder before each build.
#include "QVZ_PLXMain.h"

#include "BuildLock.h"
#include "QVZ_PLXMainStrings.h"

#include "IniFiles.h"
#include "SysUtils.h"

#include <QFile>
#include <QFileInfo>

using builder::TextId;
using builder::text;

namespace {

const QString kSettingsSection = QStringLiteral("Settings");
const QString kTasksSection = QStringLiteral("TendloopTasks");
const QString kBrandCopyName = QStringLiteral("ED8F147C-7306-416E-AE7D-86DBC731622A.brnd");

QString taskKey(const TTendloopTaskDef &task) { return QString::fromUtf16(task.Key); }

// Removes FILE when it is there; false when it is still there afterwards.
bool removeIfPresent(const QString &file)
{
    if (!QFileInfo::exists(file) && !QFileInfo(file).isSymLink())
        return true;
    return QFile::remove(file);
}

} // namespace

void TForm1::FillTaskList()
{
    lbTendloopTasks->clear();
    for (const TTendloopTaskDef &task : TendloopTaskDefs) {
        auto *item = new QListWidgetItem(QString::fromUtf16(task.Caption), lbTendloopTasks);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

void TForm1::WriteSetupSettings(const QString &AFileName)
{
    TIniFile ini(AFileName);
    ini.BeginUpdate();
    const bool overrideInstallDir = cbOverrideInstallDir->isChecked();
    ini.WriteBool(kSettingsSection, QStringLiteral("OverrideInstallDir"), overrideInstallDir);
    if (overrideInstallDir)
        ini.WriteString(kSettingsSection, QStringLiteral("InstallDir"), edtQVZInstallDir->text());
    else
        ini.DeleteKey(kSettingsSection, QStringLiteral("InstallDir"));
    const bool overrideStartFolder = cbOverrideStartFolder->isChecked();
    ini.WriteBool(kSettingsSection, QStringLiteral("OverrideStartFolder"), overrideStartFolder);
    if (overrideStartFolder)
        ini.WriteString(kSettingsSection, QStringLiteral("StartFolder"), edtQVZStartFolder->text());
    else
        ini.DeleteKey(kSettingsSection, QStringLiteral("StartFolder"));
    ini.WriteBool(kSettingsSection, QStringLiteral("Restart"), cbRestart->isChecked());
    ini.WriteBool(kSettingsSection, QStringLiteral("Gadget"), cbGadget->isChecked());
    ini.WriteBool(kSettingsSection, QStringLiteral("DesktopIcon"), cbDesktopIcon->isChecked());
    ini.WriteInteger(kSettingsSection, QStringLiteral("ConnectionType"), ddlConnectionType->currentIndex());
    ini.EndUpdate();
}

void TForm1::WriteTaskSettings(const QString &AFileName, bool AWriteTasks)
{
    const bool existed = QFileInfo::exists(AFileName);
    TIniFile ini(AFileName);
    if (existed && ini.SectionExists(kTasksSection))
        ini.EraseSection(kTasksSection);
    if (!AWriteTasks)
        return;
    ini.BeginUpdate();
    for (int i = 0; i < int(std::size(TendloopTaskDefs)); ++i) {
        const QListWidgetItem *item = lbTendloopTasks->item(i);
        ini.WriteBool(kTasksSection, taskKey(TendloopTaskDefs[i]), item && item->checkState() == Qt::Checked);
    }
    ini.EndUpdate();
}

void TForm1::PrepareBuild()
{
    SetHeaderTexts(text(TextId::HeaderBuilding), text(TextId::InfoBuilding));
    lblBuildProgress->clear();
    bringToFront(pnlBuildPayloadProgress);
    // The last worker has made its last report, but its end is still to be handled:
    // this build follows once it has been, and the window stays locked until then.
    if (fBuilder) {
        fBuildPending = true;
        SetLocked(true);
        return;
    }
    // Another build writing the same files would mix its inputs with these.
    if (!fBuildLock)
        fBuildLock = std::make_unique<builder::BuildLock>(fBinDir);
    if (!fBuildLock->tryLock()) {
        failBeforeWorker(fBuildLock->busyMessage());
        return;
    }
    try {
        if (!writeBuildFiles())
            return;
        if (!cbOverrideTLDefaults->isChecked())
            fTLConfigFName.clear();
        if (!cbIncludeBrandFile->isChecked())
            fBrandFName.clear();
        StartBuildThread();
    } catch (...) {
        // No worker's end will give the folder free.
        if (!fBuilder)
            fBuildLock->unlock();
        throw;
    }
}

bool TForm1::writeBuildFiles()
{
    fSetupConfigFName = fBinDir + QStringLiteral("SetupConfig.ini");
    try {
        removeIfPresent(fSetupConfigFName);
        WriteSetupSettings(fSetupConfigFName);
    } catch (const Exception &) {
        failBeforeWorker(text(TextId::SettingsWriteFailed, {fSetupConfigFName}));
        return false;
    }

    // The file keeps its advanced section as the options dialog saved it. When it is
    // not packed, a failure to clear its tasks harms no package.
    fTLConfigFName = fBinDir + QStringLiteral("TendloopConfig.ini");
    const bool packTasks = cbOverrideTLDefaults->isChecked();
    try {
        WriteTaskSettings(fTLConfigFName, packTasks);
    } catch (const Exception &) {
        if (packTasks) {
            failBeforeWorker(text(TextId::SettingsWriteFailed, {fTLConfigFName}));
            return false;
        }
    }

    fBrandFName = fBinDir + kBrandCopyName;
    const bool packBrand = cbIncludeBrandFile->isChecked();
    const bool oldCopyGone = removeIfPresent(fBrandFName);
    if (!packBrand)
        return true;
    // An old copy that stays would travel in place of the file chosen now.
    if (!oldCopyGone) {
        failBeforeWorker(text(TextId::SettingsWriteFailed, {fBrandFName}));
        return false;
    }
    // A branding file that vanished since page 0 is left to the worker's check.
    const QString source = edtQVZBrandFile->text().trimmed();
    if (QFileInfo(source).isFile() && !QFile::copy(source, fBrandFName)) {
        failBeforeWorker(text(TextId::SettingsWriteFailed, {fBrandFName}));
        return false;
    }
    return true;
}
