// The automated-repair (Tendloop) options dialog: edits the [TendloopAdvancedOptions]
// section of the TendloopConfig.ini that the package carries.
#pragma once

#include <QDialog>
#include <QSpinBox>

#include <memory>

namespace Ui {
class TfrmTendloopAdvancedOptions;
}

// A spin edit that lets a number outside its range be typed and brings it into the
// range when the edit is left, rather than refusing the keystroke.
class TSpinEdit : public QSpinBox
{
public:
    using QSpinBox::QSpinBox;

protected:
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
};

class TfrmTendloopAdvancedOptions : public QDialog
{
    Q_OBJECT

public:
    // CONFIG_FILE_NAME: the TendloopConfig.ini to edit; empty: the one in the bin
    // folder beside the application's file.
    explicit TfrmTendloopAdvancedOptions(QWidget *AOwner, const QString &ConfigFileName = QString());
    ~TfrmTendloopAdvancedOptions() override;

    Ui::TfrmTendloopAdvancedOptions &ui() { return *FUi; }
    const QString &TLConfigFName() const { return fTLConfigFName; }

    // Handlers.
    void FormCreate();
    void FormShow();
    void btnSaveClick();
    void btnCancelClick();
    void btnRestoreClick();
    void btnHelpClick();
    void cbDontRunClick();
    void cbCPUClick();
    void seCPUExit();

    void LoadOptions(const QString &FileName);
    // False when the file could not be written; the user has been told then.
    bool SaveOptions(const QString &FileName);
    void RestoreDefaults();
    void UpdateCPUControls();
    void UpdateDontRunControls();
    bool ValidateTimes();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void layoutRows();
    void layoutPanels();

    std::unique_ptr<Ui::TfrmTendloopAdvancedOptions> FUi;
    QString fAppDir;
    QString fBinDir;
    QString fTLConfigFName;
};

namespace builder {

// Opens the dialog modally over OWNER for CONFIG_FILE_NAME (see the constructor) and
// frees it when it closes; answers the dialog's result.
int showTendloopAdvancedOptions(QWidget *owner, const QString &configFileName = QString());

} // namespace builder
