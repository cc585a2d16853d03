/*
 * Walks a PE file's header chain once, from the DOS header over the PE signature, COFF header and
 * optional header to the section table, and keeps the offsets and sections it finds. The later
 * lookups work from those kept values and the shared bytes without parsing again, so they describe
 * a file only after load() has answered true. All multi-byte fields go through two little-endian
 * readers that answer none past the end of the buffer.
 */
#include "PeImage.h"

#include <QFile>
#include <QFileInfo>

namespace winapi {

namespace {

constexpr uint16_t kDosMagic = 0x5A4D;        // "MZ"
constexpr uint32_t kPeSignature = 0x00004550; // "PE\0\0"
constexpr uint16_t kOptionalMagic32 = 0x10B;
constexpr uint16_t kOptionalMagic64 = 0x20B;
constexpr uint32_t kCoffHeaderSize = 20;
constexpr uint32_t kSectionHeaderSize = 40;
// More directories than this are not defined; a larger count is corruption.
constexpr uint32_t kMaxDataDirectories = 16;

} // namespace

// Compares the bytes left instead of computing offset + 2, which could wrap for a huge offset. In
// a 10-byte buffer offset 8 is the last that works; offset 9 leaves one byte and gives none.
std::optional<uint16_t> readLe16(const QByteArray &data, uint64_t offset)
{
    if (offset > uint64_t(data.size()) || uint64_t(data.size()) - offset < 2)
        return std::nullopt;
    const auto *p = reinterpret_cast<const unsigned char *>(data.constData() + offset);
    return uint16_t(p[0] | (p[1] << 8));
}

std::optional<uint32_t> readLe32(const QByteArray &data, uint64_t offset)
{
    if (offset > uint64_t(data.size()) || uint64_t(data.size()) - offset < 4)
        return std::nullopt;
    const auto *p = reinterpret_cast<const unsigned char *>(data.constData() + offset);
    // Each byte is widened before its shift, because a top byte of 0x80 or more shifted by 24
    // would not fit a signed int.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Always answers false, so a parsing step can record its message and leave load() in one
// statement.
bool PeImage::fail(const QString &message)
{
    FError = message;
    FSections.clear();
    return false;
}

bool PeImage::loadFile(const QString &path)
{
    // Only regular files: a device or a pipe could stream without end, and a PE
    // file's offsets cannot reach past 4 GiB.
    const QFileInfo info(path);
    if (!info.isFile())
        return fail(QStringLiteral("Cannot open file \"%1\". Not a regular file").arg(path));
    if (info.size() > qint64(0xFFFFFFFFu))
        return fail(QStringLiteral("File \"%1\" is too large for an executable").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    return load(file.readAll());
}

bool PeImage::load(const QByteArray &data)
{
    FData = data;
    FError.clear();
    FSections.clear();

    // An empty optional never equals a value, so a file too short for the field is refused here as
    // well.
    if (readLe16(FData, 0) != kDosMagic)
        return fail(QStringLiteral("Not an executable file (no MZ header)"));
    const auto peOffset = readLe32(FData, 0x3C);
    if (!peOffset || readLe32(FData, *peOffset) != kPeSignature)
        return fail(QStringLiteral("Not a PE file (no PE signature)"));

    // Header positions are summed in 64 bits, so a large offset taken from the file cannot wrap
    // back to a small one.
    const uint64_t coff = uint64_t(*peOffset) + 4;
    const auto machine = readLe16(FData, coff);
    const auto sectionCount = readLe16(FData, coff + 2);
    const auto optionalSize = readLe16(FData, coff + 16);
    if (!machine || !sectionCount || !optionalSize)
        return fail(QStringLiteral("Truncated PE file header"));
    FMachine = *machine;

    const uint64_t optional = coff + kCoffHeaderSize;
    const auto magic = readLe16(FData, optional);
    if (magic != kOptionalMagic32 && magic != kOptionalMagic64)
        return fail(QStringLiteral("Unknown optional header"));
    FIs64 = magic == kOptionalMagic64;

    // Offsets inside the optional header differ between PE32 and PE32+.
    const uint64_t sizeOfHeadersOffset = optional + 60;
    const uint64_t checksumOffset = optional + 64;
    // PE32+ drops one 4-byte field but widens five others from 4 to 8 bytes, which moves the count
    // 16 bytes further: 92 becomes 108.
    const uint64_t rvaCountOffset = optional + (FIs64 ? 108 : 92);
    const auto sizeOfHeaders = readLe32(FData, sizeOfHeadersOffset);
    const auto rvaCount = readLe32(FData, rvaCountOffset);
    // The count must lie inside the declared optional header; the subtraction in the clamp below
    // relies on this to stay non-negative.
    if (!sizeOfHeaders || !rvaCount || rvaCountOffset + 4 > optional + *optionalSize)
        return fail(QStringLiteral("Truncated optional header"));
    FSizeOfHeaders = *sizeOfHeaders;
    FChecksumOffset = uint32_t(checksumOffset);
    FDataDirOffset = uint32_t(rvaCountOffset + 4);
    FNumberOfRvaAndSizes = std::min(*rvaCount, kMaxDataDirectories);
    // Keeps only whole entries that fit the header. A PE32 header of 136 bytes has 40 left after
    // offset 96, so a count of 16 becomes 5.
    if (uint64_t(FDataDirOffset) + uint64_t(FNumberOfRvaAndSizes) * 8 > optional + *optionalSize)
        FNumberOfRvaAndSizes = uint32_t((optional + *optionalSize - FDataDirOffset) / 8);

    const uint64_t sectionTable = optional + *optionalSize;
    const uint64_t sectionTableEnd = sectionTable + uint64_t(*sectionCount) * kSectionHeaderSize;
    // Past this check the whole optional header and section table are known to be in the file,
    // which is why the reads in the loop and in dataDirectory() are dereferenced untested.
    if (sectionTableEnd > uint64_t(FData.size()))
        return fail(QStringLiteral("Truncated section table"));
    FHeadersEnd = uint32_t(sectionTableEnd);

    FSections.reserve(*sectionCount);
    for (uint64_t entry = sectionTable; entry < sectionTableEnd; entry += kSectionHeaderSize) {
        PeSection section;
        section.name = FData.mid(qsizetype(entry), 8);
        // Short names are padded with NULs, while a name of exactly eight characters has no
        // terminator, hence the bounded length.
        section.name.truncate(qsizetype(qstrnlen(section.name.constData(), 8)));
        section.virtualSize = *readLe32(FData, entry + 8);
        section.virtualAddress = *readLe32(FData, entry + 12);
        section.rawSize = *readLe32(FData, entry + 16);
        section.rawOffset = *readLe32(FData, entry + 20);
        FSections.push_back(section);
    }
    return true;
}

std::optional<uint32_t> PeImage::dataDirectoryEntryOffset(int index) const
{
    if (index < 0 || uint32_t(index) >= FNumberOfRvaAndSizes)
        return std::nullopt;
    return FDataDirOffset + uint32_t(index) * 8;
}

std::optional<PeDataDirectory> PeImage::dataDirectory(int index) const
{
    const auto entry = dataDirectoryEntryOffset(index);
    if (!entry)
        return std::nullopt;
    return PeDataDirectory{*readLe32(FData, *entry), *readLe32(FData, *entry + 4)};
}

// The first section that covers the RVA decides. With virtualAddress 0x1000, virtualSize 0x500,
// rawOffset 0x600 and rawSize 0x400, RVA 0x1100 maps to 0x700, while 0x1450 is in the section but
// has no bytes in the file.
std::optional<uint32_t> PeImage::rvaToOffset(uint32_t rva, uint32_t length) const
{
    for (const PeSection &section : FSections) {
        const uint64_t extent = std::max(section.virtualSize, section.rawSize);
        if (rva < section.virtualAddress || uint64_t(rva) >= uint64_t(section.virtualAddress) + extent)
            continue;
        const uint64_t delta = rva - section.virtualAddress;
        if (delta + length > section.rawSize)
            return std::nullopt; // lies in the zero-filled tail, not in the file
        const uint64_t offset = uint64_t(section.rawOffset) + delta;
        // load() stores a section's raw range unchecked, so it is held against the real file size
        // here.
        if (offset + length > uint64_t(FData.size()))
            return std::nullopt;
        return uint32_t(offset);
    }
    return std::nullopt;
}

// A length of 0 exactly at the end of the file gives an empty array, not none.
std::optional<QByteArray> PeImage::bytesAt(uint64_t offset, uint64_t length) const
{
    if (offset > uint64_t(FData.size()) || uint64_t(FData.size()) - offset < length)
        return std::nullopt;
    return FData.mid(qsizetype(offset), qsizetype(length));
}

} // namespace winapi
