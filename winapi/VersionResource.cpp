#include "VersionResource.h"

#include "Exceptions.h"

#include <QFile>
#include <QFileInfo>

namespace winapi {

namespace {

constexpr uint32_t kResourceVersion = 16;
constexpr uint32_t kVersionInfoName = 1;
constexpr uint32_t kSubdirectoryFlag = 0x80000000u;
constexpr uint32_t kNameIsStringFlag = 0x80000000u;
constexpr uint32_t kDirectoryHeaderSize = 16;
constexpr uint32_t kDirectoryEntrySize = 8;
constexpr uint32_t kDataEntrySize = 16;
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BDu;
constexpr uint32_t kFixedInfoSize = 13 * 4;
constexpr uint32_t kNodeHeaderSize = 6;
// Enough for the headers of any ordinary executable.
constexpr qint64 kHeadBytes = 64 * 1024;
// The furthest the headers can reach past the PE header's offset: signature, file
// header, the largest optional header and the largest section table.
constexpr uint64_t kMaxHeadersAfterPeOffset = 4 + 20 + 0xFFFF + uint64_t(0xFFFF) * 40;

struct DirectoryEntry
{
    uint32_t name = 0;
    uint32_t target = 0;
};

// The entries of the resource directory at OFFSET (relative to the resource root).
// Entries that leave the file end the list; the list is never longer than the file allows.
std::vector<DirectoryEntry> directoryEntries(const PeImage &image, uint32_t rootRva, uint32_t offset)
{
    std::vector<DirectoryEntry> entries;
    const uint64_t rva = uint64_t(rootRva) + offset;
    if (rva > 0xFFFFFFFFu)
        return entries;
    const auto header = image.rvaToOffset(uint32_t(rva), kDirectoryHeaderSize);
    if (!header)
        return entries;
    const uint32_t count = uint32_t(*readLe16(image.data(), *header + 12)) + *readLe16(image.data(), *header + 14);
    for (uint32_t i = 0; i < count; ++i) {
        const auto name = readLe32(image.data(), uint64_t(*header) + kDirectoryHeaderSize + uint64_t(i) * kDirectoryEntrySize);
        const auto target = readLe32(image.data(), uint64_t(*header) + kDirectoryHeaderSize + uint64_t(i) * kDirectoryEntrySize + 4);
        if (!name || !target)
            break;
        entries.push_back({*name, *target});
    }
    return entries;
}

std::optional<DirectoryEntry> pickById(const std::vector<DirectoryEntry> &entries, uint32_t wantedId)
{
    for (const DirectoryEntry &entry : entries)
        if (!(entry.name & kNameIsStringFlag) && entry.name == wantedId)
            return entry;
    return std::nullopt;
}

// One node of a version block: a length, a value and children, keyed by a name.
struct Node
{
    uint16_t type = 0;
    QString key;
    uint64_t valueOffset = 0;
    uint64_t valueBytes = 0;
    uint64_t childrenOffset = 0;
    uint64_t end = 0;
};

uint64_t align4(uint64_t offset)
{
    return (offset + 3) & ~uint64_t(3);
}

// The node at OFFSET inside [OFFSET, LIMIT); none when its header, length or key
// does not fit.
std::optional<Node> readNode(const QByteArray &block, uint64_t offset, uint64_t limit)
{
    const auto length = readLe16(block, offset);
    const auto valueLength = readLe16(block, offset + 2);
    const auto type = readLe16(block, offset + 4);
    if (!length || !valueLength || !type || *length < kNodeHeaderSize)
        return std::nullopt;
    Node node;
    node.type = *type;
    node.end = offset + *length;
    if (node.end > limit)
        return std::nullopt;
    uint64_t at = offset + kNodeHeaderSize;
    bool terminated = false;
    while (at + 2 <= node.end) {
        const uint16_t unit = *readLe16(block, at);
        at += 2;
        if (unit == 0) {
            terminated = true;
            break;
        }
        node.key.append(QChar(unit));
    }
    if (!terminated)
        return std::nullopt;
    node.valueOffset = std::min(align4(at), node.end);
    // Text values count characters, binary ones bytes; a value may not leave its node.
    const uint64_t wanted = node.type == 1 ? uint64_t(*valueLength) * 2 : *valueLength;
    node.valueBytes = std::min(wanted, node.end - node.valueOffset);
    node.childrenOffset = std::min(align4(node.valueOffset + node.valueBytes), node.end);
    return node;
}

// The children of PARENT in order; a damaged child ends the list.
std::vector<Node> children(const QByteArray &block, const Node &parent)
{
    std::vector<Node> result;
    uint64_t offset = parent.childrenOffset;
    while (offset + kNodeHeaderSize <= parent.end) {
        const auto child = readNode(block, offset, parent.end);
        if (!child)
            break;
        result.push_back(*child);
        offset = align4(child->end);
    }
    return result;
}

QString textValue(const QByteArray &block, const Node &node)
{
    QString text;
    for (uint64_t at = node.valueOffset; at + 2 <= node.valueOffset + node.valueBytes; at += 2)
        text.append(QChar(*readLe16(block, at)));
    while (text.endsWith(QChar(0)))
        text.chop(1);
    return text;
}

} // namespace

std::optional<QByteArray> versionBlock(const PeImage &image)
{
    const auto directory = image.dataDirectory(PeImage::dirResource);
    if (!directory || directory->address == 0)
        return std::nullopt;
    const uint32_t root = directory->address;

    // Type, name, language: three fixed levels, so a directory that points back at
    // itself cannot make the walk go round.
    const auto type = pickById(directoryEntries(image, root, 0), kResourceVersion);
    if (!type || !(type->target & kSubdirectoryFlag))
        return std::nullopt;
    const auto names = directoryEntries(image, root, type->target & ~kSubdirectoryFlag);
    auto name = pickById(names, kVersionInfoName);
    if (!name && !names.empty())
        name = names.front();
    if (!name || !(name->target & kSubdirectoryFlag))
        return std::nullopt;
    const auto languages = directoryEntries(image, root, name->target & ~kSubdirectoryFlag);
    if (languages.empty() || (languages.front().target & kSubdirectoryFlag))
        return std::nullopt;

    const uint64_t dataEntryRva = uint64_t(root) + languages.front().target;
    if (dataEntryRva > 0xFFFFFFFFu)
        return std::nullopt;
    const auto dataEntry = image.rvaToOffset(uint32_t(dataEntryRva), kDataEntrySize);
    if (!dataEntry)
        return std::nullopt;
    const uint32_t dataRva = *readLe32(image.data(), *dataEntry);
    const uint32_t dataSize = *readLe32(image.data(), *dataEntry + 4);
    if (dataSize < kNodeHeaderSize)
        return std::nullopt;
    const auto data = image.rvaToOffset(dataRva, dataSize);
    if (!data)
        return std::nullopt;
    return image.bytesAt(*data, dataSize);
}

std::optional<VersionInfo> parseVersionBlock(const QByteArray &block)
{
    const auto root = readNode(block, 0, uint64_t(block.size()));
    if (!root || root->key != QLatin1String("VS_VERSION_INFO"))
        return std::nullopt;

    VersionInfo info;
    if (root->valueBytes >= kFixedInfoSize && readLe32(block, root->valueOffset) == kFixedInfoSignature) {
        uint32_t fields[13];
        for (int i = 0; i < 13; ++i)
            fields[i] = *readLe32(block, root->valueOffset + uint64_t(i) * 4);
        info.fixed = FixedFileInfo{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6],
                                   fields[7], fields[8], fields[9], fields[10], fields[11], fields[12]};
    }

    for (const Node &section : children(block, *root)) {
        if (section.key == QLatin1String("StringFileInfo")) {
            for (const Node &table : children(block, section)) {
                VersionStringTable strings;
                strings.key = table.key;
                for (const Node &entry : children(block, table))
                    strings.values.emplace_back(entry.key, textValue(block, entry));
                info.stringTables.push_back(std::move(strings));
            }
        } else if (section.key == QLatin1String("VarFileInfo")) {
            for (const Node &var : children(block, section)) {
                if (var.key != QLatin1String("Translation"))
                    continue;
                for (uint64_t at = var.valueOffset; at + 4 <= var.valueOffset + var.valueBytes; at += 4)
                    info.translations.push_back((uint32_t(*readLe16(block, at)) << 16) | *readLe16(block, at + 2));
            }
        }
    }
    return info;
}

std::optional<VersionInfo> readVersionInfo(const QString &path)
{
    // Setup programs carry their payload appended after the last section; the
    // resources lie within the sections, so only the file up to their end is read.
    const QFileInfo fileInfo(path);
    if (!fileInfo.isFile() || fileInfo.size() > qint64(0xFFFFFFFFu))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    PeImage image;
    QByteArray bytes = file.read(kHeadBytes);
    if (!image.load(bytes)) {
        // Headers beyond the first read. Only an executable's are worth reading on
        // for, and only as far as its PE header and section table can reach: a large
        // file of another kind is not read whole.
        const auto peOffset = readLe32(bytes, 0x3C);
        if (bytes.size() < kHeadBytes || !bytes.startsWith("MZ") || !peOffset)
            return std::nullopt;
        const uint64_t headersLimit = uint64_t(*peOffset) + kMaxHeadersAfterPeOffset;
        const uint64_t wanted = std::min(headersLimit, uint64_t(fileInfo.size()));
        if (wanted > uint64_t(bytes.size()))
            bytes += file.read(qint64(wanted) - bytes.size());
        if (!image.load(bytes))
            return std::nullopt;
    }
    uint64_t sectionsEnd = bytes.size();
    for (const PeSection &section : image.sections())
        sectionsEnd = std::max(sectionsEnd, uint64_t(section.rawOffset) + section.rawSize);
    sectionsEnd = std::min(sectionsEnd, uint64_t(fileInfo.size()));
    if (sectionsEnd > uint64_t(bytes.size())) {
        bytes += file.read(qint64(sectionsEnd) - bytes.size());
        if (!image.load(bytes))
            return std::nullopt;
    }
    const auto block = versionBlock(image);
    if (!block)
        return std::nullopt;
    return parseVersionBlock(*block);
}

} // namespace winapi

TJclFileVersionInfo::TJclFileVersionInfo(const QString &fileName)
{
    auto info = winapi::readVersionInfo(fileName);
    if (!info)
        throw EJclFileVersionInfoError(QStringLiteral("File contains no version information"));
    FInfo = std::move(*info);
    if (FInfo.stringTables.empty())
        return;
    // The first language: the table named by the first translation, or the first
    // table when the translations name none.
    FTable = 0;
    if (!FInfo.translations.empty()) {
        const QString wanted = QStringLiteral("%1").arg(FInfo.translations.front(), 8, 16, QLatin1Char('0'));
        for (size_t i = 0; i < FInfo.stringTables.size(); ++i)
            if (FInfo.stringTables[i].key.compare(wanted, Qt::CaseInsensitive) == 0) {
                FTable = i;
                break;
            }
    }
}

QString TJclFileVersionInfo::value(const QString &key) const
{
    if (!FTable)
        return {};
    for (const auto &[name, text] : FInfo.stringTables[*FTable].values)
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return text;
    return {};
}
