/*
 * Edits one section of a settings file in a fixed-size dialog. The constructor connects the
 * controls, chooses the file, loads it and lays out the rows. Save first checks the quiet window
 * and then writes the section; only when both succeed does the dialog close as accepted, so a
 * failure leaves the user's entries on screen. The file holds seconds where the controls show
 * hours and minutes, and loading and restoring share one set of defaults.
 */
#include "QVZ_PLXTendloopAdvOptsDlg.h"

#include "ui_QVZ_PLXTendloopAdvOptsDlg.h"

#include "BuildLock.h"
#include "QVZ_PLXMainStrings.h"

#include "Dialogs.h"
#include "Forms.h"
#include "IniFiles.h"
#include "vexaFileTools.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QRegularExpression>

#include <algorithm>

using builder::TextId;
using builder::text;

namespace {

const QString kSection = QStringLiteral("TendloopAdvancedOptions");

// The section's keys and the values of a fresh installation.
constexpr int kDefaultRunPeriod = 21600;       // seconds
// Shown in the dialog as 20 minutes.
constexpr int kDefaultIdleTimeRequired = 1200; // seconds
constexpr bool kDefaultDontRunOnBatteryPower = true;
constexpr bool kDefaultDontRunOnFullScreen = true;
constexpr int kDefaultCPUUsageThreshold = 25;  // percent
// Stored when the CPU box is cleared. It has to lie outside the range of seCPU, because
// LoadOptions() takes a value inside that range as an active limit.
constexpr int kCPUThresholdOff = 100;
constexpr bool kDefaultShowAnalyzisProgress = false;
constexpr bool kDefaultShowRepairProgress = true;
constexpr bool kDefaultSubmitStatisticsEnabled = true;

constexpr int kSecondsPerDay = 24 * 60 * 60;
// 64800 seconds, compared with the difference computed in ValidateTimes().
constexpr int kLongestQuietWindow = 18 * 60 * 60;

// Row layout, in pixels.
constexpr int kCheckBoxExtra = 20; // box and gap before the caption
constexpr int kRowGap = 4;
constexpr int kPercentGap = 2;
constexpr int kRightMargin = 8;
// With kWrapDrop, places the last CPU label on a second line when the first has no room for it.
constexpr int kWrapIndent = 19;
constexpr int kWrapDrop = 3;
constexpr int kRowBottom = 6;
constexpr int kPanelBottom = 8;
constexpr int kButtonGap = 8;

void showSaveError(const QString &FileName)
{
    // The name may be relative, so the message shows the absolute path.
    MessageDlg(text(TextId::OptionsSaveFailed, {QFileInfo(FileName).absoluteFilePath()}), mtError, msgButtons({mbOK}),
               0);
}

int wholeSeconds(const QTime &time)
{
    // Drops the milliseconds; 22:00 gives 79200.
    return time.msecsSinceStartOfDay() / 1000;
}

// The locale's long time format without a time zone, for the time pickers.
QString pickerFormat()
{
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    // Removes the zone letters with the space before them: "h:mm:ss AP t" becomes "h:mm:ss AP".
    // The word boundaries keep a "t" inside a longer word.
    format.remove(QRegularExpression(QStringLiteral("\\s*\\bt+\\b")));
    // U+202F is a narrow no-break space, which locale data may put before AM or PM; an ordinary
    // space takes its place.
    return format.replace(QChar(0x202F), u' ').trimmed();
}

// A stored value outside the edit's range is shown as it is (a period of 5400 seconds
// shows 1 hour), so the range widens to take it.
void showStored(QSpinBox *edit, int value)
{
    // The range has to widen first, because a spin box forces a new value into its current range.
    // The range only grows here.
    edit->setRange(std::min(edit->minimum(), value), std::max(edit->maximum(), value));
    edit->setValue(value);
}

void placeAfter(const QWidget *before, QWidget *widget, int gap = kRowGap)
{
    // QRect::right() is the last pixel inside the widget, hence the 1: a widget at x 10, 50 wide,
    // has right() 59, and a gap of 4 puts the next one at 64. The widget before must already have
    // its final place and width.
    widget->move(before->geometry().right() + 1 + gap, widget->y());
}

} // namespace

// Judges the text at each edit. Invalid refuses the keystroke, while Intermediate lets typing go
// on and leaves the correction to fixup(). An empty field, or a lone minus where negative values
// are allowed, is Intermediate.
QValidator::State TSpinEdit::validate(QString &input, int &) const
{
    const QString text = input.trimmed();
    if (text.isEmpty() || (text == u'-' && minimum() < 0))
        return QValidator::Intermediate;
    // At most four digits, so toInt() below cannot overflow.
    static const QRegularExpression number(QStringLiteral("^-?\\d{1,4}$"));
    if (!number.match(text).hasMatch() || (text.startsWith(u'-') && minimum() >= 0))
        return QValidator::Invalid;
    const int value = text.toInt();
    // A number out of range is not refused, since it may be a step on the way: with a range of 10
    // to 50, typing 25 passes through 2.
    return value >= minimum() && value <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
}

// Qt calls this when editing ends on text that validate() does not accept. A number goes to the
// nearest limit, so 80 in a range of 10 to 50 becomes 50; text that is not a number stays as it
// is.
void TSpinEdit::fixup(QString &input) const
{
    bool ok = false;
    const int value = input.trimmed().toInt(&ok);
    if (ok)
        input = QString::number(std::clamp(value, minimum(), maximum()));
}

TfrmTendloopAdvancedOptions::TfrmTendloopAdvancedOptions(QWidget *AOwner, const QString &ConfigFileName)
    : QDialog(AOwner), FUi(std::make_unique<Ui::TfrmTendloopAdvancedOptions>())
{
    FUi->setupUi(this);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    for (QTimeEdit *picker : {FUi->dtpDontRun1, FUi->dtpDontRun2})
        picker->setDisplayFormat(pickerFormat());

    connect(FUi->btnSave, &QPushButton::clicked, this, &TfrmTendloopAdvancedOptions::btnSaveClick);
    connect(FUi->btnCancel, &QPushButton::clicked, this, &TfrmTendloopAdvancedOptions::btnCancelClick);
    connect(FUi->btnRestore, &QPushButton::clicked, this, &TfrmTendloopAdvancedOptions::btnRestoreClick);
    connect(FUi->btnHelp, &QPushButton::clicked, this, &TfrmTendloopAdvancedOptions::btnHelpClick);
    // Only the user's clicks: setting a box from code runs its update explicitly.
    connect(FUi->cbDontRun, &QCheckBox::clicked, this, &TfrmTendloopAdvancedOptions::cbDontRunClick);
    connect(FUi->cbCPU, &QCheckBox::clicked, this, &TfrmTendloopAdvancedOptions::cbCPUClick);
    // editingFinished comes on Enter or loss of focus, so a half-typed number is not corrected
    // early.
    connect(FUi->seCPU, &QSpinBox::editingFinished, this, &TfrmTendloopAdvancedOptions::seCPUExit);

    fAppDir = QFileInfo(Application->ExeName()).absolutePath() + u'/';
    // The two-argument arg() replaces both markers in one pass, so a "%2" in the folder's own name
    // is left alone.
    fBinDir = QStringLiteral("%1%2").arg(fAppDir, QStringLiteral("bin/"));
    // An empty name selects the file in the bin folder. The name must be set before FormCreate(),
    // which loads from it.
    fTLConfigFName = ConfigFileName.isEmpty() ? fBinDir + QStringLiteral("TendloopConfig.ini") : ConfigFileName;
    FormCreate();
}

// Deleting FUi needs the complete Ui type, which this source file includes.
TfrmTendloopAdvancedOptions::~TfrmTendloopAdvancedOptions() = default;

// The order matters: layoutRows() settles the widths and positions inside each row, and
// pnlReporting must be hidden before layoutPanels(), which leaves hidden rows out of the stack.
void TfrmTendloopAdvancedOptions::FormCreate()
{
    LoadOptions(fTLConfigFName);
    layoutRows();
    FUi->pnlReporting->hide();
    layoutPanels();
}

void TfrmTendloopAdvancedOptions::FormShow()
{
    layoutPanels();
}

void TfrmTendloopAdvancedOptions::showEvent(QShowEvent *event)
{
    // Stacks the rows again at each show, before the base class handles the event.
    FormShow();
    QDialog::showEvent(event);
}

void TfrmTendloopAdvancedOptions::layoutRows()
{
    Ui::TfrmTendloopAdvancedOptions &u = *FUi;
    const QFontMetrics metrics(font());
    // Each box and label gets the width of its caption, so that placeAfter() works from the real
    // end of the text.
    for (QCheckBox *box : u.pnlOptions->findChildren<QCheckBox *>())
        box->resize(metrics.horizontalAdvance(box->text()) + kCheckBoxExtra, box->height());
    for (QLabel *label : u.pnlOptions->findChildren<QLabel *>())
        label->resize(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->height());
    // Only direct children are rows; a recursive search would stretch the controls inside them
    // too.
    for (QWidget *row : u.pnlOptions->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        row->resize(u.pnlOptions->width(), row->height());

    // Each call reads the edge of the widget placed just before it, so the calls of one row must
    // stay in order from left to right.
    placeAfter(u.lblDuration1, u.seDuration);
    placeAfter(u.seDuration, u.lblDuration2);
    placeAfter(u.lblIdleTime1, u.seIdleTime);
    placeAfter(u.seIdleTime, u.lblIdleTime2);
    placeAfter(u.cbDontRun, u.dtpDontRun1);
    placeAfter(u.dtpDontRun1, u.lblDontRunAnd);
    placeAfter(u.lblDontRunAnd, u.dtpDontRun2);
    placeAfter(u.cbCPU, u.seCPU);
    placeAfter(u.seCPU, u.lblCPUPercent, kPercentGap);
    placeAfter(u.lblCPUPercent, u.lblCPUAway);
    // If the label would run into the right margin it moves below the check box, and
    // layoutPanels() then makes the row taller to hold it.
    if (u.lblCPUAway->geometry().right() + 1 > u.pnlCPU->width() - kRightMargin)
        u.lblCPUAway->move(u.cbCPU->x() + kWrapIndent, u.cbCPU->geometry().bottom() + 1 + kWrapDrop);

    QWidget *buttons = u.pnlButtons;
    buttons->resize(u.pnlOptions->width(), buttons->height());
    // Works from the right edge inwards, each button taking its place from the one to its right.
    u.btnHelp->move(buttons->width() - kButtonGap - u.btnHelp->width(), u.btnHelp->y());
    u.btnCancel->move(u.btnHelp->x() - kButtonGap - u.btnCancel->width(), u.btnCancel->y());
    u.btnSave->move(u.btnCancel->x() - kButtonGap - u.btnSave->width(), u.btnSave->y());
}

// Stacks the visible rows of the option panel, each as tall as its contents, puts the
// buttons below and sizes the dialog to both.
void TfrmTendloopAdvancedOptions::layoutPanels()
{
    Ui::TfrmTendloopAdvancedOptions &u = *FUi;
    int top = 0;
    for (QWidget *row : u.pnlOptions->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        // isHidden() is used because isVisible() is false for every child until the dialog itself
        // is shown, and the first layout runs before that.
        if (row->isHidden())
            continue;
        int bottom = 0;
        for (QWidget *child : row->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!child->isHidden())
                bottom = std::max(bottom, child->geometry().bottom() + 1);
        }
        // A row whose lowest child ends 22 pixels down becomes 28 high; the next row starts where
        // this one stops.
        row->setGeometry(0, top, u.pnlOptions->width(), bottom + kRowBottom);
        top += row->height();
    }
    u.pnlOptions->resize(u.pnlOptions->width(), top + kPanelBottom);
    u.pnlButtons->setGeometry(0, u.pnlOptions->height(), u.pnlOptions->width(), u.pnlButtons->height());
    setFixedSize(u.pnlOptions->width(), u.pnlOptions->height() + u.pnlButtons->height());
}

void TfrmTendloopAdvancedOptions::LoadOptions(const QString &FileName)
{
    Ui::TfrmTendloopAdvancedOptions &u = *FUi;
    const TIniFile ini(FileName);
    // Seconds in the file, whole hours here and whole minutes below: the defaults 21600 and 1200
    // show as 6 and 20.
    showStored(u.seDuration, ini.ReadInteger(kSection, QStringLiteral("RunPeriod"), kDefaultRunPeriod) / 3600);
    showStored(u.seIdleTime, ini.ReadInteger(kSection, QStringLiteral("IdleTimeRequired"), kDefaultIdleTimeRequired) / 60);

    // The window has no switch of its own in the file. It is on only when both keys exist; one
    // alone counts as off and both pickers show midnight.
    const bool quietWindow = ini.ValueExists(kSection, QStringLiteral("DontRunAfter"))
        && ini.ValueExists(kSection, QStringLiteral("DontRunBefore"));
    u.cbDontRun->setChecked(quietWindow);
    const QTime midnight(0, 0);
    u.dtpDontRun1->setTime(quietWindow ? ini.ReadTime(kSection, QStringLiteral("DontRunAfter"), midnight) : midnight);
    u.dtpDontRun2->setTime(quietWindow ? ini.ReadTime(kSection, QStringLiteral("DontRunBefore"), midnight) : midnight);
    UpdateDontRunControls();

    u.cbBattery->setChecked(ini.ReadBool(kSection, QStringLiteral("DontRunOnBatteryPower"), kDefaultDontRunOnBatteryPower));
    u.cbFullScreen->setChecked(ini.ReadBool(kSection, QStringLiteral("DontRunOnFullScreen"), kDefaultDontRunOnFullScreen));

    const int threshold = ini.ReadInteger(kSection, QStringLiteral("CPUUsageThreshold"), kDefaultCPUUsageThreshold);
    // A value outside the edit's range, as kCPUThresholdOff is meant to be, clears the box. The
    // disabled edit then shows the default 25, ready for when the box is ticked.
    const bool limited = threshold >= u.seCPU->minimum() && threshold <= u.seCPU->maximum();
    u.cbCPU->setChecked(limited);
    u.seCPU->setValue(limited ? threshold : kDefaultCPUUsageThreshold);
    UpdateCPUControls();

    u.cbAnalysisProgress->setChecked(ini.ReadBool(kSection, QStringLiteral("ShowAnalyzisProgress"), kDefaultShowAnalyzisProgress));
    u.cbRepairProgress->setChecked(ini.ReadBool(kSection, QStringLiteral("ShowRepairProgress"), kDefaultShowRepairProgress));
    u.cbSendReportData->setChecked(
        ini.ReadBool(kSection, QStringLiteral("SubmitStatisticsEnabled"), kDefaultSubmitStatisticsEnabled));
}

// Writes the controls' values to the section. It returns false only after telling the user why, so
// the caller needs no message of its own.
bool TfrmTendloopAdvancedOptions::SaveOptions(const QString &FileName)
{
    Ui::TfrmTendloopAdvancedOptions &u = *FUi;
    // A build reads this file while it runs; a save then would change its package
    // half-way.
    builder::BuildLock buildLock(QFileInfo(FileName).absolutePath());
    // The lock belongs to the folder of the settings file and must be taken before anything is
    // written; buildLock stays in scope until the method returns.
    if (!buildLock.tryLock()) {
        MessageDlg(buildLock.busySaveMessage(), mtError, msgButtons({mbOK}), 0);
        return false;
    }
    TIniFile ini(FileName);
    try {
        // One replacement of the file: a failure leaves the section as it was.
        ini.BeginUpdate();
        // Starting from an empty section is what removes DontRunAfter and DontRunBefore when the
        // quiet window is switched off, since they are then not written again. Other keys in the
        // section that are not written below go too.
        ini.EraseSection(kSection);
        // The reverse of the division in LoadOptions(): 6 hours are stored as 21600.
        ini.WriteInteger(kSection, QStringLiteral("RunPeriod"), u.seDuration->value() * 3600);
        ini.WriteInteger(kSection, QStringLiteral("IdleTimeRequired"), u.seIdleTime->value() * 60);
        if (u.cbDontRun->isChecked()) {
            ini.WriteTime(kSection, QStringLiteral("DontRunAfter"), u.dtpDontRun1->time());
            ini.WriteTime(kSection, QStringLiteral("DontRunBefore"), u.dtpDontRun2->time());
        }
        ini.WriteBool(kSection, QStringLiteral("DontRunOnBatteryPower"), u.cbBattery->isChecked());
        ini.WriteBool(kSection, QStringLiteral("DontRunOnFullScreen"), u.cbFullScreen->isChecked());
        ini.WriteInteger(kSection, QStringLiteral("CPUUsageThreshold"),
                         u.cbCPU->isChecked() ? u.seCPU->value() : kCPUThresholdOff);
        ini.WriteBool(kSection, QStringLiteral("ShowAnalyzisProgress"), u.cbAnalysisProgress->isChecked());
        ini.WriteBool(kSection, QStringLiteral("ShowRepairProgress"), u.cbRepairProgress->isChecked());
        ini.WriteBool(kSection, QStringLiteral("SubmitStatisticsEnabled"), u.cbSendReportData->isChecked());
        // Inside the try block, so that an ini error raised on finishing the update is reported as
        // well.
        ini.EndUpdate();
        return true;
    } catch (const EIniFileException &) {
        showSaveError(FileName);
        return false;
    }
}

// Changes only the controls. The file keeps its values until Save, so Cancel still drops the
// restored defaults.
void TfrmTendloopAdvancedOptions::RestoreDefaults()
{
    Ui::TfrmTendloopAdvancedOptions &u = *FUi;
    u.seDuration->setValue(kDefaultRunPeriod / 3600);
    u.seIdleTime->setValue(kDefaultIdleTimeRequired / 60);
    // A fresh installation has no quiet window.
    u.cbDontRun->setChecked(false);
    u.dtpDontRun1->setTime(QTime(0, 0));
    u.dtpDontRun2->setTime(QTime(0, 0));
    u.cbBattery->setChecked(kDefaultDontRunOnBatteryPower);
    u.cbFullScreen->setChecked(kDefaultDontRunOnFullScreen);
    u.cbCPU->setChecked(true);
    u.seCPU->setValue(kDefaultCPUUsageThreshold);
    u.cbAnalysisProgress->setChecked(kDefaultShowAnalyzisProgress);
    u.cbRepairProgress->setChecked(kDefaultShowRepairProgress);
    u.cbSendReportData->setChecked(kDefaultSubmitStatisticsEnabled);
    // setChecked() does not emit clicked, so the edits are enabled or disabled here, after both
    // boxes have their new state.
    UpdateCPUControls();
    UpdateDontRunControls();
}

void TfrmTendloopAdvancedOptions::UpdateCPUControls()
{
    FUi->seCPU->setEnabled(FUi->cbCPU->isChecked());
}

void TfrmTendloopAdvancedOptions::UpdateDontRunControls()
{
    FUi->dtpDontRun1->setEnabled(FUi->cbDontRun->isChecked());
    FUi->dtpDontRun2->setEnabled(FUi->dtpDontRun1->isEnabled());
}

// Checks the length of the quiet window, which may run past midnight. From 22:00 to 06:00 is 79200
// to 21600; adding a day makes the end 108000 and the length 28800, which passes. From 08:00 to
// 03:00 is 19 hours, or 68400, and is refused. Equal times count as length 0 and pass.
bool TfrmTendloopAdvancedOptions::ValidateTimes()
{
    if (!FUi->cbDontRun->isChecked())
        return true;
    // Whole seconds: fractions of a day make some windows of exactly 18 hours
    // come out longer.
    const int start = wholeSeconds(FUi->dtpDontRun1->time());
    int end = wholeSeconds(FUi->dtpDontRun2->time());
    if (start > end)
        end += kSecondsPerDay;
    if (end - start <= kLongestQuietWindow)
        return true;
    MessageDlg(text(TextId::QuietWindowTooLong), mtError, msgButtons({mbOK}), 0);
    return false;
}

void TfrmTendloopAdvancedOptions::btnSaveClick()
{
    // The times are checked first, so a refused window touches neither the lock nor the file.
    if (ValidateTimes() && SaveOptions(fTLConfigFName))
        accept();
}

void TfrmTendloopAdvancedOptions::btnCancelClick()
{
    reject();
}

void TfrmTendloopAdvancedOptions::btnRestoreClick()
{
    // Any answer other than Yes leaves the controls as they are.
    if (MessageDlg(text(TextId::RestoreDefaultsQuestion), GetQuestionDlgType(), msgButtons({mbYes, mbNo}), 0)
        == mrYes)
        RestoreDefaults();
}

void TfrmTendloopAdvancedOptions::btnHelpClick()
{
    Application->HelpContext(5);
}

void TfrmTendloopAdvancedOptions::cbDontRunClick()
{
    UpdateDontRunControls();
}

void TfrmTendloopAdvancedOptions::cbCPUClick()
{
    UpdateCPUControls();
}

// Puts the typed number into the range and writes it back to the edit. Text that is not a number
// falls back to the edit's current value.
void TfrmTendloopAdvancedOptions::seCPUExit()
{
    QSpinBox *edit = FUi->seCPU;
    bool ok = false;
    const int typed = edit->text().trimmed().toInt(&ok);
    edit->setValue(std::clamp(ok ? typed : edit->value(), edit->minimum(), edit->maximum()));
}

namespace builder {

// Runs the dialog modally and returns its result: QDialog::Accepted after a successful save,
// QDialog::Rejected when it is cancelled or closed. The dialog is destroyed on return, so the
// settings file is what carries the choices on.
int showTendloopAdvancedOptions(QWidget *owner, const QString &configFileName)
{
    TfrmTendloopAdvancedOptions dialog(owner, configFileName);
    return dialog.exec();
}

} // namespace builder
