// Cutting texts at a marker.
#pragma once

#include <QString>

// TEXT from its start up to and including the first MARKER (case-sensitive);
// empty when MARKER does not occur.
QString GetTextUpToAndIncluding(const QString &text, const QString &marker);

// TEXT before the first MARKER, ignoring the case of A to Z only; empty when MARKER
// does not occur or stands at the very start.
QString GetTextBefore(const QString &text, const QString &marker);
