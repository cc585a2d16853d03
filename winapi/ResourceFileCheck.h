// The structure check of a Qt binary resource file (.rcc) before it is registered:
// Qt's resource system follows the offsets of a registered file without checking
// them, so a damaged file must be turned away here, not found out during a lookup.
#pragma once

#include <QByteArray>
#include <QString>

namespace winapi {

// The most a resource module may hold, in its file and in what its resources unpack
// to: ample for pictures, and small enough that a module cannot make a start slow or
// take gigabytes of memory.
inline constexpr quint64 kResourceModuleLimit = 64 * 1024 * 1024;

// What one check read and unpacked, so a test can weigh its work without timing it.
struct ResourceFileCheckWork
{
    quint64 nameBytesRead = 0;     // of the names, each read once
    quint64 blocksUnpacked = 0;    // compressed blocks, each decompressed once per packing
    quint64 packedBytesWalked = 0; // of those blocks, what the decompressors took in
    quint64 bytesUnpacked = 0;     // what they put out
    quint64 zlibContextsMade = 0;  // decompression contexts, each serving many blocks
    quint64 zstdContextsMade = 0;
};

// Why RCC cannot be registered safely, or empty when it can: the header (magic,
// version, section offsets), every node of the tree reached once from the root
// (children inside the file, no loops), every name and data block inside the file,
// no name or block starting inside another (many nodes may share one), every
// compressed block decompressing to exactly the length it states, and the file, each
// resource's stated length and all of them together within kResourceModuleLimit.
// WORK, when given, receives what the check read and unpacked.
QString resourceFileDamage(const QByteArray &rcc, ResourceFileCheckWork *work = nullptr);

} // namespace winapi
