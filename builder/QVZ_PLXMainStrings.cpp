/*
 * Turns a text id into its string and fills values into format strings. text() uses the id as a
 * direct index into kStringTable and so depends on the order checked at compile time. formatText()
 * makes one pass over the format, so a percent sign inside an inserted value is not read as a
 * placeholder.
 */
#include "QVZ_PLXMainStrings.h"

namespace builder {

static_assert([] {
    for (size_t i = 0; i < std::size(kStringTable); ++i)
        if (size_t(kStringTable[i].id) != i)
            return false;
    return true;
}(), "the string table is in TextId order");

QString text(TextId id)
{
    const std::u16string_view t = kStringTable[size_t(id)].text;
    return QString::fromUtf16(t.data(), qsizetype(t.size()));
}

QString formatText(const QString &format, const QStringList &values)
{
    QString out;
    int next = 0;
    // An index without a value gives an empty string, so a short list leaves a gap in the text.
    const auto value = [&](int index) { return index >= 0 && index < values.size() ? values[index] : QString(); };
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c != u'%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        const QChar k = format[i + 1];
        if (k == u'%') {
            out += u'%';
            ++i;
        } else if (k == u's' || k == u'S') {
            out += value(next++);
            ++i;
        } else if (k.isDigit()) {
            qsizetype j = i + 1;
            int index = 0;
            while (j < format.size() && format[j].isDigit())
                index = index * 10 + format[j++].digitValue();
            if (j + 1 < format.size() && format[j] == u':' && (format[j + 1] == u's' || format[j + 1] == u'S')) {
                out += value(index);
                // A plain "%s" after "%0:s" takes value 1.
                next = index + 1;
                i = j + 1;
            } else {
                // Only the percent sign is copied; the loop then copies the digits, so "%5d" comes
                // out unchanged.
                out += c;
            }
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace builder
