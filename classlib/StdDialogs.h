// The class library's dialog components: open and save dialogs and the folder
// browser, kept on a form with their settings and shown through the dialog service.
#pragma once

#include "Dialogs.h"

#include <QObject>
#include <QString>

// The options the program's dialogs use.
enum TOpenOption { ofOverwritePrompt = 0x1, ofHideReadOnly = 0x2, ofEnableSizing = 0x4 };
using TOpenOptions = unsigned;

class TOpenDialog : public QObject
{
    Q_OBJECT

public:
    explicit TOpenDialog(QObject *owner = nullptr) : QObject(owner) {}

    QString DefaultExt;
    QString Filter;
    QString InitialDir;
    QString FileName;
    QString Title;
    TOpenOptions Options = ofHideReadOnly | ofEnableSizing;

    // Shows the dialog; true when the user confirmed a file, which FileName then holds.
    // A cancelled dialog leaves FileName as it was.
    bool Execute();

protected:
    virtual classlib::FileDialogRequest::Kind kind() const { return classlib::FileDialogRequest::Kind::Open; }
};

class TSaveDialog : public TOpenDialog
{
    Q_OBJECT

public:
    using TOpenDialog::TOpenDialog;

protected:
    classlib::FileDialogRequest::Kind kind() const override { return classlib::FileDialogRequest::Kind::Save; }
};

// The folder browser for a folder on end users' Windows machines: it offers the
// Windows machine model's drives and special folders and answers a Windows path.
class TJvBrowseForFolderDialog : public QObject
{
    Q_OBJECT

public:
    explicit TJvBrowseForFolderDialog(QObject *owner = nullptr) : QObject(owner) {}

    QString Title;
    // The preselected folder before, the chosen one after a confirmed Execute.
    QString Directory;

    bool Execute();
};
