#include "BytesRead.h"
#include "Exceptions.h"
#include "TestPaths.h"
#include "VersionResource.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString versionText(const winapi::VersionInfo &info)
{
    if (!info.fixed)
        return QStringLiteral("none");
    return QStringLiteral("%1.%2.%3.%4")
        .arg(info.fixed->fileVersionMS >> 16)
        .arg(info.fixed->fileVersionMS & 0xFFFF)
        .arg(info.fixed->fileVersionLS >> 16)
        .arg(info.fixed->fileVersionLS & 0xFFFF);
}

void putLe32(QByteArray &bytes, qsizetype at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

} // namespace

TEST(VersionResource, ReadsTheGoodFixtures)
{
    struct Case { const char *file; const char *version; const char *product; const char *description; };
    const Case cases[] = {
        {"tunewright-x86.exe", "7.5.0.12", "Tunewright Business", "Tunewright Business Setup"},
        {"tunewright-x64.exe", "7.5.0.12", "Tunewright Business", "Tunewright Business Setup"},
        {"tunewright-case.exe", "7.5.0.12", "TUNEWRIGHT business", "tunewright BUSINESS setup"},
        {"empty-description.exe", "7.5.0.12", "Tunewright Business", ""},
        {"multi-language.exe", "7.5.0.12", "Tunewright Business", "Tunewright Business Setup"},
        {"other-product.exe", "1.2.3.4", "Other Product", "Other Product Setup"},
        {"big-numbers.exe", "65535.123.5.1000", "Tunewright Business", "Tunewright Business Setup"},
    };
    for (const Case &c : cases) {
        const QString path = testpaths::fixture(QStringLiteral("pe/") + QLatin1String(c.file));
        const auto info = winapi::readVersionInfo(path);
        ASSERT_TRUE(info.has_value()) << c.file;
        EXPECT_EQ(versionText(*info), QLatin1String(c.version)) << c.file;
        const TJclFileVersionInfo reader(path);
        EXPECT_EQ(reader.ProductName(), QLatin1String(c.product)) << c.file;
        EXPECT_EQ(reader.FileDescription(), QLatin1String(c.description)) << c.file;
        EXPECT_EQ(reader.CompanyName(), QStringLiteral("vexa technologies, LLC")) << c.file;
    }
}

TEST(VersionResource, SeveralLanguagesAreAllReadAndTheFirstIsChosen)
{
    const auto info = winapi::readVersionInfo(testpaths::fixture(QStringLiteral("pe/multi-language.exe")));
    ASSERT_TRUE(info.has_value());
    ASSERT_EQ(info->stringTables.size(), 3u);
    EXPECT_EQ(info->stringTables[0].key.toUpper(), QStringLiteral("040704B0"));
    EXPECT_EQ(info->stringTables[2].key.toUpper(), QStringLiteral("040C04E4"));
    EXPECT_EQ(info->translations, (std::vector<uint32_t>{0x040704B0u, 0x040904B0u, 0x040C04E4u}));
}

TEST(VersionResource, NoVersionResourceRaisesTheReadersError)
{
    const QString cases[] = {
        testpaths::fixture(QStringLiteral("pe/no-version.exe")),
        testpaths::fixture(QStringLiteral("pe/missing-file.exe")),
        testpaths::fixture(QStringLiteral("pe/make-pe-fixtures.sh")), // not an executable
        testpaths::fixture(QStringLiteral("pe")),                     // a folder
        QStringLiteral("/dev/zero"),                                  // endless: must not be read
    };
    for (const QString &path : cases) {
        EXPECT_FALSE(winapi::readVersionInfo(path).has_value()) << path.toStdString();
        try {
            TJclFileVersionInfo reader(path);
            ADD_FAILURE() << "no error for " << path.toStdString();
        } catch (const EJclFileVersionInfoError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("File contains no version information"));
        }
    }
}

// Every broken fixture gives the neutral answer or a partial one; none may crash,
// hang or read outside the file (the suite also runs under the sanitizers).
TEST(VersionResource, BrokenFixturesGiveTheNeutralAnswer)
{
    struct Case { const char *file; const char *version; const char *product; };
    // version "-": no version information at all.
    const Case cases[] = {
        {"broken-truncated-optional-header.exe", "-", ""},
        {"broken-truncated-section-table.exe", "-", ""},
        {"broken-pe-offset-past-end.exe", "-", ""},
        {"broken-section-count.exe", "-", ""},
        {"broken-truncated-resource-data.exe", "-", ""},
        {"broken-resource-rva-past-end.exe", "-", ""},
        {"broken-resource-data-past-end.exe", "-", ""},
        {"broken-resource-data-size.exe", "-", ""},
        {"broken-resource-loop-root.exe", "-", ""},
        {"broken-resource-loop-self.exe", "-", ""},
        {"broken-version-root-length.exe", "-", ""},
        // The real entries come first; the claimed rest stops at the end of the file.
        {"broken-resource-entry-count.exe", "7.5.0.12", "Tunewright Business"},
        // The damaged string table is skipped; the fixed information stays.
        {"broken-version-zero-length-child.exe", "7.5.0.12", ""},
        // The value is cut at its node's end.
        {"broken-version-value-length.exe", "7.5.0.12", "Tunewright Business"},
        {"broken-fixed-info-signature.exe", "none", "Tunewright Business"},
    };
    QStringList seen;
    for (const Case &c : cases) {
        const QString path = testpaths::fixture(QStringLiteral("pe/") + QLatin1String(c.file));
        ASSERT_TRUE(QFile::exists(path)) << c.file;
        seen.append(QLatin1String(c.file));
        const auto info = winapi::readVersionInfo(path);
        if (QLatin1String(c.version) == QLatin1String("-")) {
            EXPECT_FALSE(info.has_value()) << c.file;
            EXPECT_THROW(TJclFileVersionInfo{path}, EJclFileVersionInfoError) << c.file;
            continue;
        }
        ASSERT_TRUE(info.has_value()) << c.file;
        EXPECT_EQ(versionText(*info), QLatin1String(c.version)) << c.file;
        EXPECT_EQ(TJclFileVersionInfo(path).ProductName(), QLatin1String(c.product)) << c.file;
    }
    // A broken fixture added to the folder must be added to the table too.
    const QStringList onDisk = QDir(testpaths::fixture(QStringLiteral("pe")))
                                   .entryList({QStringLiteral("broken-*.exe")}, QDir::Files, QDir::Name);
    seen.sort();
    EXPECT_EQ(onDisk, seen);
}

TEST(VersionResource, EveryTruncationOfAGoodFileIsSafe)
{
    QFile file(testpaths::fixture(QStringLiteral("pe/tunewright-x86.exe")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    winapi::PeImage reference;
    ASSERT_TRUE(reference.load(whole));
    const auto fullBlock = winapi::versionBlock(reference);
    ASSERT_TRUE(fullBlock.has_value());
    // Cut the version block itself at every length: parsing never leaves the bytes.
    for (qsizetype length = 0; length <= fullBlock->size(); ++length) {
        const auto info = winapi::parseVersionBlock(fullBlock->left(length));
        if (length < fullBlock->size())
            EXPECT_FALSE(info.has_value()) << length;
        else
            EXPECT_TRUE(info.has_value());
    }
    // And the whole file at a spread of lengths through the resource section.
    for (qsizetype length = reference.headersEnd(); length < whole.size(); length += 97) {
        winapi::PeImage image;
        if (image.load(whole.left(length)))
            (void)winapi::versionBlock(image);
    }
}

// Every byte of the resource directory and the version block, overwritten in turn
// with values that make lengths, counts and offsets absurd: the reader answers or
// refuses, and never reads outside the file (the sanitizers watch).
TEST(VersionResource, OverwritingAnyResourceByteIsSafe)
{
    const char *files[] = {"tunewright-x86.exe", "multi-language.exe"};
    for (const char *name : files) {
        QFile file(testpaths::fixture(QStringLiteral("pe/") + QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray whole = file.readAll();
        winapi::PeImage reference;
        ASSERT_TRUE(reference.load(whole));
        const auto directory = reference.dataDirectory(winapi::PeImage::dirResource);
        ASSERT_TRUE(directory.has_value());
        const auto start = reference.rvaToOffset(directory->address, 16);
        ASSERT_TRUE(start.has_value());
        const uint64_t end = std::min<uint64_t>(uint64_t(*start) + directory->size, uint64_t(whole.size()));
        const char values[] = {'\x00', '\x01', '\x7F', '\xFF'};
        for (uint64_t at = *start; at < end; ++at) {
            for (char value : values) {
                QByteArray damaged = whole;
                damaged[qsizetype(at)] = value;
                winapi::PeImage image;
                ASSERT_TRUE(image.load(damaged));
                if (const auto block = winapi::versionBlock(image))
                    (void)winapi::parseVersionBlock(*block);
            }
        }
    }
}

// The version of an executable whose headers start far into the file is still found.
TEST(VersionResource, HeadersBeyondTheFirstReadAreFollowed)
{
    QFile source(testpaths::fixture(QStringLiteral("pe/tunewright-x86.exe")));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray whole = source.readAll();
    winapi::PeImage original;
    ASSERT_TRUE(original.load(whole));
    const uint32_t oldOffset = *winapi::readLe32(whole, 0x3C);
    // Move everything from the PE header on to 1 MiB, and the sections' data with it.
    const uint32_t newOffset = 1u << 20;
    const uint32_t shift = newOffset - oldOffset;
    QByteArray moved = whole.left(qsizetype(oldOffset));
    putLe32(moved, 0x3C, newOffset);
    moved.append(QByteArray(qsizetype(shift), '\0'));
    moved.append(whole.mid(qsizetype(oldOffset)));
    const uint64_t sectionTable = original.headersEnd() - original.sections().size() * 40;
    for (size_t i = 0; i < original.sections().size(); ++i) {
        const qsizetype field = qsizetype(sectionTable + i * 40 + 20 + shift);
        putLe32(moved, field, original.sections()[i].rawOffset + shift);
    }
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/far-headers.exe");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(moved);
    out.close();
    const auto info = winapi::readVersionInfo(path);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(versionText(*info), QStringLiteral("7.5.0.12"));
}

// A large file that is no executable, or whose PE header cannot be found, is given
// up after its headers: it is never read whole.
TEST(VersionResource, ALargeFileOfAnotherKindIsNotReadWhole)
{
    QTemporaryDir dir;
    const qint64 size = qint64(64) << 20;
    QByteArray mzOnly("MZ");
    mzOnly.append(QByteArray(0x40 - 2, '\0'));
    putLe32(mzOnly, 0x3C, 0x40);
    QByteArray mzFar = mzOnly;
    putLe32(mzFar, 0x3C, 1u << 20);
    const struct { const char *name; QByteArray head; } cases[] = {
        {"data.bin", QByteArrayLiteral("PK\x03\x04")},
        {"no-pe-signature.exe", mzOnly},
        {"pe-offset-far-in.exe", mzFar},
    };
    for (const auto &c : cases) {
        const QString path = dir.path() + QLatin1Char('/') + QLatin1String(c.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.head);
        ASSERT_TRUE(file.resize(size));
        file.close();
        const auto before = testfiles::bytesReadSoFar();
        if (!before)
            GTEST_SKIP() << "no I/O accounting on this kernel";
        EXPECT_FALSE(winapi::readVersionInfo(path).has_value()) << c.name;
        const auto after = testfiles::bytesReadSoFar();
        ASSERT_TRUE(after.has_value());
        EXPECT_LT(*after - *before, qint64(8) << 20) << c.name;
    }
}
