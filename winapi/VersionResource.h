// The version resource of a Windows executable: fixed file information and string
// tables, read from the file's resource directory with every offset checked.
#pragma once

#include "PeImage.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace winapi {

struct FixedFileInfo
{
    uint32_t signature = 0;
    uint32_t strucVersion = 0;
    uint32_t fileVersionMS = 0;
    uint32_t fileVersionLS = 0;
    uint32_t productVersionMS = 0;
    uint32_t productVersionLS = 0;
    uint32_t fileFlagsMask = 0;
    uint32_t fileFlags = 0;
    uint32_t fileOS = 0;
    uint32_t fileType = 0;
    uint32_t fileSubtype = 0;
    uint32_t fileDateMS = 0;
    uint32_t fileDateLS = 0;
};

// One string table: its language and code page key ("040904B0") and its values in
// file order.
struct VersionStringTable
{
    QString key;
    std::vector<std::pair<QString, QString>> values;
};

struct VersionInfo
{
    // Absent when the block carries none or its signature is wrong.
    std::optional<FixedFileInfo> fixed;
    std::vector<VersionStringTable> stringTables;
    // The "Translation" entries, each (language << 16) | code page.
    std::vector<uint32_t> translations;
};

// The raw version block of IMAGE: the data of the first version resource (name 1
// preferred, then the first language). None when there is no such resource or it
// does not lie within the file.
std::optional<QByteArray> versionBlock(const PeImage &image);

// Parses a version block. None when its root is not a well-formed
// "VS_VERSION_INFO" node; damaged children are skipped.
std::optional<VersionInfo> parseVersionBlock(const QByteArray &block);

// The version information of the file at PATH; none for a missing, unreadable or
// non-PE file, or one without a readable version resource.
std::optional<VersionInfo> readVersionInfo(const QString &path);

} // namespace winapi

// The version-information reader of the class library's companion tools: the
// string values of the file's first language, and an error for a file without
// version information.
class TJclFileVersionInfo
{
public:
    // Raises EJclFileVersionInfoError "File contains no version information" when
    // FILE_NAME has no readable version resource (also when it is missing).
    explicit TJclFileVersionInfo(const QString &fileName);

    // The value of KEY in the chosen string table, without trailing NULs; empty when absent.
    QString value(const QString &key) const;
    QString ProductName() const { return value(QStringLiteral("ProductName")); }
    QString FileDescription() const { return value(QStringLiteral("FileDescription")); }
    QString FileVersion() const { return value(QStringLiteral("FileVersion")); }
    QString ProductVersion() const { return value(QStringLiteral("ProductVersion")); }
    QString CompanyName() const { return value(QStringLiteral("CompanyName")); }

    const winapi::VersionInfo &info() const { return FInfo; }

private:
    winapi::VersionInfo FInfo;
    // Index of the chosen string table in FInfo; none when the file has none.
    std::optional<size_t> FTable;
};
