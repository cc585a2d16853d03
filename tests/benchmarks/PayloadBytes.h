// Payload for the build benchmarks: setup programs are mostly compressed data, so
// their stand-ins are pseudo-random bytes, written in chunks so that no benchmark
// holds a whole payload in memory.
#pragma once

#include <QFile>
#include <QtGlobal>

#include <vector>

namespace bench {

// Appends COUNT pseudo-random bytes to the open file F.
inline bool writePayload(QFile &f, qint64 count)
{
    std::vector<quint64> chunk(1 << 17);
    quint64 state = 0x9e3779b97f4a7c15ull;
    for (qint64 written = 0; written < count;) {
        for (quint64 &w : chunk) {
            state += 0x9e3779b97f4a7c15ull;
            quint64 z = state;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
            w = z ^ (z >> 31);
        }
        const qint64 n = qMin<qint64>(count - written, qint64(chunk.size() * sizeof(quint64)));
        if (f.write(reinterpret_cast<const char *>(chunk.data()), n) != n)
            return false;
        written += n;
    }
    return true;
}

} // namespace bench
