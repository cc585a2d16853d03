#include "ChmStructure.h"

#include "ChmFile.h"

#include <QFile>
#include <QHash>
#include <QtEndian>

#include <vector>

namespace htmlhelp {

namespace {

// Limits of sound files; far above what any help file holds.
constexpr quint32 kMinDirectoryBlock = 512;
constexpr quint32 kMaxDirectoryBlock = 0x10000;
constexpr quint64 kMaxTableBytes = 16 * 1024 * 1024;
constexpr quint64 kMaxNameLength = 512;          // chmlib's own path limit
constexpr quint64 kLzxFrame = 0x8000;           // every LZX block expands to one frame
constexpr quint64 kMaxCompressedBlock = kLzxFrame + 6144;  // chmlib's read buffer per block
constexpr quint64 kLzxLargestWindow = 1u << 21;
// chmlib decompresses up to this many blocks again to reach one inside a reset span.
constexpr quint64 kMaxBlocksPerReset = 0xffff;

const char kContentPath[] = "::DataSpace/Storage/MSCompressed/Content";
const char kControlDataPath[] = "::DataSpace/Storage/MSCompressed/ControlData";
const char kResetTablePath[] =
    "::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/"
    "InstanceData/ResetTable";

[[noreturn]] void fail(const QString &why)
{
    throw ChmError(why.toStdString());
}

quint32 u32(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}
qint32 i32(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<qint32>(bytes.constData() + at);
}
quint64 u64(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint64>(bytes.constData() + at);
}

struct Entry
{
    quint64 space = 0;
    quint64 start = 0;
    quint64 length = 0;
};

class Reader
{
public:
    explicit Reader(const QString &path) : fFile(path)
    {
        if (!fFile.open(QIODevice::ReadOnly))
            fail(QStringLiteral("cannot be opened: %1").arg(fFile.errorString()));
        fSize = quint64(fFile.size());
    }
    quint64 size() const { return fSize; }

    QByteArray readAt(quint64 offset, quint64 length, const char *what)
    {
        if (offset > fSize || length > fSize - offset)
            fail(QStringLiteral("the file ends inside its %1").arg(QLatin1String(what)));
        if (!fFile.seek(qint64(offset)))
            fail(QStringLiteral("cannot read its %1").arg(QLatin1String(what)));
        QByteArray bytes = fFile.read(qint64(length));
        if (quint64(bytes.size()) != length)
            fail(QStringLiteral("cannot read its %1").arg(QLatin1String(what)));
        return bytes;
    }

private:
    QFile fFile;
    quint64 fSize = 0;
};

// A directory chunk's entries are packed with variable-length numbers: seven bits a
// byte, high bit set on every byte but the last.
class ChunkCursor
{
public:
    ChunkCursor(const QByteArray &chunk, int from, int end) : fChunk(chunk), fAt(from), fEnd(end) {}
    bool atEnd() const { return fAt >= fEnd; }

    quint64 number()
    {
        quint64 value = 0;
        for (int count = 0; count < 9; ++count) {
            const quint8 byte = take();
            value = (value << 7) | (byte & 0x7f);
            if (byte < 0x80)
                return value;
        }
        fail(QStringLiteral("a directory number is too long"));
    }

    QByteArray name()
    {
        const quint64 length = number();
        if (length == 0 || length > kMaxNameLength || length > quint64(fEnd - fAt))
            fail(QStringLiteral("a directory name overruns its chunk"));
        const QByteArray text = fChunk.mid(fAt, int(length));
        // chmlib compares names only up to a NUL: "ControlData\0x" would be the
        // ControlData it reads, while the entry checked here is another.
        if (text.contains('\0'))
            fail(QStringLiteral("a directory name holds a NUL"));
        fAt += int(length);
        return text;
    }

private:
    quint8 take()
    {
        if (fAt >= fEnd)
            fail(QStringLiteral("a directory entry overruns its chunk"));
        return quint8(fChunk[fAt++]);
    }

    const QByteArray &fChunk;
    int fAt;
    int fEnd;
};

struct Directory
{
    QHash<QByteArray, Entry> entries;        // names as chmlib compares them: folded
    std::vector<std::vector<quint64>> children;  // child chunks of each index chunk
    std::vector<bool> isIndex;
    qint64 root = -1;
};

// Where the end of a chunk's entries lies, given the free space its header reports.
int entriesEnd(const QByteArray &chunk, int headerLength)
{
    const quint32 freeSpace = u32(chunk, 4);
    if (freeSpace > quint32(chunk.size() - headerLength))
        fail(QStringLiteral("a directory chunk reports more free space than it has"));
    return chunk.size() - int(freeSpace);
}

void readListingChunk(const QByteArray &chunk, Directory &dir)
{
    ChunkCursor cursor(chunk, 20, entriesEnd(chunk, 20));
    while (!cursor.atEnd()) {
        const QByteArray name = cursor.name();
        Entry entry;
        entry.space = cursor.number();
        entry.start = cursor.number();
        entry.length = cursor.number();
        // chmlib knows two sections, and reads every number but 0 as the compressed one,
        // even while it has not set up decompression.
        if (entry.space > 1)
            fail(QStringLiteral("its directory names an unknown section"));
        // chmlib compares names ignoring case; two entries of one name would let it
        // read another object than the one checked here.
        if (!dir.entries.contains(name.toLower()))
            dir.entries.insert(name.toLower(), entry);
        else
            fail(QStringLiteral("its directory names an object twice"));
    }
}

void readIndexChunk(const QByteArray &chunk, quint64 chunkCount, std::vector<quint64> &children)
{
    ChunkCursor cursor(chunk, 8, entriesEnd(chunk, 8));
    while (!cursor.atEnd()) {
        cursor.name();
        const quint64 page = cursor.number();
        if (page >= chunkCount)
            fail(QStringLiteral("a directory index points past the directory"));
        children.push_back(page);
    }
}

// Index chunks lead down to listing chunks; one that leads back to itself, directly
// or through others, would send a lookup round for ever.
void checkIndexTree(const Directory &dir)
{
    if (dir.root < 0 || !dir.isIndex[size_t(dir.root)])
        return;
    enum class Mark { None, Open, Done };
    std::vector<Mark> marks(dir.isIndex.size(), Mark::None);
    std::vector<std::pair<quint64, size_t>> stack{{quint64(dir.root), 0}};
    marks[size_t(dir.root)] = Mark::Open;
    while (!stack.empty()) {
        auto &[chunk, next] = stack.back();
        if (next == dir.children[chunk].size()) {
            marks[chunk] = Mark::Done;
            stack.pop_back();
            continue;
        }
        const quint64 child = dir.children[chunk][next++];
        if (!dir.isIndex[child] || marks[child] == Mark::Done)
            continue;
        if (marks[child] == Mark::Open)
            fail(QStringLiteral("the directory index runs in a circle"));
        marks[child] = Mark::Open;
        stack.emplace_back(child, 0);
    }
}

Directory readDirectory(Reader &file, quint64 offset, quint64 length)
{
    const QByteArray header = file.readAt(offset, 0x54, "directory header");
    if (!header.startsWith("ITSP"))
        fail(QStringLiteral("its directory header is missing"));
    const quint32 headerLength = u32(header, 8);
    const quint32 blockLength = u32(header, 0x10);
    if (headerLength < 0x54 || headerLength > length)
        fail(QStringLiteral("its directory header has a wrong size"));
    if (blockLength < kMinDirectoryBlock || blockLength > kMaxDirectoryBlock)
        fail(QStringLiteral("its directory chunks have a wrong size"));
    const quint64 chunkCount = (length - headerLength) / blockLength;
    if (chunkCount == 0)
        fail(QStringLiteral("its directory is empty"));

    Directory dir;
    dir.root = i32(header, 0x1c);
    const qint64 head = i32(header, 0x20);
    if (head < 0 || quint64(head) >= chunkCount || dir.root < -1 || dir.root >= qint64(chunkCount))
        fail(QStringLiteral("its directory starts outside itself"));
    if (dir.root == -1)
        dir.root = head;

    dir.children.resize(chunkCount);
    dir.isIndex.resize(chunkCount);
    for (quint64 i = 0; i < chunkCount; ++i) {
        const QByteArray chunk = file.readAt(offset + headerLength + i * blockLength, blockLength,
                                             "directory");
        if (chunk.startsWith("PMGL")) {
            readListingChunk(chunk, dir);
        } else if (chunk.startsWith("PMGI")) {
            dir.isIndex[i] = true;
            readIndexChunk(chunk, chunkCount, dir.children[i]);
        }
    }
    checkIndexTree(dir);
    return dir;
}

// An object of the uncompressed section, read whole within the file and the limit.
QByteArray sectionObject(Reader &file, quint64 dataOffset, const Entry &entry, const char *what)
{
    if (entry.length > kMaxTableBytes || entry.start > file.size())
        fail(QStringLiteral("its %1 is out of bounds").arg(QLatin1String(what)));
    return file.readAt(dataOffset + entry.start, entry.length, what);
}

// chmlib holds these settings in 32 bits and divides every block number by the
// blocks between two resets, so each must be non-zero and in range as chmlib will
// hold it: a value that would wrap in 32 bits is refused, not checked unwrapped.
void checkControlData(const QByteArray &data)
{
    if (data.size() < 0x18 || data.mid(4, 4) != "LZXC")
        fail(QStringLiteral("its compression settings are damaged"));
    const quint32 version = u32(data, 8);
    quint64 resetInterval = u32(data, 0xc);
    quint64 windowSize = u32(data, 0x10);
    const quint64 windowsPerReset = u32(data, 0x14);
    if (version == 2) {
        resetInterval *= kLzxFrame;
        windowSize *= kLzxFrame;
    } else if (version != 1) {
        fail(QStringLiteral("its compression settings have an unknown version"));
    }
    const bool windowSound = windowSize >= kLzxFrame && windowSize <= kLzxLargestWindow
        && (windowSize & (windowSize - 1)) == 0;
    if (!windowSound || resetInterval == 0 || resetInterval > 0xffffffffu
        || resetInterval % (windowSize / 2) != 0 || windowsPerReset == 0
        || resetInterval / (windowSize / 2) * windowsPerReset > kMaxBlocksPerReset)
        fail(QStringLiteral("its compression settings are out of range"));
}

void checkResetTable(const QByteArray &table, quint64 contentLength)
{
    if (table.size() < 0x28 || u32(table, 0) != 2 || u64(table, 0x20) != kLzxFrame)
        fail(QStringLiteral("its compression table is damaged"));
    const quint64 blockCount = u32(table, 4);
    const quint64 tableOffset = u32(table, 0xc);
    const quint64 uncompressed = u64(table, 0x10);
    const quint64 compressed = u64(table, 0x18);
    if (tableOffset > quint64(table.size()) || blockCount == 0
        || blockCount > (quint64(table.size()) - tableOffset) / 8)
        fail(QStringLiteral("its compression table overruns itself"));
    if (compressed > contentLength || uncompressed > blockCount * kLzxFrame)
        fail(QStringLiteral("its compression table gives wrong sizes"));
    quint64 previous = 0;
    for (quint64 i = 0; i < blockCount; ++i) {
        const quint64 start = u64(table, int(tableOffset + i * 8));
        if (start < previous || start > compressed || start - previous > kMaxCompressedBlock
            || (i == 0 && start != 0))
            fail(QStringLiteral("its compression table gives wrong block bounds"));
        previous = start;
    }
    if (compressed - previous > kMaxCompressedBlock)
        fail(QStringLiteral("its compression table gives wrong block bounds"));
}

void checkCompression(Reader &file, quint64 dataOffset, const Directory &dir)
{
    const auto content = dir.entries.find(QByteArray(kContentPath).toLower());
    const auto control = dir.entries.find(QByteArray(kControlDataPath).toLower());
    const auto reset = dir.entries.find(QByteArray(kResetTablePath).toLower());
    const auto end = dir.entries.end();
    // Without all three in the plain section chmlib reads no compressed object at all.
    if (content == end || control == end || reset == end || content->space != 0
        || control->space != 0 || reset->space != 0)
        return;
    if (content->start > file.size() - dataOffset)
        fail(QStringLiteral("its compressed section lies outside the file"));
    const quint64 contentLength = qMin(content->length, file.size() - dataOffset - content->start);
    checkControlData(sectionObject(file, dataOffset, *control, "compression settings"));
    checkResetTable(sectionObject(file, dataOffset, *reset, "compression table"), contentLength);
}

} // namespace

void checkChmStructure(const QString &path)
{
    Reader file(path);
    if (file.size() < 4 || !file.readAt(0, 4, "header").startsWith("ITSF"))
        fail(QStringLiteral("it is not a compiled help file"));
    const QByteArray header = file.readAt(0, 0x58, "header");
    const quint32 version = u32(header, 4);
    const quint32 headerLength = u32(header, 8);
    if ((version != 2 && version != 3) || headerLength < (version == 3 ? 0x60u : 0x58u))
        fail(QStringLiteral("its header has an unknown version"));
    const quint64 dirOffset = u64(header, 0x48);
    const quint64 dirLength = u64(header, 0x50);
    if (dirOffset > file.size() || dirLength > file.size() - dirOffset)
        fail(QStringLiteral("the file ends inside its directory"));
    const quint64 dataOffset = version == 3 ? u64(file.readAt(0, 0x60, "header"), 0x58)
                                            : dirOffset + dirLength;
    if (dataOffset > file.size())
        fail(QStringLiteral("the file ends before its content"));
    const Directory dir = readDirectory(file, dirOffset, dirLength);
    checkCompression(file, dataOffset, dir);
}

} // namespace htmlhelp
