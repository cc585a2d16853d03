// Message boxes and file dialogs. Every modal dialog of the program passes through
// one replaceable service, so tests can answer dialogs and read what they said.
#pragma once

#include <QString>

#include <initializer_list>

class QWidget;

// The class library's message-box vocabulary.
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose };

// A set of TMsgDlgBtn, one bit per member.
using TMsgDlgButtons = unsigned;
constexpr TMsgDlgButtons msgButtons(std::initializer_list<TMsgDlgBtn> buttons)
{
    TMsgDlgButtons set = 0;
    for (TMsgDlgBtn b : buttons)
        set |= 1u << b;
    return set;
}
constexpr bool hasButton(TMsgDlgButtons set, TMsgDlgBtn b) { return set & (1u << b); }

enum TModalResult : int {
    mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
    mrYes = 6, mrNo = 7, mrClose = 8, mrHelp = 9, mrAll = 12, mrNoToAll = 13, mrYesToAll = 14
};

namespace classlib {

struct MessageRequest
{
    QString text;
    QString caption;      // empty: the kind's own caption ("Warning", "Error", ...)
    TMsgDlgType type = mtInformation;
    TMsgDlgButtons buttons = msgButtons({mbOK});
    int helpContext = 0;
    QWidget *owner = nullptr;
};

struct FileDialogRequest
{
    // WindowsFolder browses the Windows machine model (winapi/WindowsMachine.h), not
    // this machine: the answer is a Windows path on end users' machines.
    enum class Kind { Open, Save, Folder, WindowsFolder };
    Kind kind = Kind::Open;
    QString title;
    QString initialDir;
    QString fileName;     // proposed name (save) or preselection
    QString filter;       // the class library's form: "Text (*.txt)|*.txt|Any file (*.*)|*.*"
    QString defaultExt;   // with or without the leading dot
    bool overwritePrompt = false;
    QWidget *owner = nullptr;
};

struct FileDialogAnswer
{
    bool accepted = false;
    QString fileName;     // the chosen file or folder; the proposal when cancelled
};

class DialogService
{
public:
    virtual ~DialogService() = default;
    // Shows a modal message box and answers the TModalResult of the pressed button.
    virtual int showMessage(const MessageRequest &request) = 0;
    virtual FileDialogAnswer showFileDialog(const FileDialogRequest &request) = 0;
};

// The service in use: the Qt one unless a test installed another.
DialogService &dialogService();
// Installs SERVICE for every later dialog (not owned); nullptr restores the Qt one.
void setDialogService(DialogService *service);

// The real dialogs, over QMessageBox and QFileDialog.
class QtDialogService : public DialogService
{
public:
    int showMessage(const MessageRequest &request) override;
    FileDialogAnswer showFileDialog(const FileDialogRequest &request) override;
};

// Turns the class library's filter text into Qt's ("Desc (*.a);;Other (*.*)").
QString qtFilterFromVclFilter(const QString &vclFilter);

} // namespace classlib

// The class library's message dialog: answers the TModalResult of the pressed button.
int MessageDlg(const QString &msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext);
// A plain message box with an OK button and the application's title.
void ShowMessage(const QString &msg);
