// A bounds-checked reader of Windows executables (PE files): headers, sections and
// data directories. Version resources and Authenticode signatures build on it.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace winapi {

struct PeSection
{
    QByteArray name;
    uint32_t virtualAddress = 0;
    uint32_t virtualSize = 0;
    uint32_t rawOffset = 0;
    uint32_t rawSize = 0;
};

struct PeDataDirectory
{
    uint32_t address = 0; // an RVA, except for the certificate table (a file offset)
    uint32_t size = 0;
};

// The parsed headers of one PE file held in memory. Every accessor checks its
// offsets against the file's size; a malformed file makes load() fail with a
// message and never reads outside the bytes.
class PeImage
{
public:
    enum DirectoryIndex : int { dirResource = 2, dirSecurity = 4 };

    // Parses DATA (kept by value: QByteArray shares, so this is cheap).
    // Answers false with errorString() set when DATA is not a well-formed PE file.
    bool load(const QByteArray &data);
    // Reads the file at PATH and parses it.
    bool loadFile(const QString &path);

    const QByteArray &data() const { return FData; }
    const QString &errorString() const { return FError; }

    bool is64Bit() const { return FIs64; }
    uint16_t machine() const { return FMachine; }
    // File offset of the optional header's CheckSum field.
    uint32_t checksumOffset() const { return FChecksumOffset; }
    // File offset of the data-directory entry INDEX (8 bytes: address, size).
    std::optional<uint32_t> dataDirectoryEntryOffset(int index) const;
    // File offset just past the section table: the end of the headers.
    uint32_t headersEnd() const { return FHeadersEnd; }
    uint32_t sizeOfHeaders() const { return FSizeOfHeaders; }

    std::optional<PeDataDirectory> dataDirectory(int index) const;
    const std::vector<PeSection> &sections() const { return FSections; }

    // Maps an RVA to a file offset inside a section's raw data, with LENGTH bytes
    // available there; none when it falls outside the file or any section.
    std::optional<uint32_t> rvaToOffset(uint32_t rva, uint32_t length = 0) const;
    // LENGTH bytes at file offset OFFSET, or none when they leave the file.
    std::optional<QByteArray> bytesAt(uint64_t offset, uint64_t length) const;

private:
    bool fail(const QString &message);

    QByteArray FData;
    QString FError;
    bool FIs64 = false;
    uint16_t FMachine = 0;
    uint32_t FChecksumOffset = 0;
    uint32_t FDataDirOffset = 0;
    uint32_t FNumberOfRvaAndSizes = 0;
    uint32_t FHeadersEnd = 0;
    uint32_t FSizeOfHeaders = 0;
    std::vector<PeSection> FSections;
};

// Little-endian reads from a byte buffer; none when the value leaves the buffer.
std::optional<uint16_t> readLe16(const QByteArray &data, uint64_t offset);
std::optional<uint32_t> readLe32(const QByteArray &data, uint64_t offset);

} // namespace winapi
