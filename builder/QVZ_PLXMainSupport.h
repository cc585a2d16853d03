// What the main window shows for an error that leaves one of its handlers.
#pragma once

#include <QString>

namespace builder {

// The class library's default error box: the message (ending in a full stop), the
// application's title, an error icon and an OK button.
void showException(const QString &message);

} // namespace builder
