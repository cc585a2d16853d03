// The Windows ANSI code page 1252, in which theme texts and form data are written.
#pragma once

#include <QByteArray>
#include <QString>

namespace classlib {

// Decodes 8-bit text of code page 1252 (the five unassigned bytes map to the same
// code points, as Windows maps them).
QString fromAnsi(const QByteArray &bytes);
// Encodes TEXT in code page 1252; characters the code page lacks become '?'.
QByteArray toAnsi(const QString &text);
// True when CH has a byte of its own in code page 1252.
bool isAnsiChar(QChar ch);

} // namespace classlib
