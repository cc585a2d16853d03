/*
 * Converts text to and from code page 1252 one character at a time, with one table for bytes 0x80
 * to 0x9F that decoding indexes and encoding searches, so the two directions cannot drift apart.
 */
#include "AnsiCodePage.h"

namespace classlib {

namespace {

// Bytes 0x80 to 0x9F; the rest of the code page equals Latin-1.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

int byteOf(QChar ch)
{
    const char16_t u = ch.unicode();
    // The table is searched first because its unassigned bytes stand for themselves: U+0081 gives
    // 0x81, while U+0085 is in neither the table nor the ranges below and gives -1.
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == u)
            return 0x80 + i;
    }
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    return -1;
}

} // namespace

QString fromAnsi(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        text.append(b >= 0x80 && b < 0xA0 ? QChar(kHighControls[b - 0x80]) : QChar(b));
    }
    return text;
}

QByteArray toAnsi(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar ch : text) {
        const int b = byteOf(ch);
        bytes.append(b < 0 ? '?' : char(b));
    }
    return bytes;
}

bool isAnsiChar(QChar ch)
{
    return byteOf(ch) >= 0;
}

} // namespace classlib
