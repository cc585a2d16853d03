// The program's settings file: the last inputs of the first three pages.
#include "QVZ_PLXMain.h"

#include "IniFiles.h"
#include "StdDialogs.h"
#include "SysUtils.h"

#include <QFileInfo>

#include <functional>
#include <iterator>

namespace {

const QString kSettingsSection = QStringLiteral("Settings");
const QString kTasksSection = QStringLiteral("TendloopTasks");

QString settingsFileName(const QString &appDir)
{
    return appDir + QStringLiteral("Settings.ini");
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

// The controls from the settings file FILENAME. A missing or unreadable file reads as
// empty, so every control gets its default.
void readSettings(TForm1 &form, const QString &fileName, const QString &appDir)
{
    const TIniFile ini(fileName);
    form.edtQVZInstaller->setText(ini.ReadString(kSettingsSection, QStringLiteral("QVZInstaller"), QString()));
    form.odQVZInstaller->InitialDir = dialogFolder(form.edtQVZInstaller->text(), appDir);
    form.cbIncludeBrandFile->setChecked(ini.ReadBool(kSettingsSection, QStringLiteral("IncludeBrandFile"), false));
    form.edtQVZBrandFile->setText(ini.ReadString(kSettingsSection, QStringLiteral("QVZBrandFile"), QString()));
    form.odQVZBrandFile->InitialDir = dialogFolder(form.edtQVZBrandFile->text(), appDir);
    form.cbOverrideInstallDir->setChecked(ini.ReadBool(kSettingsSection, QStringLiteral("OverrideInstallDir"), false));
    form.edtQVZInstallDir->setText(ini.ReadString(kSettingsSection, QStringLiteral("InstallDir"), QString()));
    form.cbOverrideStartFolder->setChecked(
        ini.ReadBool(kSettingsSection, QStringLiteral("OverrideStartFolder"), false));
    form.edtQVZStartFolder->setText(
        ini.ReadString(kSettingsSection, QStringLiteral("StartFolder"), QStringLiteral("Tunewright Business")));
    form.cbRestart->setChecked(ini.ReadBool(kSettingsSection, QStringLiteral("Restart"), true));
    form.cbGadget->setChecked(ini.ReadBool(kSettingsSection, QStringLiteral("Gadget"), true));
    form.cbDesktopIcon->setChecked(ini.ReadBool(kSettingsSection, QStringLiteral("DesktopIcon"), true));
    // A number that names no item leaves the list without a selection.
    const int connection = ini.ReadInteger(kSettingsSection, QStringLiteral("ConnectionType"), 0);
    form.ddlConnectionType->setCurrentIndex(
        connection >= 0 && connection < form.ddlConnectionType->count() ? connection : -1);
    form.cbOverrideTLDefaults->setChecked(
        ini.ReadBool(kSettingsSection, QStringLiteral("OverrideTendloopDefaults"), false));
    for (int i = 0; i < int(std::size(TendloopTaskDefs)) && i < form.lbTendloopTasks->count(); ++i) {
        const bool checked = ini.ReadBool(kTasksSection, QString::fromUtf16(TendloopTaskDefs[i].Key), false);
        form.lbTendloopTasks->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

// Every write of the file is one change under its lock, so two copies of the program
// starting or closing together each leave a whole set of their settings, never one
// copy's inputs with the other's tasks. The file keeps its paths as UTF-16LE, since
// they may hold letters that code page 1252 lacks.
void changeSettings(const QString &appDir, const std::function<void(const QString &copy)> &edit)
{
    classlib::changeIniFileExclusively(settingsFileName(appDir), classlib::IniEncoding::Unicode, edit);
}

} // namespace

void TForm1::LoadSettings()
{
    // Read and written back in one change: a copy of the program saving in between
    // would otherwise be undone in part by this write-back. The write-back normalises
    // the file at once (an override that is off loses its stored value).
    bool read = false;
    try {
        changeSettings(fAppDir, [&](const QString &copy) {
            readSettings(*this, copy, fAppDir);
            read = true;
            WriteSetupSettings(copy);
            WriteTaskSettings(copy, true);
        });
    } catch (const Exception &) {
        // A file that cannot be written, or whose lock another copy keeps, is no
        // reason to stop the start; it is still read, since files are only ever
        // replaced whole.
    }
    if (!read)
        readSettings(*this, settingsFileName(fAppDir), fAppDir);
}

void TForm1::SaveSettings()
{
    // A failed write is not reported: the settings are a convenience.
    try {
        changeSettings(fAppDir, [this](const QString &copy) {
            TIniFile ini(copy, classlib::IniEncoding::Unicode);
            ini.BeginUpdate();
            ini.WriteString(kSettingsSection, QStringLiteral("QVZInstaller"), edtQVZInstaller->text());
            const bool includeBrandFile = cbIncludeBrandFile->isChecked();
            ini.WriteBool(kSettingsSection, QStringLiteral("IncludeBrandFile"), includeBrandFile);
            if (includeBrandFile)
                ini.WriteString(kSettingsSection, QStringLiteral("QVZBrandFile"), edtQVZBrandFile->text());
            else
                ini.DeleteKey(kSettingsSection, QStringLiteral("QVZBrandFile"));
            ini.WriteBool(kSettingsSection, QStringLiteral("OverrideTendloopDefaults"),
                          cbOverrideTLDefaults->isChecked());
            ini.EndUpdate();
            WriteSetupSettings(copy);
            WriteTaskSettings(copy, true);
        });
    } catch (const Exception &) {
    }
}
