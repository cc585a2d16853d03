/*
 * Shows message boxes and file dialogs through one replaceable service. MessageDlg and ShowMessage
 * pack their arguments into a request and hand it to the installed service, or to the Qt one when
 * none is installed. The Qt service maps the class library's types, buttons and filters to Qt's,
 * runs the dialog modally and maps the outcome back.
 */
#include "Dialogs.h"

#include "WindowsFolderBrowser.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <utility>

namespace classlib {

namespace {

// Not owned: an installed service must live until another one, or null, is installed in its place.
DialogService *gInstalled = nullptr;

QString captionOf(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return QStringLiteral("Warning");
    case mtError: return QStringLiteral("Error");
    case mtInformation: return QStringLiteral("Information");
    case mtConfirmation: return QStringLiteral("Confirm");
    case mtCustom: break;
    }
    // Reached for mtCustom, so such a message carries the application's name as its caption.
    return QApplication::applicationDisplayName();
}

QMessageBox::Icon iconOf(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    case mtCustom: break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonMapping
{
    TMsgDlgBtn button;
    QMessageBox::StandardButton qt;
    TModalResult result;
};

// Read in both directions: to add the requested buttons and to turn the pressed one into a result.
// The order decides when two rows share a Qt button.
constexpr ButtonMapping kButtons[] = {
    {mbYes, QMessageBox::Yes, mrYes},          {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},             {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort},    {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore}, {mbAll, QMessageBox::YesToAll, mrAll},
    {mbNoToAll, QMessageBox::NoToAll, mrNoToAll}, {mbYesToAll, QMessageBox::YesToAll, mrYesToAll},
    {mbHelp, QMessageBox::Help, mrHelp},       {mbClose, QMessageBox::Close, mrClose},
};

// The program's messages break their lines with a carriage return, as the system's
// message boxes do; a Qt label breaks only at a line feed.
QString displayText(QString text)
{
    // The pair has to go first; otherwise its carriage return would become a second line feed and
    // leave a blank line between the two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

DialogService &dialogService()
{
    // Created on the first call that reaches it and kept until the program ends; installing null
    // makes it the active service again.
    static QtDialogService qtService;
    return gInstalled ? *gInstalled : qtService;
}

void setDialogService(DialogService *service) { gInstalled = service; }

int QtDialogService::showMessage(const MessageRequest &request)
{
    QMessageBox box(iconOf(request.type),
                    request.caption.isEmpty() ? captionOf(request.type) : request.caption,
                    displayText(request.text), QMessageBox::NoButton, request.owner);
    for (const ButtonMapping &m : kButtons)
        if (hasButton(request.buttons, m.button))
            box.addButton(m.qt);
    // A box without buttons gets OK, so there is one to press.
    if (box.buttons().isEmpty())
        box.addButton(QMessageBox::Ok);
    box.exec();
    const auto pressed = box.standardButton(box.clickedButton());
    // mbAll and mbYesToAll share YesToAll, so the pressed button alone is not enough; the request
    // tells whether mrAll or mrYesToAll is meant.
    for (const ButtonMapping &m : kButtons)
        if (m.qt == pressed && hasButton(request.buttons, m.button))
            return m.result;
    // Reached when no requested button matches: the OK added above gives mrOk, and a box closed
    // without a button gives mrCancel.
    return pressed == QMessageBox::Ok ? mrOk : mrCancel;
}

FileDialogAnswer QtDialogService::showFileDialog(const FileDialogRequest &request)
{
    if (request.kind == FileDialogRequest::Kind::WindowsFolder)
        return browseWindowsFolder(request);
    QFileDialog dialog(request.owner, request.title, request.initialDir,
                       qtFilterFromVclFilter(request.filter));
    using Kind = FileDialogRequest::Kind;
    switch (request.kind) {
    case Kind::Open:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case Kind::Save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Qt asks before overwriting by default, so the option is needed only to turn that off.
        if (!request.overwritePrompt)
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
        break;
    case Kind::WindowsFolder:
    case Kind::Folder:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    QString ext = request.defaultExt;
    if (ext.startsWith(u'.'))
        ext.remove(0, 1);
    if (!ext.isEmpty())
        dialog.setDefaultSuffix(ext);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);

    FileDialogAnswer answer;
    // A cancelled dialog hands back the name it was given, with accepted left unset by this
    // function.
    answer.fileName = request.fileName;
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        answer.accepted = true;
        answer.fileName = dialog.selectedFiles().constFirst();
    }
    return answer;
}

QString qtFilterFromVclFilter(const QString &vclFilter)
{
    const QStringList parts = vclFilter.split(u'|');
    QStringList filters;
    // Parts come in pairs of description and patterns, and a last part without a partner is
    // dropped. Text|*.txt;*.log|All|*.* becomes Text (*.txt *.log);;All (*.*). A description that
    // already ends in parentheses is kept whole, and its separate patterns are ignored.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString &description = parts[i];
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        // Qt reads the patterns from the last parentheses of the entry.
        filters << (description.endsWith(u')') && description.contains(u'(')
                        ? description
                        : QStringLiteral("%1 (%2)").arg(description, patterns));
    }
    return filters.join(QStringLiteral(";;"));
}

} // namespace classlib

int MessageDlg(const QString &msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext)
{
    classlib::MessageRequest request;
    request.text = msg;
    request.type = type;
    request.buttons = buttons;
    request.helpContext = helpContext;
    // The active window becomes the owner; it is null when none of the application's windows is
    // active, and the box then has no parent.
    request.owner = QApplication::activeWindow();
    return classlib::dialogService().showMessage(request);
}

void ShowMessage(const QString &msg)
{
    classlib::MessageRequest request;
    request.text = msg;
    // With the Qt service this type means no icon and the application's name as caption. The
    // result is dropped, as there is no choice to report.
    request.type = mtCustom;
    request.owner = QApplication::activeWindow();
    classlib::dialogService().showMessage(request);
}
