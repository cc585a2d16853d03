/*
 * Cuts a text at the first occurrence of a marker, either keeping the marker with an exact match
 * or dropping it with a match that folds ASCII letters only.
 */
#include "vexaFormattingTools.h"

namespace {

// Lower-case letters lie 32 above their capitals: 'a' is 97 and 'A' is 65. Accented letters stay
// as they are.
QChar asciiUpper(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ? QChar(c.unicode() - 32) : c;
}

// Position of the first MARKER in TEXT when only A to Z fold their case, or -1.
qsizetype indexIgnoringAsciiCase(const QString &text, const QString &marker)
{
    // An empty marker counts as not found, so GetTextBefore answers empty for it.
    if (marker.isEmpty() || marker.size() > text.size())
        return -1;
    for (qsizetype start = 0; start + marker.size() <= text.size(); ++start) {
        qsizetype i = 0;
        while (i < marker.size() && asciiUpper(text[start + i]) == asciiUpper(marker[i]))
            ++i;
        if (i == marker.size())
            return start;
    }
    return -1;
}

} // namespace

QString GetTextUpToAndIncluding(const QString &text, const QString &marker)
{
    if (marker.isEmpty())
        return {};
    const qsizetype at = text.indexOf(marker, 0, Qt::CaseSensitive);
    return at < 0 ? QString() : text.left(at + marker.size());
}

QString GetTextBefore(const QString &text, const QString &marker)
{
    const qsizetype at = indexIgnoringAsciiCase(text, marker);
    return at <= 0 ? QString() : text.left(at);
}
