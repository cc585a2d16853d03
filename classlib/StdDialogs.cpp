/*
 * Each Execute copies the component's fields into a request, hands it to the dialog service and
 * writes the answer back only when it was accepted. The dialog's owner is the window around the
 * nearest widget among the component's ancestors, or none.
 */
#include "StdDialogs.h"

#include <QWidget>

namespace {

QWidget *ownerWidget(const QObject *object)
{
    for (const QObject *o = object ? object->parent() : nullptr; o; o = o->parent())
        if (o->isWidgetType())
            return const_cast<QWidget *>(static_cast<const QWidget *>(o))->window();
    return nullptr;
}

} // namespace

bool TOpenDialog::Execute()
{
    classlib::FileDialogRequest request;
    request.kind = kind();
    request.title = Title;
    request.initialDir = InitialDir;
    request.fileName = FileName;
    request.filter = Filter;
    request.defaultExt = DefaultExt;
    request.overwritePrompt = (Options & ofOverwritePrompt) != 0;
    request.owner = ownerWidget(this);
    const classlib::FileDialogAnswer answer = classlib::dialogService().showFileDialog(request);
    if (answer.accepted)
        FileName = answer.fileName;
    return answer.accepted;
}

bool TJvBrowseForFolderDialog::Execute()
{
    classlib::FileDialogRequest request;
    request.kind = classlib::FileDialogRequest::Kind::WindowsFolder;
    request.title = Title;
    // The folder travels in the file name field both ways: the preselected one here, the chosen
    // one in the answer.
    request.fileName = Directory;
    request.owner = ownerWidget(this);
    const classlib::FileDialogAnswer answer = classlib::dialogService().showFileDialog(request);
    if (answer.accepted)
        Directory = answer.fileName;
    return answer.accepted;
}
