#include "ResourceFileCheck.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace winapi {

namespace {

// The layout of a binary resource file, all numbers big-endian:
//   header   "qres", version (1 to 3), offsets of the tree, the data and the names,
//            and from version 3 on a word of flags naming the compressions used;
//   tree     fixed-size nodes addressed by index, node 0 the root folder: name offset,
//            flags, then for a folder its child count and first child's index, for a
//            file its country, language and data offset; from version 2 on a time stamp;
//   names    a length in UTF-16 units, a hash, the UTF-16 characters;
//   data     a length in bytes, the bytes; zlib-compressed blocks open with the
//            uncompressed length, zstd-compressed blocks are one zstd frame.
constexpr char kMagic[4] = {'q', 'r', 'e', 's'};
constexpr quint64 kHeaderSize = 20;
constexpr quint64 kHeaderSizeV3 = 24;
constexpr quint64 kNodeSizeV1 = 14;
constexpr quint64 kNodeSizeV2 = 22;
constexpr quint16 kCompressedZlib = 0x01;
constexpr quint16 kFolder = 0x02;
constexpr quint16 kCompressedZstd = 0x04;
constexpr quint32 kKnownFileFlags = kCompressedZlib | kCompressedZstd;
constexpr quint64 kNameHeaderSize = 6;
constexpr quint64 kDataHeaderSize = 4;
constexpr quint64 kZlibLengthSize = 4;
constexpr size_t kScratchSize = 64 * 1024;

// Big-endian reads that answer nothing instead of reading past the end.
class Bytes
{
public:
    explicit Bytes(const QByteArray &bytes)
        : FData(reinterpret_cast<const uchar *>(bytes.constData())), FSize(quint64(bytes.size()))
    {
    }

    quint64 size() const { return FSize; }
    bool holds(quint64 at, quint64 length) const { return at <= FSize && length <= FSize - at; }
    const uchar *at(quint64 offset) const { return FData + offset; }

    std::optional<quint16> u16(quint64 at) const
    {
        if (!holds(at, 2))
            return std::nullopt;
        return quint16((FData[at] << 8) | FData[at + 1]);
    }
    std::optional<quint32> u32(quint64 at) const
    {
        if (!holds(at, 4))
            return std::nullopt;
        return (quint32(FData[at]) << 24) | (quint32(FData[at + 1]) << 16) | (quint32(FData[at + 2]) << 8)
            | quint32(FData[at + 3]);
    }

private:
    const uchar *FData;
    quint64 FSize;
};

struct Layout
{
    quint64 tree = 0;
    quint64 data = 0;
    quint64 names = 0;
    quint64 nodeSize = 0;
    quint64 nodeCount = 0;
};

struct Node
{
    quint32 name = 0;
    quint16 flags = 0;
    quint32 childCount = 0; // a folder's
    quint32 firstChild = 0; // a folder's
    quint32 data = 0;       // a file's

    bool isFolder() const { return flags & kFolder; }
};

QString readLayout(const Bytes &b, Layout *layout)
{
    if (!b.holds(0, kHeaderSize) || std::memcmp(b.at(0), kMagic, sizeof kMagic) != 0)
        return QStringLiteral("no resource file header");
    const quint32 version = *b.u32(4);
    if (version < 1 || version > 3)
        return QStringLiteral("unknown resource file version %1").arg(version);
    if (version >= 3 && !b.holds(0, kHeaderSizeV3))
        return QStringLiteral("header cut short");
    // Qt refuses a file whose flags it does not know; such a file is no module either.
    if (version >= 3 && (*b.u32(kHeaderSize) & ~kKnownFileFlags) != 0)
        return QStringLiteral("unknown resource file flags %1").arg(*b.u32(kHeaderSize));
    layout->tree = *b.u32(8);
    layout->data = *b.u32(12);
    layout->names = *b.u32(16);
    if (layout->tree > b.size() || layout->data > b.size() || layout->names > b.size())
        return QStringLiteral("a section starts past the end of the file");
    layout->nodeSize = version == 1 ? kNodeSizeV1 : kNodeSizeV2;
    layout->nodeCount = (b.size() - layout->tree) / layout->nodeSize;
    if (layout->nodeCount == 0)
        return QStringLiteral("no root folder");
    return {};
}

Node readNode(const Bytes &b, const Layout &layout, quint64 index)
{
    // Every node below nodeCount lies wholly inside the file.
    const quint64 at = layout.tree + index * layout.nodeSize;
    Node n;
    n.name = *b.u32(at);
    n.flags = *b.u16(at + 4);
    if (n.isFolder()) {
        n.childCount = *b.u32(at + 6);
        n.firstChild = *b.u32(at + 10);
    } else {
        n.data = *b.u32(at + 10);
    }
    return n;
}

// Places in the file that nodes name: names, or data blocks with the way each is
// packed. Many nodes may name one place (the resource compiler writes each name
// once, and a module may share a block), so each is kept once.
class Places
{
public:
    void add(quint64 at, quint16 packing = 0) { FKeys.push_back(at << 16 | packing); }

    // Sorts the places by offset and drops repeats; whether they lie apart, none
    // starting inside another, where LENGTH answers how many bytes the place at an
    // offset takes.
    template<typename Length>
    bool settleApart(Length length)
    {
        std::sort(FKeys.begin(), FKeys.end());
        FKeys.erase(std::unique(FKeys.begin(), FKeys.end()), FKeys.end());
        std::optional<quint64> last;
        quint64 end = 0;
        for (const quint64 key : FKeys) {
            const quint64 at = key >> 16;
            if (at == last)
                continue; // the same place in another packing
            if (at < end)
                return false;
            last = at;
            end = at + length(at);
        }
        return true;
    }

    template<typename Visit>
    QString visit(Visit check) const
    {
        for (const quint64 key : FKeys)
            if (QString damage = check(key >> 16, quint16(key)); !damage.isEmpty())
                return damage;
        return {};
    }

private:
    std::vector<quint64> FKeys;
};

quint64 nameLength(const Bytes &b, quint64 at) { return kNameHeaderSize + 2 * quint64(*b.u16(at)); }

QString locateName(const Bytes &b, const Layout &layout, const Node &n, Places &names)
{
    const quint64 at = layout.names + n.name;
    if (!b.u16(at) || !b.holds(at, nameLength(b, at)))
        return QStringLiteral("a name lies past the end of the file");
    names.add(at);
    return {};
}

QString checkName(const Bytes &b, quint64 at, ResourceFileCheckWork &work)
{
    const quint16 length = *b.u16(at);
    work.nameBytesRead += nameLength(b, at);
    QString name(length, Qt::Uninitialized);
    for (quint16 i = 0; i < length; ++i)
        name[i] = QChar(*b.u16(at + kNameHeaderSize + 2 * quint64(i)));
    // A name that is empty, "." or ".." or holds a separator names the folder itself,
    // its parent or something else than one entry: a path through it loops.
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/'))
        return QStringLiteral("a name that is no entry name");
    return {};
}

// The content size a zstd frame states in its header; none when it states none (the
// reader relies on it) or is no frame.
std::optional<quint64> zstdStatedSize(const uchar *data, quint64 size)
{
    const unsigned long long stated = ZSTD_getFrameContentSize(data, size);
    if (stated == ZSTD_CONTENTSIZE_UNKNOWN || stated == ZSTD_CONTENTSIZE_ERROR)
        return std::nullopt;
    return quint64(stated);
}

// The decompressors of one check: one zlib stream and one zstd context, each made when
// first needed and reset for every further block, and one scratch buffer for what they
// put out, which is never kept. Making a context and a buffer costs far more than a
// small block, so a module of many tiny blocks would otherwise cost time out of all
// proportion to its size.
class Decompressors
{
public:
    explicit Decompressors(ResourceFileCheckWork &work) : FWork(work) {}
    ~Decompressors()
    {
        if (FZlibMade)
            inflateEnd(&FZlib);
    }
    Decompressors(const Decompressors &) = delete;
    Decompressors &operator=(const Decompressors &) = delete;

    // Whether the zlib stream of SIZE bytes at DATA ends after exactly EXPECTED bytes.
    bool inflatesTo(const uchar *data, quint64 size, quint64 expected)
    {
        z_stream *stream = zlib();
        if (!stream)
            return false;
        stream->next_in = const_cast<uchar *>(data);
        quint64 produced = 0;
        quint64 left = size;
        for (;;) {
            const uInt chunk = uInt(std::min<quint64>(left, 1u << 30));
            stream->avail_in = chunk;
            stream->next_out = scratch();
            stream->avail_out = uInt(kScratchSize);
            const int rc = inflate(stream, Z_NO_FLUSH);
            left -= chunk - stream->avail_in;
            FWork.packedBytesWalked += chunk - stream->avail_in;
            produced += kScratchSize - stream->avail_out;
            FWork.bytesUnpacked += kScratchSize - stream->avail_out;
            if (produced > expected)
                return false;
            if (rc == Z_STREAM_END)
                return produced == expected;
            if (rc != Z_OK)
                return false; // damaged, or the stream stops short of its end
        }
    }

    // Whether the zstd frame of SIZE bytes at DATA yields exactly EXPECTED bytes.
    bool zstdFrameYields(const uchar *data, quint64 size, quint64 expected)
    {
        ZSTD_DCtx *context = zstd();
        if (!context)
            return false;
        ZSTD_inBuffer in{data, size_t(size), 0};
        quint64 produced = 0;
        size_t rc = 0;
        do {
            ZSTD_outBuffer out{scratch(), kScratchSize, 0};
            const size_t taken = in.pos;
            rc = ZSTD_decompressStream(context, &out, &in);
            FWork.packedBytesWalked += in.pos - taken;
            FWork.bytesUnpacked += out.pos;
            if (ZSTD_isError(rc))
                return false;
            produced += out.pos;
            if (produced > expected)
                return false;
            if (out.pos == 0 && in.pos == in.size)
                break; // no input left and nothing more comes out
        } while (rc != 0 || in.pos < in.size);
        return rc == 0 && produced == expected;
    }

private:
    // The zlib stream, ready for a new block; null when it cannot be made.
    z_stream *zlib()
    {
        if (FZlibMade)
            return inflateReset(&FZlib) == Z_OK ? &FZlib : nullptr;
        if (inflateInit(&FZlib) != Z_OK)
            return nullptr;
        FZlibMade = true;
        ++FWork.zlibContextsMade;
        return &FZlib;
    }

    // The zstd context, ready for a new frame; null when it cannot be made.
    ZSTD_DCtx *zstd()
    {
        if (FZstd)
            return ZSTD_isError(ZSTD_DCtx_reset(FZstd.get(), ZSTD_reset_session_only)) ? nullptr : FZstd.get();
        FZstd.reset(ZSTD_createDCtx());
        if (FZstd)
            ++FWork.zstdContextsMade;
        return FZstd.get();
    }

    uchar *scratch()
    {
        if (!FScratch)
            FScratch = std::make_unique_for_overwrite<uchar[]>(kScratchSize);
        return FScratch.get();
    }

    ResourceFileCheckWork &FWork;
    z_stream FZlib{};
    bool FZlibMade = false;
    std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx *)> FZstd{nullptr, &ZSTD_freeDCtx};
    std::unique_ptr<uchar[]> FScratch;
};

// What the files reached so far state they unpack to. Reading a resource unpacks it
// whole, so neither one file nor all of them together may state more than the limit;
// a stated length is weighed before anything is unpacked.
class UnpackedBudget
{
public:
    QString spend(quint64 stated)
    {
        if (stated > kResourceModuleLimit)
            return QStringLiteral("a file states more than a module may hold");
        FSpent += stated;
        if (FSpent > kResourceModuleLimit)
            return QStringLiteral("the files together state more than a module may hold");
        return {};
    }

private:
    quint64 FSpent = 0;
};

// The length a file states it unpacks to, read before anything is unpacked: a plain
// file's own length, the length a zlib block opens with, the content size in a zstd
// frame's header; none when a compressed block states none.
std::optional<quint64> statedLength(const Bytes &b, quint64 block, quint32 length, quint16 flags)
{
    if (flags == kCompressedZlib)
        return length < kZlibLengthSize ? std::nullopt : std::optional<quint64>(*b.u32(block));
    if (flags == kCompressedZstd)
        return zstdStatedSize(b.at(block), length);
    return length;
}

// A data block as the data section holds it: its length, then its bytes.
quint64 blockLength(const Bytes &b, quint64 at) { return kDataHeaderSize + quint64(*b.u32(at)); }

// Weighs what a file states it unpacks to; what it is unpacked to is checked once per
// block and packing, after the whole tree has been weighed.
QString locateData(const Bytes &b, const Layout &layout, const Node &n, UnpackedBudget &budget, Places &blocks)
{
    if (n.flags != 0 && n.flags != kCompressedZlib && n.flags != kCompressedZstd)
        return QStringLiteral("a file with unknown flags %1").arg(n.flags);
    const quint64 at = layout.data + n.data;
    const std::optional<quint32> length = b.u32(at);
    if (!length || !b.holds(at + kDataHeaderSize, *length))
        return QStringLiteral("a file's data lies past the end of the file");
    const std::optional<quint64> stated = statedLength(b, at + kDataHeaderSize, *length, n.flags);
    if (!stated)
        return QStringLiteral("a compressed file that states no length");
    if (QString overspent = budget.spend(*stated); !overspent.isEmpty())
        return overspent;
    blocks.add(at, n.flags);
    return {};
}

QString checkBlock(const Bytes &b, quint64 at, quint16 flags, Decompressors &unpack, ResourceFileCheckWork &work)
{
    if (flags != kCompressedZlib && flags != kCompressedZstd)
        return {};
    const quint32 length = *b.u32(at);
    const quint64 block = at + kDataHeaderSize;
    const quint64 stated = *statedLength(b, block, length, flags);
    ++work.blocksUnpacked;
    if (flags == kCompressedZlib && !unpack.inflatesTo(b.at(block + kZlibLengthSize), length - kZlibLengthSize, stated))
        return QStringLiteral("a compressed file does not inflate to its stated length");
    if (flags == kCompressedZstd && !unpack.zstdFrameYields(b.at(block), length, stated))
        return QStringLiteral("a compressed file does not decompress to its stated length");
    return {};
}

// Visits every node once from the root, weighing what it names; a node reached a
// second time means the tree loops or shares a branch.
QString walkTree(const Bytes &b, const Layout &layout, Places &names, Places &blocks)
{
    UnpackedBudget budget;
    const Node root = readNode(b, layout, 0);
    if (root.flags != kFolder)
        return QStringLiteral("the root is no folder");
    std::vector<bool> reached(layout.nodeCount, false);
    reached[0] = true;
    std::vector<Node> folders{root};
    while (!folders.empty()) {
        const Node folder = folders.back();
        folders.pop_back();
        if (quint64(folder.firstChild) + folder.childCount > layout.nodeCount)
            return QStringLiteral("a folder's children lie past the end of the file");
        for (quint64 i = folder.firstChild; i < quint64(folder.firstChild) + folder.childCount; ++i) {
            if (reached[i])
                return QStringLiteral("the tree loops");
            reached[i] = true;
            const Node child = readNode(b, layout, i);
            QString damage = locateName(b, layout, child, names);
            if (damage.isEmpty() && child.isFolder() && child.flags != kFolder)
                damage = QStringLiteral("a folder with unknown flags %1").arg(child.flags);
            if (damage.isEmpty() && !child.isFolder())
                damage = locateData(b, layout, child, budget, blocks);
            if (!damage.isEmpty())
                return damage;
            if (child.isFolder())
                folders.push_back(child);
        }
    }
    return {};
}

// The work of a check is bounded by the file and the budget, however many nodes
// name one place: the tree is walked once, reading a few fixed-size words per node,
// and the places the nodes name are sorted once. Each name is then read once, and
// each block decompressed once per packing it is named with. As names lie apart, and
// blocks do, all names together take at most the file, and so do all the blocks
// decompressed in one packing, zlib or zstd; a plain block is not walked at all. What
// a block puts out is stopped once it passes the length the block states (by at most
// one scratch buffer, refusing the module), and every block decompressed was weighed,
// so their stated lengths together are within kResourceModuleLimit. One check thus
// reads the tree and the names at most once, decompresses at most twice the file, and
// puts out at most kResourceModuleLimit and one scratch buffer; one decompression
// context of each kind and that one buffer serve all blocks.
QString checkTree(const Bytes &b, const Layout &layout, ResourceFileCheckWork &work)
{
    Places names;
    Places blocks;
    if (QString damage = walkTree(b, layout, names, blocks); !damage.isEmpty())
        return damage;
    if (!names.settleApart([&](quint64 at) { return nameLength(b, at); }))
        return QStringLiteral("a name starts inside another");
    if (!blocks.settleApart([&](quint64 at) { return blockLength(b, at); }))
        return QStringLiteral("a file's data starts inside another's");
    if (QString damage = names.visit([&](quint64 at, quint16) { return checkName(b, at, work); });
        !damage.isEmpty())
        return damage;
    Decompressors unpack(work);
    return blocks.visit([&](quint64 at, quint16 flags) { return checkBlock(b, at, flags, unpack, work); });
}

} // namespace

QString resourceFileDamage(const QByteArray &rcc, ResourceFileCheckWork *work)
{
    if (quint64(rcc.size()) > kResourceModuleLimit)
        return QStringLiteral("the file is larger than a module may be");
    const Bytes bytes(rcc);
    Layout layout;
    if (QString damage = readLayout(bytes, &layout); !damage.isEmpty())
        return damage;
    ResourceFileCheckWork done;
    QString damage = checkTree(bytes, layout, done);
    if (work)
        *work = done;
    return damage;
}

} // namespace winapi
