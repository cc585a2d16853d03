// The program's settings file: the last inputs of the first three pages.
#include "QVZ_PLXMain.h"

#include "IniFiles.h"
#include "StdDialogs.h"
#include "SysUtils.h"

#include <QFileInfo>

#include <iterator>

namespace {

const QString kSettingsSection = QStringLiteral("Settings");
const QString kTasksSection = QStringLiteral("TendloopTasks");

QString settingsFileName(const QString &appDir)
{
    return appDir + QStringLiteral("Settings.ini");
}

// The file's own paths may hold letters that code page 1252 lacks, so it is kept as
// UTF-16LE.
TIniFile settingsFile(const QString &appDir)
{
    return TIniFile(settingsFileName(appDir), classlib::IniEncoding::Unicode);
}

// Where an open dialog starts: the folder of the file named in the edit when that
// file is still there, otherwise the program's own folder.
QString dialogFolder(const QString &fileName, const QString &appDir)
{
    if (!fileName.isEmpty() && QFileInfo(fileName).isFile())
        return QFileInfo(fileName).absolutePath();
    QString folder = appDir;
    if (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder;
}

} // namespace

void TForm1::LoadSettings()
{
    {
        // A missing or unreadable file reads as empty, so every control gets its default.
        const TIniFile ini = settingsFile(fAppDir);
        edtQVZInstaller->setText(ini.ReadString(kSettingsSection, QStringLiteral("QVZInstaller"), QString()));
        odQVZInstaller->InitialDir = dialogFolder(edtQVZInstaller->text(), fAppDir);
        cbIncludeBrandFile->setChecked(ini.ReadBool(kSettingsSection, QStringLiteral("IncludeBrandFile"), false));
        edtQVZBrandFile->setText(ini.ReadString(kSettingsSection, QStringLiteral("QVZBrandFile"), QString()));
        odQVZBrandFile->InitialDir = dialogFolder(edtQVZBrandFile->text(), fAppDir);
        cbOverrideInstallDir->setChecked(ini.ReadBool(kSettingsSection, QStringLiteral("OverrideInstallDir"), false));
        edtQVZInstallDir->setText(ini.ReadString(kSettingsSection, QStringLiteral("InstallDir"), QString()));
        cbOverrideStartFolder->setChecked(ini.ReadBool(kSettingsSection, QStringLiteral("OverrideStartFolder"), false));
        edtQVZStartFolder->setText(
            ini.ReadString(kSettingsSection, QStringLiteral("StartFolder"), QStringLiteral("Tunewright Business")));
        cbRestart->setChecked(ini.ReadBool(kSettingsSection, QStringLiteral("Restart"), true));
        cbGadget->setChecked(ini.ReadBool(kSettingsSection, QStringLiteral("Gadget"), true));
        cbDesktopIcon->setChecked(ini.ReadBool(kSettingsSection, QStringLiteral("DesktopIcon"), true));
        // A number that names no item leaves the list without a selection.
        const int connection = ini.ReadInteger(kSettingsSection, QStringLiteral("ConnectionType"), 0);
        ddlConnectionType->setCurrentIndex(connection >= 0 && connection < ddlConnectionType->count() ? connection : -1);
        cbOverrideTLDefaults->setChecked(
            ini.ReadBool(kSettingsSection, QStringLiteral("OverrideTendloopDefaults"), false));
        for (int i = 0; i < int(std::size(TendloopTaskDefs)) && i < lbTendloopTasks->count(); ++i) {
            const bool checked = ini.ReadBool(kTasksSection, QString::fromUtf16(TendloopTaskDefs[i].Key), false);
            lbTendloopTasks->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        }
    }

    // The write-back normalises the file at once (an override that is off loses its
    // stored value). A file that cannot be written is no reason to stop the start.
    try {
        WriteSetupSettings(settingsFileName(fAppDir));
        WriteTaskSettings(settingsFileName(fAppDir), true);
        // The section writers keep a file's encoding; what they wrote back came from the
        // file, so nothing was lost, and a file still in code page 1252 becomes UTF-16 now.
        TIniFile ini = settingsFile(fAppDir);
        ini.BeginUpdate();
        ini.EndUpdate();
    } catch (const Exception &) {
    }
}

void TForm1::SaveSettings()
{
    // Every step replaces the file whole, so a program stopped half-way leaves a
    // file that reads. A failed write is not reported: the settings are a convenience.
    try {
        TIniFile ini = settingsFile(fAppDir);
        ini.BeginUpdate();
        ini.WriteString(kSettingsSection, QStringLiteral("QVZInstaller"), edtQVZInstaller->text());
        const bool includeBrandFile = cbIncludeBrandFile->isChecked();
        ini.WriteBool(kSettingsSection, QStringLiteral("IncludeBrandFile"), includeBrandFile);
        if (includeBrandFile)
            ini.WriteString(kSettingsSection, QStringLiteral("QVZBrandFile"), edtQVZBrandFile->text());
        else
            ini.DeleteKey(kSettingsSection, QStringLiteral("QVZBrandFile"));
        ini.WriteBool(kSettingsSection, QStringLiteral("OverrideTendloopDefaults"), cbOverrideTLDefaults->isChecked());
        ini.EndUpdate();
        WriteSetupSettings(settingsFileName(fAppDir));
        WriteTaskSettings(settingsFileName(fAppDir), true);
    } catch (const Exception &) {
    }
}
