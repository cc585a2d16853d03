// The Tendloop options dialog: what Save writes, the quiet-window check, the CPU limit,
// Restore Defaults, Cancel, a failed write, the row layout and the Help button.
#include "QVZ_PLXTendloopAdvOptsDlg.h"

#include "ui_QVZ_PLXTendloopAdvOptsDlg.h"

#include "Forms.h"
#include "HelpIntfs.h"
#include "IniFiles.h"
#include "LocaleData.h"
#include "RecordingDialogService.h"
#include "vexaSystemInfo.h"
#include "Unprivileged.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The section that holds the option keys. Tests that store bytes by hand spell the name out
// literally, so a change here has to be made in those strings as well.
const QString kSection = QStringLiteral("TendloopAdvancedOptions");

// A file that cannot be opened reads as empty, the same as an empty one, so comparing with
// non-empty text also proves that the file is there.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function returning void, and its failure leaves this helper, not the calling
// test. The file is opened without text translation, so the \r\n in the test data reaches the disk
// unchanged, and it is closed on return, before a dialog reads it.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class AdvOptsDialogTest : public ::testing::Test
{
protected:
    // The dialog finds its file from the program's name, so pointing the executable into the
    // temporary folder keeps a test away from real settings. The US locale and format settings fix
    // the stored time text, such as "10:00:00 PM". The bin folder is made but no ini file, so a
    // test that writes none starts from the defaults.
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        FormatSettings() = TFormatSettings::Create(1033);
        Application->SetExeName(dir.filePath("dispersa"));
        ASSERT_TRUE(QDir(dir.path()).mkdir("bin"));
        config = dir.filePath("bin/TendloopConfig.ini");
    }
    // The program name, format settings and default locale are global to the process; left
    // changed, they would reach the tests that run afterwards.
    void TearDown() override
    {
        Application->SetExeName({});
        FormatSettings() = savedFormats;
        QLocale::setDefault(savedLocale);
    }

    // The dialog over the program's own TendloopConfig.ini, shown as the user sees it.
    std::unique_ptr<TfrmTendloopAdvancedOptions> opened()
    {
        auto dialog = std::make_unique<TfrmTendloopAdvancedOptions>(nullptr);
        // Guards against a test working on some other file. It is an EXPECT because the ASSERT
        // macros cannot be used in a function that returns a value.
        EXPECT_EQ(dialog->TLConfigFName(), config);
        dialog->show();
        return dialog;
    }

    // Opens the file anew on each call, so the result is what is on disk now, as "key=value" lines
    // in file order.
    QStringList section() const { return TIniFile(config).ReadSectionValues(kSection); }

    QTemporaryDir dir;
    QString config;
    // Takes the place of real message boxes: messages keeps what was shown and messageAnswers
    // supplies the replies, so no test waits for a user.
    testsupport::RecordingDialogService dialogs;
    // Member initialisers run before SetUp, so this and savedLocale capture the global values
    // before the test changes them.
    TFormatSettings savedFormats = FormatSettings();
    QLocale savedLocale;
};

// With no ini file the dialog shows its built-in defaults: 6 hours is stored as 21600 seconds and
// 20 minutes as 1200. The quiet window is off, so its two keys are absent.
TEST_F(AdvOptsDialogTest, SaveOnAFreshDialogWritesTheDefaults)
{
    auto dialog = opened();
    Ui::TfrmTendloopAdvancedOptions &ui = dialog->ui();
    EXPECT_EQ(dialog->windowTitle(), "Tendloop - Advanced Options");
    EXPECT_EQ(dialog->objectName(), "frmTendloopAdvancedOptions");
    EXPECT_FALSE(ui.cbDontRun->isChecked());
    EXPECT_FALSE(ui.dtpDontRun1->isEnabled());
    // The reporting panel is hidden, yet its setting is still saved: SubmitStatisticsEnabled=1 is
    // in the list below.
    EXPECT_FALSE(ui.pnlReporting->isVisible());
    dialog->btnSaveClick();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(section(), QStringList({"RunPeriod=21600", "IdleTimeRequired=1200", "DontRunOnBatteryPower=1",
                                      "DontRunOnFullScreen=1", "CPUUsageThreshold=25", "ShowAnalyzisProgress=0",
                                      "ShowRepairProgress=1", "SubmitStatisticsEnabled=1"}));
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// The length runs forward from start to end and wraps at midnight, so 22:00 to 6:00 is 8 hours.
// The limit is inclusive: 6:50 to 0:50 passes, while 0:00 to 18:00:01 is one second too long.
// Equal times pass, so they count as no time at all and not as a full day.
TEST_F(AdvOptsDialogTest, TheQuietWindowMayLastEighteenHoursAtMost)
{
    struct Case { QTime start, end; bool accepted; const char *after, *before; };
    const Case cases[] = {
        {QTime(22, 0), QTime(6, 0), true, "10:00:00 PM", "6:00:00 AM"},   // across midnight
        {QTime(6, 0), QTime(1, 0), false, nullptr, nullptr},              // 19 hours
        {QTime(6, 50), QTime(0, 50), true, "6:50:00 AM", "12:50:00 AM"},  // exactly 18 hours
        {QTime(0, 0), QTime(18, 0, 1), false, nullptr, nullptr},
        {QTime(13, 5, 7), QTime(13, 5, 7), true, "1:05:07 PM", "1:05:07 PM"},
    };
    for (const Case &c : cases) {
        // Without the removal, a file left by the previous accepted case would switch the quiet
        // window on at opening, and the click below would switch it off. It would also defeat the
        // check that a refused save creates no file.
        QFile::remove(config);
        dialogs.messages.clear();
        auto dialog = opened();
        Ui::TfrmTendloopAdvancedOptions &ui = dialog->ui();
        ui.cbDontRun->click();
        EXPECT_TRUE(ui.dtpDontRun2->isEnabled());
        ui.dtpDontRun1->setTime(c.start);
        ui.dtpDontRun2->setTime(c.end);
        dialog->btnSaveClick();
        const QString name = c.start.toString() + "-" + c.end.toString();
        if (c.accepted) {
            EXPECT_TRUE(dialogs.messages.isEmpty()) << name.toStdString();
            const TIniFile ini(config);
            // Times are stored on the 12-hour clock without a leading zero, so 0:50 becomes
            // "12:50:00 AM". The empty default makes a missing key fail the comparison.
            EXPECT_EQ(ini.ReadString(kSection, "DontRunAfter", {}), c.after);
            EXPECT_EQ(ini.ReadString(kSection, "DontRunBefore", {}), c.before);
            // The keys follow IdleTimeRequired, in the section's order.
            EXPECT_EQ(ini.ReadSection(kSection).mid(1, 3),
                      QStringList({"IdleTimeRequired", "DontRunAfter", "DontRunBefore"}));
            // Read back, they show the same times.
            TfrmTendloopAdvancedOptions again(nullptr);
            EXPECT_TRUE(again.ui().cbDontRun->isChecked());
            EXPECT_EQ(again.ui().dtpDontRun1->time(), c.start);
            EXPECT_EQ(again.ui().dtpDontRun2->time(), c.end);
        } else {
            // An ASSERT, because messages[0] is read next and must exist.
            ASSERT_EQ(dialogs.messages.size(), 1) << name.toStdString();
            EXPECT_EQ(dialogs.messages[0].text, "Times must be within 18 hours of each other.");
            EXPECT_EQ(dialogs.messages[0].type, mtError);
            EXPECT_EQ(dialogs.messages[0].buttons, msgButtons({mbOK}));
            // The window is checked before anything is written, so a refusal leaves no partial
            // file, and the dialog stays open for the times to be corrected.
            EXPECT_FALSE(QFile::exists(config));
            EXPECT_TRUE(dialog->isVisible());
        }
    }
}

TEST_F(AdvOptsDialogTest, SwitchingTheQuietWindowOffRemovesBothTimes)
{
    // Both times are present, which is what ticks the box on loading; a single one does not.
    writeBytes(config, "[TendloopAdvancedOptions]\r\nDontRunAfter=10:00:00 PM\r\nDontRunBefore=6:00:00 AM\r\n"
                       "Unknown=kept until the next save\r\n");
    auto dialog = opened();
    Ui::TfrmTendloopAdvancedOptions &ui = dialog->ui();
    ASSERT_TRUE(ui.cbDontRun->isChecked());
    EXPECT_TRUE(ui.dtpDontRun1->isEnabled());
    EXPECT_EQ(ui.dtpDontRun1->time(), QTime(22, 0));
    ui.cbDontRun->click();
    EXPECT_FALSE(ui.dtpDontRun1->isEnabled());
    EXPECT_FALSE(ui.dtpDontRun2->isEnabled());
    dialog->btnSaveClick();
    const TIniFile ini(config);
    EXPECT_FALSE(ini.ValueExists(kSection, "DontRunAfter"));
    EXPECT_FALSE(ini.ValueExists(kSection, "DontRunBefore"));
    // The section is rebuilt from the controls and not patched key by key, so a key the dialog
    // does not know is lost on saving.
    EXPECT_FALSE(ini.ValueExists(kSection, "Unknown"));
}

TEST_F(AdvOptsDialogTest, LoadedValuesAreShownAndWrittenBack)
{
    // The stored values are chosen to fall between whole units: 5400 seconds is 1.5 hours and
    // shows as 1, and 3599 seconds is one short of an hour and shows as 59 minutes. Saving writes
    // the shown values back, 3600 and 3540.
    writeBytes(config, "[TendloopTasks]\r\n4B5FC274-8A5F-497F-8769-F9EC58850B92=1\r\n"
                       "57FE2011-42CF-4CE7-AAF1-A7B67ED3A8E5=0\r\n"
                       "[TendloopAdvancedOptions]\r\nRunPeriod=5400\r\nIdleTimeRequired=3599\r\n"
                       "DontRunAfter=10:00:00 PM\r\n"  // without its partner: no quiet window
                       "SubmitStatisticsEnabled=0\r\nShowAnalyzisProgress=1\r\nDontRunOnFullScreen=0\r\n"
                       "[Other]\r\nKey=Value\r\n");
    auto dialog = opened();
    Ui::TfrmTendloopAdvancedOptions &ui = dialog->ui();
    EXPECT_EQ(ui.seDuration->value(), 1);
    EXPECT_EQ(ui.seIdleTime->value(), 59);
    EXPECT_FALSE(ui.cbDontRun->isChecked());
    // The lone DontRunAfter is ignored altogether: its edit shows midnight, not 22:00.
    EXPECT_EQ(ui.dtpDontRun1->time(), QTime(0, 0));
    EXPECT_FALSE(ui.cbSendReportData->isChecked());
    EXPECT_TRUE(ui.cbAnalysisProgress->isChecked());
    EXPECT_FALSE(ui.cbFullScreen->isChecked());
    dialog->btnSaveClick();
    const QByteArray bytes = readBytes(config);
    // The other sections stay as they were; the rewritten one comes last.
    EXPECT_TRUE(bytes.startsWith("[TendloopTasks]\r\n4B5FC274-8A5F-497F-8769-F9EC58850B92=1\r\n"
                                 "57FE2011-42CF-4CE7-AAF1-A7B67ED3A8E5=0\r\n[Other]\r\nKey=Value\r\n"
                                 "[TendloopAdvancedOptions]\r\nRunPeriod=3600\r\n"))
        << bytes.constData();
    // SubmitStatisticsEnabled is the last key of the last section, so this also shows that nothing
    // follows it.
    EXPECT_TRUE(bytes.endsWith("SubmitStatisticsEnabled=0\r\n"));
    EXPECT_EQ(TIniFile(config).ReadString(kSection, "IdleTimeRequired", {}), "3540");
}

TEST_F(AdvOptsDialogTest, RunPeriodIsShownInWholeHours)
{
    // Truncated to whole hours, also below the range the arrows offer.
    struct Case { int stored; int shown; int written; };
    // The half-hour cases tell truncation from rounding: 12600 / 3600 is 3.5, which is shown as 3
    // and written as 10800. Opening and saving without an edit can therefore lower the stored
    // period.
    const Case cases[] = {{5400, 1, 3600}, {9000, 2, 7200}, {12600, 3, 10800}, {86400, 24, 86400}};
    for (const Case &c : cases) {
        writeBytes(config, QStringLiteral("[TendloopAdvancedOptions]\r\nRunPeriod=%1\r\n").arg(c.stored).toLatin1());
        auto dialog = opened();
        EXPECT_EQ(dialog->ui().seDuration->value(), c.shown) << c.stored;
        dialog->btnSaveClick();
        EXPECT_EQ(TIniFile(config).ReadInteger(kSection, "RunPeriod", 0), c.written) << c.stored;
    }
}

TEST_F(AdvOptsDialogTest, TheCPULimit)
{
    struct Case { const char *stored; bool limited; int shown; int written; };
    // 10 to 90, both ends included, is a limit. Outside it the box is cleared, the edit keeps the
    // default 25, and 100 is written as the mark for no limit, so a stored 5 becomes 100 and not
    // 10. Text that is no number falls back to the default limit of 25.
    const Case cases[] = {
        {"100", false, 25, 100}, {"5", false, 25, 100}, {"90", true, 90, 90},
        {"10", true, 10, 10}, {"garbage", true, 25, 25},
    };
    for (const Case &c : cases) {
        writeBytes(config, QByteArray("[TendloopAdvancedOptions]\r\nCPUUsageThreshold=") + c.stored + "\r\n");
        auto dialog = opened();
        Ui::TfrmTendloopAdvancedOptions &ui = dialog->ui();
        EXPECT_EQ(ui.cbCPU->isChecked(), c.limited) << c.stored;
        EXPECT_EQ(ui.seCPU->isEnabled(), c.limited) << c.stored;
        EXPECT_EQ(ui.seCPU->value(), c.shown) << c.stored;
        dialog->btnSaveClick();
        EXPECT_EQ(TIniFile(config).ReadInteger(kSection, "CPUUsageThreshold", 0), c.written) << c.stored;
    }
}

TEST_F(AdvOptsDialogTest, ATypedCPUValueIsClampedWhenTheEditIsLeft)
{
    struct Case { const char *typed; int shown; };
    const Case cases[] = {{"95", 90}, {"5", 10}, {"42", 42}};
    for (const Case &c : cases) {
        auto dialog = opened();
        // Qt gives keyboard focus to widgets of the active window, so without this the edit might
        // never gain or lose focus and the clamping would not run.
        QApplication::setActiveWindow(dialog.get());
        QSpinBox *edit = dialog->ui().seCPU;
        edit->setFocus();
        // The typed digits replace the present value; otherwise they would be joined to it.
        edit->selectAll();
        QTest::keyClicks(edit, c.typed);
        // Out-of-range text stands while typing, since a lone "5" may be the start of "55". The
        // value is corrected on leaving the edit.
        EXPECT_EQ(edit->text(), c.typed);
        dialog->ui().cbBattery->setFocus(); // leaving the edit
        EXPECT_EQ(edit->value(), c.shown) << c.typed;
        EXPECT_EQ(edit->text(), QString::number(c.shown)) << c.typed;
    }
}

TEST_F(AdvOptsDialogTest, RestoreDefaultsAsksAndThenSetsTheDefaultsWithoutWriting)
{
    // Every option stored here differs from its default, so a control that Restore Defaults left
    // out would show up in the checks below.
    const QByteArray stored = "[TendloopAdvancedOptions]\r\nRunPeriod=36000\r\nIdleTimeRequired=600\r\n"
                              "DontRunAfter=1:00:00 AM\r\nDontRunBefore=2:00:00 AM\r\nDontRunOnBatteryPower=0\r\n"
                              "DontRunOnFullScreen=0\r\nCPUUsageThreshold=100\r\nShowAnalyzisProgress=1\r\n"
                              "ShowRepairProgress=0\r\nSubmitStatisticsEnabled=0\r\n";
    writeBytes(config, stored);
    auto dialog = opened();
    Ui::TfrmTendloopAdvancedOptions &ui = dialog->ui();

    // The answer is queued before the click because the question is asked and answered inside it.
    dialogs.messageAnswers.enqueue(mrNo);
    ui.btnRestore->click();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].text, "Restore default settings now?");
    EXPECT_EQ(dialogs.messages[0].buttons, msgButtons({mbYes, mbNo}));
    // After No the loaded value remains: 36000 seconds is 10 hours.
    EXPECT_EQ(ui.seDuration->value(), 10);

    dialogs.messageAnswers.enqueue(mrYes);
    ui.btnRestore->click();
    EXPECT_EQ(ui.seDuration->value(), 6);
    EXPECT_EQ(ui.seIdleTime->value(), 20);
    EXPECT_FALSE(ui.cbDontRun->isChecked());
    EXPECT_FALSE(ui.dtpDontRun1->isEnabled());
    EXPECT_EQ(ui.dtpDontRun1->time(), QTime(0, 0));
    EXPECT_EQ(ui.dtpDontRun2->time(), QTime(0, 0));
    EXPECT_TRUE(ui.cbBattery->isChecked());
    EXPECT_TRUE(ui.cbFullScreen->isChecked());
    EXPECT_TRUE(ui.cbCPU->isChecked());
    EXPECT_TRUE(ui.seCPU->isEnabled());
    EXPECT_EQ(ui.seCPU->value(), 25);
    EXPECT_FALSE(ui.cbAnalysisProgress->isChecked());
    EXPECT_TRUE(ui.cbRepairProgress->isChecked());
    EXPECT_TRUE(ui.cbSendReportData->isChecked());
    // Yes changes the controls alone. The file keeps its old values until Save, so Cancel can
    // still undo a restore.
    EXPECT_EQ(readBytes(config), stored);
}

TEST_F(AdvOptsDialogTest, RestoreDefaultsAsksWithTheQuestionKindOfTheWindowsVersion)
{
    // Pre-Vista NT shows a question mark; later and unknown systems a plain box.
    struct Case { TWindowsVersion version; TMsgDlgType kind; };
    const Case cases[] = {
        {wvWinXP, mtConfirmation}, {wvWin2000, mtConfirmation}, {wvWin7, mtCustom}, {wvUnknown, mtCustom},
    };
    // WindowsVersion is global, and the guard puts it back even when an ASSERT leaves the test
    // early.
    const auto restore = qScopeGuard([saved = WindowsVersion] { WindowsVersion = saved; });
    for (const Case &c : cases) {
        WindowsVersion = c.version;
        auto dialog = opened();
        dialogs.messages.clear();
        dialogs.messageAnswers.enqueue(mrNo);
        dialog->ui().btnRestore->click();
        ASSERT_EQ(dialogs.messages.size(), 1) << int(c.version);
        EXPECT_EQ(dialogs.messages[0].type, c.kind) << int(c.version);
    }
}

TEST_F(AdvOptsDialogTest, ClickingTheCPUBoxSwitchesTheSpinEdit)
{
    auto dialog = opened();
    Ui::TfrmTendloopAdvancedOptions &ui = dialog->ui();
    ASSERT_TRUE(ui.cbCPU->isChecked());
    ASSERT_TRUE(ui.seCPU->isEnabled());

    // The spin edit has to follow the box in both directions, so the limit is switched off and
    // then on again.
    QTest::mouseClick(ui.cbCPU, Qt::LeftButton);
    EXPECT_FALSE(ui.cbCPU->isChecked());
    EXPECT_FALSE(ui.seCPU->isEnabled());

    QTest::mouseClick(ui.cbCPU, Qt::LeftButton);
    EXPECT_TRUE(ui.cbCPU->isChecked());
    EXPECT_TRUE(ui.seCPU->isEnabled());
}

TEST_F(AdvOptsDialogTest, CancelAndTheCloseBoxWriteNothing)
{
    // Way 0 is the Cancel button, 1 the window's close, 2 the Escape key. Two settings are changed
    // first, so there is something a wrong save would write.
    for (int way = 0; way < 3; ++way) {
        auto dialog = opened();
        dialog->ui().seDuration->setValue(12);
        dialog->ui().cbBattery->click();
        if (way == 0)
            dialog->ui().btnCancel->click();
        else if (way == 1)
            dialog->close();
        else
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
        EXPECT_FALSE(dialog->isVisible()) << way;
        // A QDialog starts with the result Rejected, so this rules out Accepted but does not by
        // itself show that the dialog was closed; the visibility check does.
        EXPECT_EQ(dialog->result(), QDialog::Rejected) << way;
        EXPECT_FALSE(QFile::exists(config)) << way;
    }
}

TEST_F(AdvOptsDialogTest, AFailedWriteShowsTheErrorAndKeepsTheDialogOpen)
{
    // A bin "folder" that is a regular file, and a folder in the file's place: both
    // refuse the write for every user, root included.
    const QString plainFile = dir.filePath("plain");
    writeBytes(plainFile, "not a folder");
    // Creating "inner" turns the config path itself into a folder that is not empty, so it can be
    // neither opened as a file nor simply replaced by one.
    ASSERT_TRUE(QDir().mkpath(config + "/inner"));
    for (const QString &target : {plainFile + "/TendloopConfig.ini", config}) {
        dialogs.messages.clear();
        // The second constructor argument names the file directly, in place of the one found from
        // the program's name.
        TfrmTendloopAdvancedOptions dialog(nullptr, target);
        dialog.show();
        dialog.ui().seDuration->setValue(12);
        dialog.btnSaveClick();
        ASSERT_EQ(dialogs.messages.size(), 1);
        EXPECT_EQ(dialogs.messages[0].text, "The Tendloop settings could not be saved to\r\"" + target + "\"");
        EXPECT_EQ(dialogs.messages[0].type, mtError);
        EXPECT_EQ(dialogs.messages[0].buttons, msgButtons({mbOK}));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.ui().seDuration->value(), 12);
    }
    // Whatever stood in the way must survive: a save that cleared its target first would destroy
    // it and still report failure.
    EXPECT_EQ(readBytes(plainFile), "not a folder");
    EXPECT_TRUE(QFileInfo(config + "/inner").isDir());
}

TEST_F(AdvOptsDialogTest, AWriteIntoAReadOnlyFolderShowsTheErrorAndKeepsTheDialogOpen)
{
    // Root may write whatever the permission bits say, so the read-only folder refuses the save
    // only for an ordinary user.
    RUN_THIS_TEST_UNPRIVILEGED();
    const QString bin = dir.filePath("bin");
    writeBytes(config, "[TendloopTasks]\r\nKey=1\r\n");
    // The folder loses its write bit and the file keeps its own, so the expected failure rests on
    // the save needing write access to bin itself. The execute bit stays, or the file inside could
    // not be reached for reading.
    ASSERT_TRUE(QFile::setPermissions(bin, QFile::ReadOwner | QFile::ExeOwner));
    auto dialog = opened();
    dialog->ui().seIdleTime->setValue(30);
    dialog->btnSaveClick();
    // Restored before the ASSERT below, which may leave the test; the temporary folder could not
    // be emptied while bin is read-only.
    QFile::setPermissions(bin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].text, "The Tendloop settings could not be saved to\r\"" + config + "\"");
    EXPECT_EQ(dialogs.messages[0].type, mtError);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->ui().seIdleTime->value(), 30);
    EXPECT_EQ(readBytes(config), "[TendloopTasks]\r\nKey=1\r\n");
}

TEST_F(AdvOptsDialogTest, RowsAreLaidOutByTheirRules)
{
    auto dialog = opened();
    Ui::TfrmTendloopAdvancedOptions &ui = dialog->ui();
    const QFontMetrics metrics(dialog->font());
    // A box is as wide as its text in the dialog's font plus 20 pixels for the indicator and
    // spacing, so a changed caption or font moves whatever follows it in the row.
    for (QCheckBox *box : {ui.cbDontRun, ui.cbBattery, ui.cbFullScreen, ui.cbCPU, ui.cbAnalysisProgress,
                           ui.cbRepairProgress})
        EXPECT_EQ(box->width(), metrics.horizontalAdvance(box->text()) + 20) << box->objectName().toStdString();

    struct Pair { QWidget *before; QWidget *after; int gap; };
    const Pair pairs[] = {
        {ui.lblDuration1, ui.seDuration, 4}, {ui.seDuration, ui.lblDuration2, 4},
        {ui.lblIdleTime1, ui.seIdleTime, 4}, {ui.seIdleTime, ui.lblIdleTime2, 4},
        {ui.cbDontRun, ui.dtpDontRun1, 4}, {ui.dtpDontRun1, ui.lblDontRunAnd, 4},
        {ui.lblDontRunAnd, ui.dtpDontRun2, 4}, {ui.cbCPU, ui.seCPU, 4}, {ui.seCPU, ui.lblCPUPercent, 2},
    };
    // A widget starts where its left neighbour ends plus the gap: after one at x 10 that is 50
    // wide, a gap of 4 gives 64.
    for (const Pair &p : pairs)
        EXPECT_EQ(p.after->x(), p.before->x() + p.before->width() + p.gap) << p.after->objectName().toStdString();

    // Checks the tail label against whichever layout the widths call for and returns true for the
    // one-line form; the callers then say which form they expect. The label must end at least 8
    // pixels before the panel's edge, so in a panel 300 wide it may reach 292.
    const auto tailRule = [&] {
        const int sameLineX = ui.lblCPUPercent->x() + ui.lblCPUPercent->width() + 4;
        if (sameLineX + ui.lblCPUAway->width() > ui.pnlCPU->width() - 8) {
            EXPECT_EQ(ui.lblCPUAway->x(), ui.cbCPU->x() + 19);
            EXPECT_EQ(ui.lblCPUAway->y(), ui.cbCPU->y() + ui.cbCPU->height() + 3);
            return false;
        }
        EXPECT_EQ(ui.lblCPUAway->x(), sameLineX);
        return true;
    };
    EXPECT_TRUE(tailRule()) << "the dialog's own width holds the CPU row on one line: "
                            << ui.lblCPUAway->x() + ui.lblCPUAway->width() << " in " << ui.pnlCPU->width()
                            << " " << dialog->font().family().toStdString();

    // A narrow panel sends the tail to a line of its own, and the rows below make room.
    ui.pnlOptions->resize(ui.lblCPUPercent->x() + 40, ui.pnlOptions->height());
    // Runs the layout again on the narrowed panel, which ends 40 pixels after the start of the
    // percent label, so the tail no longer fits. The layout must therefore give correct results
    // when repeated.
    dialog->FormCreate();
    EXPECT_FALSE(tailRule());
    // The label's y counts from pnlCPU, so the panel's own y is added before comparing it with the
    // panel below. It is a lower bound; extra space is allowed.
    EXPECT_GE(ui.pnlVisibility->y(), ui.pnlCPU->y() + ui.lblCPUAway->y() + ui.lblCPUAway->height());
    EXPECT_EQ(dialog->width(), ui.pnlOptions->width());

    // The buttons keep 8 pixels from the right edge and from one another.
    const int right = ui.pnlButtons->width();
    // The buttons are placed from the right, Help first, then Cancel, then Save, so a wider Help
    // button pushes the other two to the left.
    EXPECT_EQ(ui.btnHelp->x() + ui.btnHelp->width(), right - 8);
    EXPECT_EQ(ui.btnCancel->x() + ui.btnCancel->width(), ui.btnHelp->x() - 8);
    EXPECT_EQ(ui.btnSave->x() + ui.btnSave->width(), ui.btnCancel->x() - 8);
    EXPECT_EQ(ui.pnlButtons->y(), ui.pnlOptions->height());
    EXPECT_EQ(dialog->height(), ui.pnlOptions->height() + ui.pnlButtons->height());
}

// A help viewer that records the contexts it is asked for.
class ContextRecorder : public ICustomHelpViewer, public IExtendedHelpViewer
{
public:
    QString GetViewerName() override { return "Recorder"; }
    int UnderstandsKeyword(const QString &) override { return 0; }
    QStringList GetHelpStrings(const QString &) override { return {}; }
    bool CanShowTableOfContents() override { return false; }
    void ShowTableOfContents() override {}
    void ShowHelp(const QString &) override {}
    void NotifyID(int) override {}
    void SoftShutDown() override {}
    // RegisterViewer hands the viewer its manager, and letting go of it here ends the viewer's
    // hold on the help system when that shuts down.
    void ShutDown() override { manager.reset(); }
    bool UnderstandsTopic(const QString &) override { return false; }
    void DisplayTopic(const QString &) override {}
    // Accepts any context number, so a wrong one is recorded and fails the test instead of being
    // turned away unseen.
    bool UnderstandsContext(int, const QString &) override { return true; }
    void DisplayHelpByContext(int ContextID, const QString &) override { contexts.append(ContextID); }
    std::shared_ptr<IHelpManager> manager;
    QList<int> contexts;
};

TEST_F(AdvOptsDialogTest, HelpAsksTheHelpSystemForContextFive)
{
    auto viewer = std::make_shared<ContextRecorder>();
    RegisterViewer(viewer, viewer->manager);
    auto dialog = opened();
    dialog->ui().btnHelp->click();
    // Shuts the help system down before the checks, so the recorder does not stay registered for
    // later tests. The recorded contexts remain readable because the test holds its own pointer to
    // the viewer.
    FinalizeHelpSystem();
    EXPECT_EQ(viewer->contexts, QList<int>({5}));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(QFile::exists(config));
}

TEST_F(AdvOptsDialogTest, TheLinkOpensTheDialogModallyForTheGivenFile)
{
    const QString other = dir.filePath("elsewhere.ini");
    QString seenTitle;
    // The call below blocks until the dialog closes, so the checks are queued first and run from
    // the dialog's own event loop, where it is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TfrmTendloopAdvancedOptions *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seenTitle = dialog->windowTitle();
        EXPECT_EQ(dialog->TLConfigFName(), other);
        // Saving accepts the dialog, which ends the modal loop and lets the blocked call return
        // Accepted.
        dialog->btnSaveClick();
    });
    EXPECT_EQ(builder::showTendloopAdvancedOptions(nullptr, other), QDialog::Accepted);
    EXPECT_EQ(seenTitle, "Tendloop - Advanced Options");
    // The default of 0 makes a missing file or key fail. The default period of 6 hours went to the
    // given file, and the program's own was not created.
    EXPECT_EQ(TIniFile(other).ReadInteger(kSection, "RunPeriod", 0), 21600);
    EXPECT_FALSE(QFile::exists(config));
}

} // namespace
