// How a failing test shows a QString: as its text in quotes, not as a dump of its
// UTF-16 code units. In the global namespace, QString's own, so GoogleTest finds it
// by argument-dependent lookup, also for the strings inside lists and pairs.
#pragma once

#include <QString>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
