// Damaged copies of a file for tests: bytes changed at places and to values drawn from
// a fixed seed, so every run damages a copy alike.
#pragma once

#include <QByteArray>

#include <random>

namespace testfiles {

// BYTES with COUNT bytes changed at places and to values drawn from SEED.
inline QByteArray flipped(QByteArray bytes, unsigned seed, int count)
{
    if (bytes.isEmpty())
        return bytes;
    std::mt19937 draw(seed);
    for (int i = 0; i < count; ++i) {
        const qsizetype at = qsizetype(draw() % quint32(bytes.size()));
        bytes[at] = char(bytes[at] ^ char(1 + draw() % 255));
    }
    return bytes;
}

} // namespace testfiles
