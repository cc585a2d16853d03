// Damaged help files: cut short or garbled in each of their structures, they give an
// error, never a crash, an endless loop or a wrong topic. The damaged files are made
// here from the staged help file.
#include "ChmFile.h"
#include "HelpFileFixture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtEndian>

#include <chm_lib.h>

#include <algorithm>
#include <functional>

using namespace htmlhelp;

namespace {

class BrokenHelpFile : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        fGood = helptest::readAll(helptest::stagedHelpFile());
        ASSERT_GT(fGood.size(), 0x100);
    }

    quint64 u64At(int at) const { return qFromLittleEndian<quint64>(fGood.constData() + at); }
    quint64 directoryOffset() const { return u64At(0x48); }
    quint64 dataOffset() const { return u64At(0x58); }

    // Where an object of the uncompressed section lies in the file.
    quint64 plainObjectOffset(const char *objectPath) const
    {
        chmFile *handle = chm_open(QFile::encodeName(helptest::stagedHelpFile()).constData());
        chmUnitInfo info{};
        const bool found = handle && chm_resolve_object(handle, objectPath, &info) == CHM_RESOLVE_SUCCESS;
        if (handle)
            chm_close(handle);
        EXPECT_TRUE(found && info.space == CHM_UNCOMPRESSED) << objectPath;
        return dataOffset() + info.start;
    }

    QString write(const QByteArray &bytes)
    {
        const QString path = fDir.filePath(QStringLiteral("broken%1.chm").arg(fCount++));
        EXPECT_TRUE(helptest::writeAll(path, bytes));
        return path;
    }

    // Everything the control and the probe read from a help file.
    static void readEverything(const QString &path)
    {
        const ChmFile file(path);
        file.contents();
        file.index();
        for (const auto &c : helptest::kContexts) {
            if (const auto topic = file.contextTopic(c.context))
                topicTitle(file.read(*topic));
        }
    }

    QTemporaryDir fDir;
    QByteArray fGood;
    int fCount = 0;
};

struct Damage
{
    const char *what;
    std::function<void(QByteArray &)> apply;
};

void put32(QByteArray &bytes, quint64 at, quint32 value)
{
    qToLittleEndian(value, bytes.data() + at);
}
void put64(QByteArray &bytes, quint64 at, quint64 value)
{
    qToLittleEndian(value, bytes.data() + at);
}
void overwrite(QByteArray &bytes, quint64 at, const char *with, qsizetype length)
{
    std::copy(with, with + length, bytes.begin() + qsizetype(at));
}
void fill(QByteArray &bytes, quint64 at, qsizetype length, char value)
{
    std::fill(bytes.begin() + qsizetype(at), bytes.begin() + qsizetype(at) + length, value);
}

} // namespace

TEST_F(BrokenHelpFile, CutShortAnywhereIsAnError)
{
    const qsizetype dir = qsizetype(directoryOffset());
    const qsizetype data = qsizetype(dataOffset());
    const qsizetype lengths[] = {0, 3, 0x57, 0x5f, dir + 0x20, dir + 0x100, data - 1,
                                 data + 16, (data + fGood.size()) / 2, fGood.size() - 1};
    for (qsizetype length : lengths) {
        SCOPED_TRACE(length);
        const QString path = write(fGood.left(length));
        for (const auto &c : helptest::kContexts)
            EXPECT_THROW(openContext(path, c.context), ChmError);
        try {
            readEverything(path);
        } catch (const ChmError &) {
        }
    }
}

TEST_F(BrokenHelpFile, DamagedStructuresAreRefused)
{
    const quint64 dir = directoryOffset();
    const quint64 chunk = dir + 0x54;    // the first directory chunk follows its header
    const quint64 control = plainObjectOffset("::DataSpace/Storage/MSCompressed/ControlData");
    const quint64 reset = plainObjectOffset(
        "::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/"
        "InstanceData/ResetTable");
    const quint32 blockLength = qFromLittleEndian<quint32>(fGood.constData() + dir + 0x10);
    const Damage damages[] = {
        {"not a help file", [](QByteArray &b) { overwrite(b, 0, "MZ\0\0", 4); }},
        {"unknown header version", [](QByteArray &b) { put32(b, 4, 7); }},
        {"directory beyond the end", [](QByteArray &b) { put64(b, 0x48, quint64(b.size()) * 4); }},
        {"directory length beyond the end", [](QByteArray &b) { put64(b, 0x50, quint64(1) << 62); }},
        {"no directory header", [dir](QByteArray &b) { overwrite(b, dir, "XXXX", 4); }},
        {"tiny directory chunks", [dir](QByteArray &b) { put32(b, dir + 0x10, 3); }},
        {"huge directory chunks", [dir](QByteArray &b) { put32(b, dir + 0x10, 0x7fffffff); }},
        {"directory root outside", [dir](QByteArray &b) { put32(b, dir + 0x1c, 0x40000000); }},
        {"directory head outside", [dir](QByteArray &b) { put32(b, dir + 0x20, 0xfffffff0); }},
        {"more free space than the chunk", [chunk](QByteArray &b) { put32(b, chunk + 4, 0xffffff); }},
        {"a name longer than any path", [chunk](QByteArray &b) {
             b[qsizetype(chunk + 20)] = char(0x90);    // 0x800 and more
             b[qsizetype(chunk + 21)] = char(0x01);
         }},
        {"a number that never ends", [chunk, blockLength](QByteArray &b) {
             // Every byte of the chunk's entries says "more follows".
             fill(b, chunk + 20, qsizetype(blockLength - 20), char(0xff));
             put32(b, chunk + 4, 0);
         }},
        {"an index chunk that points to itself", [dir, chunk, blockLength](QByteArray &b) {
             put32(b, dir + 0x1c, 0);
             fill(b, chunk, qsizetype(blockLength), '\0');
             overwrite(b, chunk, "PMGI", 4);
             const char entry[] = {1, '/', 0};    // name "/", child chunk 0
             overwrite(b, chunk + 8, entry, 3);
             put32(b, chunk + 4, blockLength - 8 - 3);
         }},
        {"compression settings without their mark", [control](QByteArray &b) {
             overwrite(b, control + 4, "ABCD", 4);
         }},
        {"a compression window of no size", [control](QByteArray &b) { put32(b, control + 0x10, 0); }},
        {"a compression window that is no power of two", [control](QByteArray &b) {
             put32(b, control + 0x10, 3);
         }},
        {"no compression resets", [control](QByteArray &b) { put32(b, control + 0x14, 0); }},
        {"compressed blocks of 4 GB", [reset](QByteArray &b) { put64(b, reset + 0x20, 0xffffffffull); }},
        {"more blocks than the table holds", [reset](QByteArray &b) { put32(b, reset + 4, 0x10000000); }},
        {"a block table outside itself", [reset](QByteArray &b) { put32(b, reset + 0xc, 0xfffff000); }},
        {"a compressed size beyond the file", [reset](QByteArray &b) { put64(b, reset + 0x18, 1ull << 40); }},
        {"a block that starts beyond the section", [reset](QByteArray &b) {
             const quint32 table = qFromLittleEndian<quint32>(b.constData() + reset + 0xc);
             put64(b, reset + table + 8, 1ull << 33);
         }},
    };
    for (const Damage &damage : damages) {
        SCOPED_TRACE(damage.what);
        QByteArray bytes = fGood;
        damage.apply(bytes);
        const QString path = write(bytes);
        EXPECT_THROW(ChmFile{path}, ChmError);
        EXPECT_THROW(openContext(path, 1), ChmError);
    }
}

// A sweep over the file: bytes overwritten one at a time, each one in the header, the
// directory and the plain section's tables, and a sample of the compressed section.
// Most changes break the file, some leave it working (damage inside compressed text
// may even go unnoticed, as the format has no checksum); none may crash or hang the
// reader.
TEST_F(BrokenHelpFile, GarblingAnySingleByteNeverCrashes)
{
    const qsizetype dir = qsizetype(directoryOffset());
    const qsizetype data = qsizetype(dataOffset());
    const struct {
        qsizetype from;
        qsizetype to;
        qsizetype step;
    } regions[] = {
        {0, 0x60, 1},                          // the file header
        {dir, dir + 0x54 + 1024, 1},           // the directory header and its entries
        {data, data + 300, 1},                 // the compression tables
        {data + 300, fGood.size(), 29},        // compressed topics
    };
    const char values[] = {char(0x00), char(0xff), char(0x5a), char(0x80)};
    const QString path = fDir.filePath(QStringLiteral("garbled.chm"));
    for (const auto &region : regions) {
        for (qsizetype at = region.from; at < qMin(region.to, fGood.size()); at += region.step) {
            SCOPED_TRACE(at);
            QByteArray bytes = fGood;
            bytes[at] = values[at % 4] == bytes[at] ? char(~bytes[at]) : values[at % 4];
            ASSERT_TRUE(helptest::writeAll(path, bytes));
            try {
                readEverything(path);
            } catch (const ChmError &) {
            }
        }
    }
}

// The committed crafted files: each hostile one is refused, naming its fault, before
// chmlib uses what it damages; the sound ones are read whole.
TEST(CraftedHelpFile, EachHostileFileIsRefusedAndEachSoundOneReadWhole)
{
    for (const auto &c : helptest::kCraftedFiles) {
        SCOPED_TRACE(c.name);
        const QString path = helptest::craftedFile(c.name);
        if (c.error) {
            try {
                const ChmFile file(path);
                ADD_FAILURE() << "opened";
            } catch (const ChmError &error) {
                EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
            }
            EXPECT_THROW(openContext(path, 1), ChmError);
            continue;
        }
        const ContextTopic topic = openContext(path, 1);
        EXPECT_EQ(topic.path, QStringLiteral("/t1.htm"));
        EXPECT_EQ(topic.title, QStringLiteral("First Topic"));
        const ChmFile file(path);
        EXPECT_EQ(file.index().size(), c.indexEntries);
    }
}
