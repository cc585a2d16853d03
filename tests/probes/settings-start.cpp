// settings-start [ACTION...]: one start of the program, run from the folder this probe
// lies in (a copy of it in a program folder starts as the program there): the real
// start-up and main window, what the window shows once created, then the ACTIONs done
// as a user does them, and the window closed with its Exit button. Prints "key=value"
// lines in UTF-8, among them the theme library loaded; every dialog is answered by the
// probe (messages with OK, file dialogs cancelled) and printed.
//
// ACTIONs, in order:
//   text:NAME=TEXT      types TEXT into the edit NAME, replacing what it holds
//   check:NAME=0|1      clicks the check box NAME when it is not in that state
//   index:NAME=N        selects item N of the drop-down list NAME
//   task:I=0|1          checks or unchecks item I of the task list
//   click:NAME          clicks the button NAME
//   kill-while-saving   the program is killed half-way through its next write of
//                       its settings file, as a crash or power loss would stop it
//   pause:FILE          prints "paused=FILE" and waits until FILE exists
//   save:N              saves the settings N times, as the close does
//   load                reads the settings again and writes them back, as the start does
//   hold:FILE           the next load or save stops half-way through its change of the
//                       settings file, once it has read the file and before it writes
//                       it: it prints "held=FILE" and goes on when FILE exists
//   lock-wait:MS        every write of the settings file waits MS milliseconds at most
//                       for another process's lock; taken before the start, whatever
//                       its place among the actions
//
// A wait for a FILE gives up after a minute with an "error=" line, so a test that
// never makes the file does not leave the probe behind.
//
// Whenever a write of the settings file finds its lock held by another process and
// starts to wait, the probe prints "settingsLockBusy=" and the file's name.
#include "QVZ_PLXMain.h"
#include "builder.h"

#include "Dialogs.h"
#include "Forms.h"
#include "IniFiles.h"
#include "ProcessRunner.h"
#include "vexaCommonRes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

namespace {

void print(const QString &key, const QString &value)
{
    std::printf("%s=%s\n", key.toUtf8().constData(), value.toUtf8().constData());
    std::fflush(stdout);
}

class ProbeDialogs : public classlib::DialogService
{
public:
    int showMessage(const classlib::MessageRequest &request) override
    {
        print(QStringLiteral("message"), request.text);
        return mrOk;
    }
    classlib::FileDialogAnswer showFileDialog(const classlib::FileDialogRequest &request) override
    {
        print(QStringLiteral("fileDialog"), request.initialDir);
        return {false, request.fileName};
    }
};

QString flag(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }

// Waits until FILE exists; false, with an error line, when it has not come in a minute.
bool waitForFile(const QString &file)
{
    const QDeadlineTimer deadline(60 * 1000);
    while (!QFileInfo::exists(file)) {
        if (deadline.hasExpired()) {
            print(QStringLiteral("error"), QStringLiteral("no ") + file);
            return false;
        }
        QThread::msleep(1);
    }
    return true;
}

// The first task's item with a gate on reading its check state. A load writes the
// tasks back and a save writes them, both only after the file has been read under its
// lock, so a gate there holds the change half-way, with nothing yet written.
class GatedTaskItem : public QListWidgetItem
{
public:
    explicit GatedTaskItem(const QListWidgetItem &item)
        : QListWidgetItem(item)
    {
    }

    QVariant data(int role) const override
    {
        if (role == Qt::CheckStateRole && !fGate.isEmpty()) {
            const QString gate = std::exchange(fGate, QString());
            print(QStringLiteral("held"), gate);
            waitForFile(gate);
        }
        return QListWidgetItem::data(role);
    }

    // The next read waits for GATE; an empty one lets every read pass.
    void setGate(const QString &gate) { fGate = gate; }

private:
    mutable QString fGate;
};

// The gate set by the last "hold", for the next load or save.
QString gHoldGate;

// Runs CHANGE, a load or save of the settings, held at the gate when one is set.
void runChange(TForm1 &form, const std::function<void()> &change)
{
    const QString gate = std::exchange(gHoldGate, QString());
    if (gate.isEmpty()) {
        change();
        return;
    }
    QListWidget &list = *form.lbTendloopTasks;
    const std::unique_ptr<QListWidgetItem> plain(list.takeItem(0));
    auto *gated = new GatedTaskItem(*plain);
    list.insertItem(0, gated);
    gated->setGate(gate);
    change();
    // Painting the list afterwards passes freely.
    gated->setGate(QString());
}

// What the user sees of the remembered inputs.
void printWindow(TForm1 &form)
{
    print(QStringLiteral("page"), QString::number(form.WizardNotebook->PageIndex()));
    print(QStringLiteral("installer"), form.edtQVZInstaller->text());
    print(QStringLiteral("includeBrandFile"), flag(form.cbIncludeBrandFile->isChecked()));
    print(QStringLiteral("brandFile"), form.edtQVZBrandFile->text());
    print(QStringLiteral("overrideInstallDir"), flag(form.cbOverrideInstallDir->isChecked()));
    print(QStringLiteral("installDir"), form.edtQVZInstallDir->text());
    print(QStringLiteral("overrideStartFolder"), flag(form.cbOverrideStartFolder->isChecked()));
    print(QStringLiteral("startFolder"), form.edtQVZStartFolder->text());
    print(QStringLiteral("restart"), flag(form.cbRestart->isChecked()));
    print(QStringLiteral("gadget"), flag(form.cbGadget->isChecked()));
    print(QStringLiteral("desktopIcon"), flag(form.cbDesktopIcon->isChecked()));
    print(QStringLiteral("connectionType"), QString::number(form.ddlConnectionType->currentIndex()));
    print(QStringLiteral("connectionText"), form.ddlConnectionType->currentText());
    print(QStringLiteral("overrideTLDefaults"), flag(form.cbOverrideTLDefaults->isChecked()));
    QString tasks;
    for (int i = 0; i < form.lbTendloopTasks->count(); ++i)
        tasks += form.lbTendloopTasks->item(i)->checkState() == Qt::Checked ? u'1' : u'0';
    print(QStringLiteral("tasks"), tasks);
}

// The keys of the settings file while the program runs.
void printSettingsFile(const QString &path)
{
    const TIniFile ini(path);
    print(QStringLiteral("fileSections"), ini.ReadSections().join(u','));
    for (const QString &section : ini.ReadSections())
        print(QStringLiteral("fileKeys.") + section, ini.ReadSection(section).join(u','));
}

// Runs one action; false when it names nothing the window has.
bool act(TForm1 &form, const QString &action)
{
    const qsizetype colon = action.indexOf(u':');
    const qsizetype eq = action.indexOf(u'=');
    const QString kind = action.left(colon);
    const QString name = colon < 0 ? QString() : action.mid(colon + 1, eq < 0 ? -1 : eq - colon - 1);
    const QString value = eq < 0 ? QString() : action.mid(eq + 1);
    if (action == QLatin1String("kill-while-saving")) {
        qputenv("DISPERSA_TEST_KILL_WHILE_WRITING", "Settings.ini");
        return true;
    }
    if (kind == QLatin1String("lock-wait"))
        return true; // taken before the start
    if (kind == QLatin1String("pause")) {
        const QString file = action.mid(colon + 1);
        print(QStringLiteral("paused"), file);
        return waitForFile(file);
    }
    if (kind == QLatin1String("hold")) {
        gHoldGate = action.mid(colon + 1);
        return true;
    }
    if (kind == QLatin1String("save")) {
        for (int i = action.mid(colon + 1).toInt(); i > 0; --i)
            runChange(form, [&] { form.SaveSettings(); });
        return true;
    }
    if (action == QLatin1String("load")) {
        runChange(form, [&] { form.LoadSettings(); });
        return true;
    }
    if (kind == QLatin1String("task")) {
        QListWidgetItem *item = form.lbTendloopTasks->item(name.toInt());
        if (!item)
            return false;
        item->setCheckState(value == QLatin1String("1") ? Qt::Checked : Qt::Unchecked);
        return true;
    }
    QWidget *widget = form.findChild<QWidget *>(name);
    if (!widget)
        return false;
    if (kind == QLatin1String("text")) {
        auto *edit = qobject_cast<QLineEdit *>(widget);
        if (!edit)
            return false;
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        // Letters beyond ASCII come as an input method commits them.
        for (QChar c : value) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(edit, char(c.unicode()));
                continue;
            }
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QCoreApplication::sendEvent(edit, &commit);
        }
        return true;
    }
    if (kind == QLatin1String("check")) {
        auto *box = qobject_cast<QCheckBox *>(widget);
        if (!box || !box->isVisible())
            return false;
        if (box->isChecked() != (value == QLatin1String("1")))
            box->click();
        return true;
    }
    if (kind == QLatin1String("index")) {
        auto *list = qobject_cast<QComboBox *>(widget);
        if (!list)
            return false;
        list->setCurrentIndex(value.toInt());
        return true;
    }
    if (kind == QLatin1String("click")) {
        if (!widget->isVisible() || !widget->isEnabled())
            return false;
        QTest::mouseClick(widget, Qt::LeftButton);
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    // As the program does, so a launcher's ignored SIGCHLD cannot fail a build here.
    winapi::restoreChildExitStatuses();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ProbeDialogs dialogs;
    classlib::setDialogService(&dialogs);

    const QStringList actions = app.arguments().mid(1);
    for (const QString &action : actions) {
        if (action.startsWith(QLatin1String("lock-wait:")))
            classlib::setIniLockTimeoutForTesting(std::chrono::milliseconds(action.mid(10).toInt()));
    }
    classlib::setIniLockBusyForTesting([](const QString &fileName) { print(QStringLiteral("settingsLockBusy"), fileName); });

    // As the program's own entry does.
    builder::runStartup();
    std::unique_ptr<QWidget> window(builder::createMainWindow());
    auto *form = qobject_cast<TForm1 *>(window.get());
    if (!form)
        return 1;
    window->show();
    printWindow(*form);
    // Which theme library the pictures come from; empty: the program's own.
    print(QStringLiteral("themeLibrary"), winapi::ResourceModuleFileName(CommonResHandle));
    printSettingsFile(form->AppDir() + QStringLiteral("Settings.ini"));

    int result = 0;
    QTimer::singleShot(0, form, [&] {
        for (const QString &action : actions) {
            if (!act(*form, action)) {
                print(QStringLiteral("error"), QStringLiteral("cannot do ") + action);
                result = 2;
            }
            QCoreApplication::processEvents();
        }
        print(QStringLiteral("pageBeforeExit"), QString::number(form->WizardNotebook->PageIndex()));
        // The way a user leaves: the Exit button; the application ends with its last window.
        QTest::mouseClick(form->btnExit, Qt::LeftButton);
        if (form->isVisible()) {
            print(QStringLiteral("error"), QStringLiteral("the window stayed open"));
            result = 3;
            app.quit();
        }
    });
    app.exec();
    print(QStringLiteral("closed"), flag(!form->isVisible()));
    window.reset();
    classlib::setDialogService(nullptr);
    return result;
}
