// How a failing test shows a QString and a QSize: a string as its text in quotes, not
// as a dump of its UTF-16 code units; a size as its width and height, not as bytes.
// In the global namespace, the types' own, so GoogleTest finds them by
// argument-dependent lookup, also for the values inside lists and pairs.
#pragma once

#include <QSize>
#include <QString>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QSize &size, std::ostream *os)
{
    *os << size.width() << " x " << size.height();
}
