// Damaged resource modules: each is refused as a module that cannot be loaded, or,
// where the damage leaves a sound file, loaded and read without harm; so is a module
// too large, stating it unpacks to too much, or naming a place inside another. Qt's
// resource lookup trusts a registered file's offsets, so every damage that reaches it
// must be caught by the module loader first. The check's work is counted, not timed.
#include "BytesRead.h"
#include "FlippedBytes.h"
#include "ResourceFileCheck.h"
#include "ResourceModuleBytes.h"
#include "ResourceModules.h"
#include "TestFiles.h"
#include "TestPaths.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QResource>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

#include <zstd.h>

namespace {

QByteArray fixture(const char *name)
{
    return testfiles::readAll(testpaths::fixture(QStringLiteral("resources/") + QLatin1String(name)));
}

quint32 u32(const QByteArray &b, qsizetype at)
{
    const auto *p = reinterpret_cast<const uchar *>(b.constData() + at);
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

void putU32(QByteArray &b, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(value >> (24 - 8 * i));
}

void putU16(QByteArray &b, qsizetype at, quint16 value)
{
    b[at] = char(value >> 8);
    b[at + 1] = char(value);
}

quint16 u16(const QByteArray &b, qsizetype at) { return quint16((uchar(b[at]) << 8) | uchar(b[at + 1])); }

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    putU32(bytes, 0, value);
    return bytes;
}

// CONTENT packed as one zstd frame, stating its size.
QByteArray zstdFrame(const QByteArray &content)
{
    QByteArray frame(qsizetype(ZSTD_compressBound(size_t(content.size()))), Qt::Uninitialized);
    frame.resize(qsizetype(
        ZSTD_compress(frame.data(), size_t(frame.size()), content.constData(), size_t(content.size()), 1)));
    return frame;
}

// Where the parts of a version 2 or 3 module are, read from its header.
struct Layout
{
    qsizetype tree, data, names;
    static constexpr qsizetype kNodeSize = 22;

    explicit Layout(const QByteArray &b) : tree(u32(b, 8)), data(u32(b, 12)), names(u32(b, 16)) {}
    qsizetype node(quint32 index) const { return tree + index * kNodeSize; }
    static bool isFolder(const QByteArray &b, qsizetype node) { return (u32(b, node + 4) >> 16) & 0x02; }
    // The root's first child that is a folder, and the first file in that folder.
    qsizetype aFolder(const QByteArray &b) const
    {
        const quint32 count = u32(b, node(0) + 6);
        const quint32 first = u32(b, node(0) + 10);
        for (quint32 i = first; i < first + count; ++i)
            if (isFolder(b, node(i)))
                return node(i);
        return -1;
    }
    qsizetype aFile(const QByteArray &b) const { return node(u32(b, aFolder(b) + 10)); }
};

// Loads BYTES as a module from a file, made FILESIZE bytes long (a sparse file) when
// that is given; 0 when refused.
HMODULE loadModule(const QTemporaryDir &dir, const QByteArray &bytes, qint64 fileSize = -1)
{
    // A new file each time: rewriting one file in place waits for the disk on ext4.
    static int serial = 0;
    const QString path = dir.filePath(QStringLiteral("Quorvane-%1.dll").arg(++serial));
    if (!testfiles::writeFile(path, bytes) || (fileSize >= 0 && !QFile::resize(path, fileSize)))
        return 0;
    const HMODULE module = winapi::LoadResourceModule(path);
    QFile::remove(path);
    return module;
}

// The folder holding a loaded module's type folders.
QString moduleRoot(HMODULE module)
{
    return QFileInfo(QFileInfo(winapi::resourcePath(module, winapi::kRtRcData, QStringLiteral("X"))).path()).path();
}

// Does with a loaded module what the program and a curious user could: look up the
// theme pictures, read resources, and list and read everything the module holds.
void exercise(HMODULE module)
{
    for (const char *name : {"PROGRESSS_CONTAINEREMPTY", "PROGRESSS_BARRIGHTEDGE", "WIZARD_HEADER_TAB80", "SAMPLE"})
        winapi::resourceExists(module, winapi::kRtBitmap, QLatin1String(name));
    for (const char *name : {"GREETING", "THEME"})
        winapi::findResource(module, winapi::kRtRcData, QLatin1String(name));
    QDirIterator it(moduleRoot(module), QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            file.readAll();
    }
}

// What reading everything a loaded module lists came to: what went wrong, or nothing
// when each resource opened and yielded all it states it unpacks to; and how many
// bytes that was. Damage may leave a module that lists less, or nothing at all.
struct ModuleRead
{
    QString failure;
    qint64 bytes = 0;
};

ModuleRead readInFull(HMODULE module)
{
    ModuleRead result;
    QDirIterator it(moduleRoot(module), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext() && result.failure.isEmpty()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            result.failure = path + QStringLiteral(" does not open");
            break;
        }
        const qint64 read = file.readAll().size();
        const qint64 stated = QResource(path).uncompressedSize();
        if (read != stated)
            result.failure = QStringLiteral("%1 yields %2 of the %3 bytes it states").arg(path).arg(read).arg(stated);
        result.bytes += read;
    }
    return result;
}

// A module of FILES files that all name one BLOCK, laid first in the data section;
// FILE tells each file's folder, name and packing.
QByteArray moduleSharing(const QByteArray &block, int files,
                         const std::function<testfiles::ModuleResource(int)> &file)
{
    std::vector<testfiles::ModuleResource> resources;
    for (int i = 0; i < files; ++i) {
        resources.push_back(file(i));
        resources.back().dataAt = 0;
    }
    return testfiles::resourceModule(std::move(resources), testfiles::dataBlock(block));
}

// A row of zstd blocks, each starting inside the one before and all running into one
// long tail of empty frames. A block is an empty frame and then the rest of the row,
// which a zstd reader takes as more frames: the next blocks' lengths, each hidden in a
// skippable frame, their empty frames and the tail. Every block is sound on its own
// and states 0 bytes; only where the blocks start gives the row away.
QByteArray overlappingZstdRow(int blocks, int tailFrames)
{
    const QByteArray emptyFrame = zstdFrame({});
    const QByteArray skipFourBytes = QByteArray::fromHex("502a4d18" "04000000");
    const qsizetype unit = skipFourBytes.size() + 4 + emptyFrame.size();
    const qsizetype tail = tailFrames * emptyFrame.size();
    QByteArray row;
    std::vector<testfiles::ModuleResource> resources;
    for (int k = 0; k < blocks; ++k) {
        row += skipFourBytes;
        resources.push_back({QStringLiteral("BITMAP"), QStringLiteral("P%1").arg(k), {},
                             testfiles::ModuleResource::zstd, quint32(row.size())});
        row += bigEndian32(quint32(emptyFrame.size() + (blocks - 1 - k) * unit + tail));
        row += emptyFrame;
    }
    row += emptyFrame.repeated(tailFrames);
    return testfiles::resourceModule(std::move(resources), row);
}

// A module whose file B is named at a place inside another file's name, where that
// name holds the length 1, a hash and "A": a name of its own, sound but for where it is.
QByteArray nameInsideAnother()
{
    const QString outer = QString(QChar(1)) + QChar(0x1234) + QChar(0x5678) + u'A';
    QByteArray b = testfiles::resourceModule(
        {{QStringLiteral("RCDATA"), outer, "x"}, {QStringLiteral("RCDATA"), QStringLiteral("B"), "y"}});
    const Layout l(b);
    qsizetype outerNode = -1;
    qsizetype innerNode = -1;
    for (qsizetype node = l.tree; node + Layout::kNodeSize <= b.size(); node += Layout::kNodeSize) {
        const qsizetype name = l.names + u32(b, node);
        if (u16(b, name) == outer.size())
            outerNode = node;
        else if (u16(b, name) == 1 && u16(b, name + 6) == u'B')
            innerNode = node;
    }
    if (outerNode < 0 || innerNode < 0)
        return {};
    putU32(b, innerNode, u32(b, outerNode) + 6);
    return b;
}

// Loads BYTES as a module, from a file FILESIZE bytes long when that is given: when
// UNPACKED is -1 it is refused, else it loads and reads in full, UNPACKED bytes in all.
void expectReadInFullOrRefused(const QTemporaryDir &dir, const QByteArray &bytes, qint64 unpacked,
                               qint64 fileSize = -1)
{
    const HMODULE module = loadModule(dir, bytes, fileSize);
    EXPECT_EQ(module != 0, unpacked >= 0);
    if (!module)
        return;
    const ModuleRead read = readInFull(module);
    EXPECT_EQ(read.failure.toStdString(), "");
    EXPECT_EQ(read.bytes, unpacked);
    winapi::FreeResourceModule(module);
}

struct Edit
{
    const char *what;
    std::function<void(QByteArray &)> apply;
};

} // namespace

TEST(DamagedResourceModule, SoundModulesLoadWithTheirContents)
{
    struct Case { const char *file; const char *name; QByteArray expected; };
    const QByteArray theme =
        testfiles::readAll(testpaths::fixture(QStringLiteral("resources/module-compressed/RCDATA/THEME")));
    ASSERT_FALSE(theme.isEmpty());
    const Case cases[] = {
        {"test-module.rcc", "GREETING", "hello from a module"},
        {"test-module-zlib.rcc", "THEME", theme},
        {"test-module-zstd.rcc", "THEME", theme},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        EXPECT_EQ(winapi::resourceFileDamage(fixture(c.file)), QString()) << c.file;
        const HMODULE module = loadModule(dir, fixture(c.file));
        ASSERT_NE(module, HMODULE(0)) << c.file;
        EXPECT_EQ(winapi::findResource(module, winapi::kRtRcData, QLatin1String(c.name)), c.expected) << c.file;
        winapi::FreeResourceModule(module);
    }
}

TEST(DamagedResourceModule, StructuralDamageIsRefused)
{
    const Edit edits[] = {
        {"no magic", [](QByteArray &b) { b[0] = 'Q'; }},
        {"version 0", [](QByteArray &b) { putU32(b, 4, 0); }},
        {"version 4", [](QByteArray &b) { putU32(b, 4, 4); }},
        {"unknown file flags", [](QByteArray &b) { putU32(b, 20, 0x10); }},
        {"tree past the end", [](QByteArray &b) { putU32(b, 8, 0xFFFFFF00u); }},
        {"data past the end", [](QByteArray &b) { putU32(b, 12, quint32(b.size()) + 1); }},
        {"names past the end", [](QByteArray &b) { putU32(b, 16, 0x7FFFFFFFu); }},
        {"tree at the very end", [](QByteArray &b) { putU32(b, 8, quint32(b.size()) - 3); }},
        {"root is a file", [](QByteArray &b) { putU16(b, Layout(b).node(0) + 4, 0); }},
        {"root has too many children", [](QByteArray &b) { putU32(b, Layout(b).node(0) + 6, 0x7FFFFFFFu); }},
        {"root's children past the end", [](QByteArray &b) { putU32(b, Layout(b).node(0) + 10, 0xFFFFFFFEu); }},
        {"a folder holds the root",
         [](QByteArray &b) { putU32(b, Layout(b).aFolder(b) + 10, 0); }},
        {"a folder holds itself",
         [](QByteArray &b) {
             const Layout l(b);
             const qsizetype folder = l.aFolder(b);
             putU32(b, folder + 6, 1);
             putU32(b, folder + 10, quint32((folder - l.tree) / Layout::kNodeSize));
         }},
        {"two folders share children",
         [](QByteArray &b) {
             const Layout l(b);
             const quint32 first = u32(b, l.node(0) + 10);
             const quint32 count = u32(b, l.node(0) + 6);
             qsizetype folders[2] = {-1, -1};
             int found = 0;
             for (quint32 i = first; i < first + count && found < 2; ++i)
                 if (Layout::isFolder(b, l.node(i)))
                     folders[found++] = l.node(i);
             ASSERT_EQ(found, 2);
             putU32(b, folders[1] + 10, u32(b, folders[0] + 10));
         }},
        {"a name past the end", [](QByteArray &b) { putU32(b, Layout(b).aFile(b), 0xFFFFFFF0u); }},
        {"a name longer than the file",
         [](QByteArray &b) { putU16(b, Layout(b).names + u32(b, Layout(b).aFile(b)), 0xFFFF); }},
        {"a file's data past the end", [](QByteArray &b) { putU32(b, Layout(b).aFile(b) + 10, 0xFFFFFFF0u); }},
        {"a file's length past the end",
         [](QByteArray &b) { putU32(b, Layout(b).data + u32(b, Layout(b).aFile(b) + 10), 0xFFFFFFF0u); }},
        {"a file with unknown flags", [](QByteArray &b) { putU16(b, Layout(b).aFile(b) + 4, 0x10); }},
        {"a plain file marked zlib-compressed", [](QByteArray &b) { putU16(b, Layout(b).aFile(b) + 4, 0x01); }},
        {"a plain file marked zstd-compressed", [](QByteArray &b) { putU16(b, Layout(b).aFile(b) + 4, 0x04); }},
        {"a folder with compression flags",
         [](QByteArray &b) { putU16(b, Layout(b).aFolder(b) + 4, 0x03); }},
    };
    QTemporaryDir dir;
    for (const Edit &e : edits) {
        QByteArray bytes = fixture("test-module.rcc");
        ASSERT_FALSE(bytes.isEmpty());
        e.apply(bytes);
        EXPECT_NE(winapi::resourceFileDamage(bytes), QString()) << e.what;
        const HMODULE module = loadModule(dir, bytes);
        EXPECT_EQ(module, HMODULE(0)) << e.what;
        exercise(module);
        winapi::FreeResourceModule(module);
    }
}

TEST(DamagedResourceModule, CompressedBlocksMustHoldWhatTheyState)
{
    struct Case { const char *file; const char *what; std::function<void(QByteArray &, qsizetype block)> apply; };
    const Case cases[] = {
        {"test-module-zlib.rcc", "stated length far too large",
         [](QByteArray &b, qsizetype block) { putU32(b, block + 4, 0x7FFFFFF0u); }},
        {"test-module-zlib.rcc", "stated length one too large",
         [](QByteArray &b, qsizetype block) { putU32(b, block + 4, u32(b, block + 4) + 1); }},
        {"test-module-zlib.rcc", "stated length one too small",
         [](QByteArray &b, qsizetype block) { putU32(b, block + 4, u32(b, block + 4) - 1); }},
        {"test-module-zlib.rcc", "no room for the stated length",
         [](QByteArray &b, qsizetype block) { putU32(b, block, 3); }},
        {"test-module-zlib.rcc", "stream cut short",
         [](QByteArray &b, qsizetype block) { putU32(b, block, u32(b, block) / 2); }},
        {"test-module-zlib.rcc", "stream damaged",
         [](QByteArray &b, qsizetype block) { b[block + 12] = char(b[block + 12] ^ 0x5A); }},
        // The theme text's frame: magic, a descriptor asking for a two-byte content
        // size and no window descriptor, the content size, then the first block's header.
        {"test-module-zstd.rcc", "frame states another size",
         [](QByteArray &b, qsizetype block) { b[block + 9] = char(b[block + 9] ^ 0x01); }},
        {"test-module-zstd.rcc", "frame cut short",
         [](QByteArray &b, qsizetype block) { putU32(b, block, u32(b, block) - 3); }},
        {"test-module-zstd.rcc", "a block of the reserved kind",
         [](QByteArray &b, qsizetype block) { b[block + 11] = char(b[block + 11] | 0x06); }},
        {"test-module-zstd.rcc", "no frame",
         [](QByteArray &b, qsizetype block) { b[block + 4] = 0; }},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        QByteArray bytes = fixture(c.file);
        ASSERT_FALSE(bytes.isEmpty()) << c.file;
        const Layout l(bytes);
        // The biggest file of the module: the theme text, compressed.
        qsizetype block = -1;
        for (qsizetype node = l.tree; node + Layout::kNodeSize <= bytes.size(); node += Layout::kNodeSize) {
            if (Layout::isFolder(bytes, node))
                continue;
            const qsizetype at = l.data + u32(bytes, node + 10);
            if (block < 0 || u32(bytes, at) > u32(bytes, block))
                block = at;
        }
        ASSERT_GE(block, 0);
        c.apply(bytes, block);
        EXPECT_NE(winapi::resourceFileDamage(bytes), QString()) << c.file << ": " << c.what;
        const HMODULE module = loadModule(dir, bytes);
        EXPECT_EQ(module, HMODULE(0)) << c.file << ": " << c.what;
        exercise(module);
        winapi::FreeResourceModule(module);
    }
}

TEST(DamagedResourceModule, EveryTruncationIsRefused)
{
    QTemporaryDir dir;
    for (const char *file : {"test-module.rcc", "test-module-zlib.rcc", "test-module-zstd.rcc"}) {
        const QByteArray whole = fixture(file);
        ASSERT_FALSE(whole.isEmpty()) << file;
        // The tree ends the file, so every shorter copy cuts into it or into what it names.
        for (qsizetype length = 0; length < whole.size(); ++length) {
            const QByteArray cut = whole.left(length);
            EXPECT_NE(winapi::resourceFileDamage(cut), QString()) << file << " cut at " << length;
            const HMODULE module = loadModule(dir, cut);
            EXPECT_EQ(module, HMODULE(0)) << file << " cut at " << length;
            winapi::FreeResourceModule(module);
        }
    }
}

// Seeds 1, 5, 8, 9, 12, 21 and 23 with three bytes flipped crashed the program's
// start when the module was registered unchecked. Every copy is either refused by the
// check, and then not loaded, or passes it and then loads and reads in full.
TEST(DamagedResourceModule, FlippedBytesAreRefusedOrReadInFull)
{
    struct Case { const char *file; int bytesFlipped; unsigned seeds; };
    const Case cases[] = {
        {"test-module.rcc", 1, 200},
        {"test-module.rcc", 3, 200},
        {"test-module.rcc", 8, 100},
        {"test-module-zlib.rcc", 3, 100},
        {"test-module-zstd.rcc", 3, 100},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        const QByteArray whole = fixture(c.file);
        ASSERT_FALSE(whole.isEmpty()) << c.file;
        for (unsigned seed = 0; seed < c.seeds; ++seed) {
            SCOPED_TRACE(testing::Message() << c.file << ", " << c.bytesFlipped << " bytes, seed " << seed);
            const QByteArray damaged = testfiles::flipped(whole, seed, c.bytesFlipped);
            winapi::ResourceFileCheckWork work;
            const bool passesTheCheck = winapi::resourceFileDamage(damaged, &work).isEmpty();
            // However damaged, a check walks no more than its bound.
            EXPECT_LE(work.nameBytesRead, quint64(damaged.size()));
            EXPECT_LE(work.packedBytesWalked, 2 * quint64(damaged.size()));
            const HMODULE module = loadModule(dir, damaged);
            EXPECT_EQ(module != 0, passesTheCheck);
            if (!module)
                continue;
            exercise(module);
            EXPECT_EQ(readInFull(module).failure.toStdString(), "");
            winapi::FreeResourceModule(module);
        }
    }
}

// A module is refused when its file, or what its resources state they unpack to, one
// alone or all together, is beyond the limit; at the limit it loads and reads in full.
// Each refused module has a twin one byte smaller that loads, so it is the size that
// refuses it.
TEST(DamagedResourceModule, ModulesBeyondTheSizeLimitAreRefused)
{
    constexpr qsizetype kLimit = qsizetype(winapi::kResourceModuleLimit);
    constexpr qsizetype kQuarter = kLimit / 4;
    constexpr qsizetype kText = 1024;
    using testfiles::ModuleResource;
    std::map<qsizetype, QByteArray> zlibBlocks; // packing 64 MiB takes a while: once per length
    const auto zlibPicture = [&](const char *name, qsizetype length) {
        auto block = zlibBlocks.find(length);
        if (block == zlibBlocks.end())
            block = zlibBlocks.emplace(length, testfiles::zlibBlockOfZeros(length)).first;
        return ModuleResource{QStringLiteral("BITMAP"), QLatin1String(name), block->second, ModuleResource::zlib};
    };
    const auto zstdPicture = [](const char *name, qsizetype length) {
        return ModuleResource{QStringLiteral("BITMAP"), QLatin1String(name), zstdFrame(QByteArray(length, '\0')),
                              ModuleResource::zstd};
    };
    const auto quarters = [&](qsizetype lastLength) {
        return testfiles::resourceModule({zlibPicture("PROGRESSS_CONTAINEREMPTY", kQuarter),
                                          zlibPicture("PROGRESSS_CONTAINERFILLED", kQuarter),
                                          zlibPicture("PROGRESSS_BARRIGHTEDGE", kQuarter),
                                          zlibPicture("WIZARD_HEADER_TAB80", lastLength)});
    };
    const auto textAndPicture = [&](qsizetype pictureLength) {
        return testfiles::resourceModule({{QStringLiteral("RCDATA"), QStringLiteral("THEME"), QByteArray(kText, 'x')},
                                          zlibPicture("PROGRESSS_CONTAINEREMPTY", pictureLength)});
    };
    constexpr qsizetype kShared = 64 * 1024;
    const QByteArray sharedBlock = testfiles::zlibBlockOfZeros(kShared);
    const auto sharedBlockOf = [&](int files) {
        return moduleSharing(sharedBlock, files, [](int i) {
            return ModuleResource{QStringLiteral("BITMAP"), QStringLiteral("P%1").arg(i), {}, ModuleResource::zlib};
        });
    };
    QTemporaryDir dir;
    const QByteArray sound = fixture("test-module.rcc");
    const HMODULE soundModule = loadModule(dir, sound);
    ASSERT_NE(soundModule, HMODULE(0));
    const qint64 soundBytes = readInFull(soundModule).bytes;
    winapi::FreeResourceModule(soundModule);

    struct Case
    {
        const char *what;
        std::function<QByteArray()> module;
        qint64 fileSize;  // -1: as built; else padded with zeros after the tree, which lists nothing more
        qint64 unpacked;  // what the module reads in full; -1: refused
    };
    const Case cases[] = {
        {"a file as large as the limit", [&] { return sound; }, kLimit, soundBytes},
        {"a file a byte larger", [&] { return sound; }, kLimit + 1, -1},
        {"a zlib picture stating the limit",
         [&] { return testfiles::resourceModule({zlibPicture("PROGRESSS_CONTAINEREMPTY", kLimit)}); }, -1, kLimit},
        {"a zlib picture stating a byte more",
         [&] { return testfiles::resourceModule({zlibPicture("PROGRESSS_CONTAINEREMPTY", kLimit + 1)}); }, -1, -1},
        {"a zstd picture stating the limit",
         [&] { return testfiles::resourceModule({zstdPicture("PROGRESSS_CONTAINEREMPTY", kLimit)}); }, -1, kLimit},
        {"a zstd picture stating a byte more",
         [&] { return testfiles::resourceModule({zstdPicture("PROGRESSS_CONTAINEREMPTY", kLimit + 1)}); }, -1, -1},
        {"four pictures stating a quarter of the limit each", [&] { return quarters(kQuarter); }, -1, kLimit},
        {"four pictures, the last stating a byte more", [&] { return quarters(kQuarter + 1); }, -1, -1},
        {"a plain text and a picture stating the rest of the limit", [&] { return textAndPicture(kLimit - kText); },
         -1, kLimit},
        {"a plain text and a picture stating a byte more", [&] { return textAndPicture(kLimit - kText + 1); }, -1, -1},
        // Reading a file unpacks its block anew, however many files share it.
        {"files sharing one zlib block, stating the limit together", [&] { return sharedBlockOf(kLimit / kShared); },
         -1, kLimit},
        {"one file more sharing it", [&] { return sharedBlockOf(kLimit / kShared + 1); }, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        expectReadInFullOrRefused(dir, c.module(), c.unpacked, c.fileSize);
    }
}

// A sound module may let many files share one block: each block is unpacked once for
// each packing it is named with, each name read once, however many files name them,
// and the module loads and reads in full. Sharing hides no damage from the check.
TEST(DamagedResourceModule, SharedBlocksAndNamesAreCheckedOnce)
{
    using testfiles::ModuleResource;
    constexpr int kFiles = 3000;
    constexpr qsizetype kPicture = 16;
    const QByteArray zlibBlock = testfiles::zlibBlockOfZeros(kPicture);
    const QByteArray zstdBlock = zstdFrame(QByteArray(kPicture, '\0'));
    const QString longName(10000, u'x');
    const auto pictures = [](ModuleResource::Packing first, ModuleResource::Packing rest) {
        return [=](int i) {
            return ModuleResource{QStringLiteral("BITMAP"), QStringLiteral("P%1").arg(i), {}, i == 0 ? first : rest};
        };
    };
    QByteArray damagedZlib = zlibBlock;
    damagedZlib[damagedZlib.size() - 1] = char(damagedZlib.back() ^ 0x5A); // its check sum
    struct Case
    {
        const char *what;
        QByteArray module;
        qint64 unpacked; // what the module reads in full; -1: refused
        quint64 blocksUnpacked;
        qsizetype blockSize;
    };
    const Case cases[] = {
        {"a zlib block shared by every picture",
         moduleSharing(zlibBlock, kFiles, pictures(ModuleResource::zlib, ModuleResource::zlib)), kFiles * kPicture, 1,
         zlibBlock.size()},
        {"a zstd frame shared by every picture",
         moduleSharing(zstdBlock, kFiles, pictures(ModuleResource::zstd, ModuleResource::zstd)), kFiles * kPicture, 1,
         zstdBlock.size()},
        {"a zlib block that one picture reads plain",
         moduleSharing(zlibBlock, kFiles, pictures(ModuleResource::plain, ModuleResource::zlib)),
         zlibBlock.size() + (kFiles - 1) * kPicture, 1, zlibBlock.size()},
        {"a long name shared by a picture in every folder",
         moduleSharing(zlibBlock, kFiles,
                       [&](int i) {
                           return ModuleResource{QStringLiteral("T%1").arg(i), longName, {}, ModuleResource::zlib};
                       }),
         kFiles * kPicture, 1, zlibBlock.size()},
        {"a damaged zlib block that one picture reads plain",
         moduleSharing(damagedZlib, kFiles, pictures(ModuleResource::plain, ModuleResource::zlib)), -1, 1,
         damagedZlib.size()},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        winapi::ResourceFileCheckWork work;
        EXPECT_EQ(winapi::resourceFileDamage(c.module, &work).isEmpty(), c.unpacked >= 0);
        EXPECT_EQ(work.blocksUnpacked, c.blocksUnpacked);
        EXPECT_LE(work.packedBytesWalked, quint64(c.blockSize));
        const Layout l(c.module);
        EXPECT_EQ(work.nameBytesRead, quint64(l.tree - l.names)); // each name of the module once
        expectReadInFullOrRefused(dir, c.module, c.unpacked);
    }
}

// One decompressor of each kind serves every block of a check, reset between blocks:
// made anew for each, a context cost far more than a tiny block, and a module of
// millions of empty blocks held up the start for most of a minute.
TEST(DamagedResourceModule, EveryBlockIsUnpackedByOneDecompressorOfItsKind)
{
    using testfiles::ModuleResource;
    constexpr int kBlocks = 2000;
    const auto tinyBlocks = [](std::vector<ModuleResource::Packing> packings) {
        std::vector<ModuleResource> resources;
        for (int i = 0; i < kBlocks; ++i) {
            const ModuleResource::Packing packing = packings[size_t(i) % packings.size()];
            const QByteArray content = QByteArray::number(i);
            const QByteArray block = packing == ModuleResource::zlib   ? qCompress(content)
                                     : packing == ModuleResource::zstd ? zstdFrame(content)
                                                                       : content;
            resources.push_back({QStringLiteral("BITMAP"), QStringLiteral("P%1").arg(i), block, packing});
        }
        return testfiles::resourceModule(std::move(resources));
    };
    const qint64 contentBytes = [] {
        qint64 bytes = 0;
        for (int i = 0; i < kBlocks; ++i)
            bytes += QByteArray::number(i).size();
        return bytes;
    }();
    struct Case
    {
        const char *what;
        std::vector<ModuleResource::Packing> packings;
        quint64 blocksUnpacked;
        quint64 zlibContexts;
        quint64 zstdContexts;
    };
    const Case cases[] = {
        {"zlib and zstd blocks in turn", {ModuleResource::zlib, ModuleResource::zstd}, kBlocks, 1, 1},
        {"zstd blocks only", {ModuleResource::zstd}, kBlocks, 0, 1},
        {"zlib blocks among plain ones", {ModuleResource::zlib, ModuleResource::plain}, kBlocks / 2, 1, 0},
        {"plain blocks only", {ModuleResource::plain}, 0, 0, 0},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray module = tinyBlocks(c.packings);
        winapi::ResourceFileCheckWork work;
        EXPECT_EQ(winapi::resourceFileDamage(module, &work), QString());
        EXPECT_EQ(work.blocksUnpacked, c.blocksUnpacked);
        EXPECT_EQ(work.zlibContextsMade, c.zlibContexts);
        EXPECT_EQ(work.zstdContextsMade, c.zstdContexts);
        // A context not reset between blocks would refuse the next one, or misread it.
        expectReadInFullOrRefused(dir, module, contentBytes);
    }
}

// A name or block starting inside another is refused before any is unpacked: a row of
// such blocks, all running into one long tail, once made a check walk the tail once
// for every block, for minutes, and then load the module.
TEST(DamagedResourceModule, PlacesStartingInsideOthersAreRefused)
{
    struct Case { const char *what; QByteArray module; };
    const Case cases[] = {
        {"a row of zstd blocks running into one tail", overlappingZstdRow(300, 8000)},
        {"a plain block inside another", testfiles::moduleWithABlockInsideAnother()},
        {"a name inside another", nameInsideAnother()},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.module.isEmpty());
        winapi::ResourceFileCheckWork work;
        EXPECT_NE(winapi::resourceFileDamage(c.module, &work), QString());
        EXPECT_LE(work.packedBytesWalked, quint64(c.module.size()));
        EXPECT_LE(work.nameBytesRead, quint64(c.module.size()));
        expectReadInFullOrRefused(dir, c.module, -1);
    }
}

// A module file beyond the limit is refused before it is read: the loader reads less
// than the limit, where reading the file would take more.
TEST(DamagedResourceModule, AFileBeyondTheLimitIsNotRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quorvane.dll"));
    ASSERT_TRUE(testfiles::writeFile(path, fixture("test-module.rcc")));
    // Sound but for zeros after its tree, taking no room on disk.
    ASSERT_TRUE(QFile::resize(path, qint64(winapi::kResourceModuleLimit) + 1));
    const std::optional<qint64> before = testfiles::bytesReadSoFar();
    if (!before)
        GTEST_SKIP() << "no I/O accounting on this kernel";
    const HMODULE module = winapi::LoadResourceModule(path);
    const std::optional<qint64> after = testfiles::bytesReadSoFar();
    EXPECT_EQ(module, HMODULE(0));
    winapi::FreeResourceModule(module);
    ASSERT_TRUE(after);
    EXPECT_LT(*after - *before, qint64(winapi::kResourceModuleLimit));
}

// The structure check weighs the file itself, whoever calls it: a sound module padded
// to the limit passes, one byte more does not.
TEST(DamagedResourceModule, TheCheckRefusesAFileBeyondTheLimit)
{
    QByteArray padded = fixture("test-module.rcc");
    ASSERT_FALSE(padded.isEmpty());
    // Zeros after the tree: nodes that nothing reaches.
    padded.resize(qsizetype(winapi::kResourceModuleLimit), '\0');
    EXPECT_EQ(winapi::resourceFileDamage(padded), QString());
    padded.append('\0');
    EXPECT_NE(winapi::resourceFileDamage(padded), QString());
}
