// The folder browser for Windows paths: it offers the drives and special folders of
// the Windows machine model, since the folder chosen is one on end users' machines.
#pragma once

#include "Dialogs.h"

#include <QStringList>

namespace classlib {

// The folders the browser offers: the roots of the model's ready drives ("C:\"), then
// every special folder the model gives a path, each once, without a trailing
// backslash except for the roots.
QStringList windowsFolderChoices();

// Shows the browser modally; the answer is the typed or chosen Windows path.
FileDialogAnswer browseWindowsFolder(const FileDialogRequest &request);

} // namespace classlib
