// File versions: read from a file's version resource, written as the dotted version
// text ("7.5.0.12"), turned into comparable integers and compared.
#pragma once

#include <QString>
#include <QtGlobal>

// Class methods only: no instances, no state. A file without a readable version
// resource reads as 0.0.0.0.
class TvexaFileToolVersionHelpers
{
public:
    TvexaFileToolVersionHelpers() = delete;

    // "major.minor.revision.build", or "major.minor" when ONLY_MAJOR_MINOR.
    static QString GetFileVersionStr(const QString &_FileName, bool OnlyMajorMinor);
    static void GetFileVersionParts(const QString &_FileName, QString &aMajor, QString &aMinor, QString &aRev,
                                    QString &aBuild);
    static void GetFileVersionParts(const QString &_FileName, int &aMajor, int &aMinor, int &aRev, int &aBuild);

    // Major and minor as they are, then revision and build padded with zeros to
    // DIGITS, read as one integer (7.0.5.12 with 2 digits is 70512). A text too long
    // for a 64-bit integer raises EConvertError.
    static qint64 GetFileVersionInt(const QString &AFileName, int aNumDigitsForBuildAndRev = 2);
    // The same for a dotted text, completed to four parts; texts shorter than
    // "0.0.0.0" give 0; the digits must fit a 32-bit integer or EConvertError rises.
    static qint64 GetFileVersionIntFromStrVer(const QString &AStrVer, int aNumDigitsForBuildAndRev = 1);
    static qint64 GetFileVersionDiff(const QString &aFile1, const QString &aFile2, int aNumDigitsForBuildAndRev = 2);

    static int GetFileMajorVersionIntFromStrVer(const QString &aStrVer);
    static QString GetFileMajorMinorVerStrFromStrVer(const QString &aStrVer);

    // Whether the first file's version is higher; false on any failure.
    static bool IsFileNewer(const QString &aNewFile, const QString &aExistingFile);
    // The first non-zero difference of corresponding parts of two four-part texts,
    // or 0 (also when either text has not exactly four parts).
    static int CompareVersionStr(const QString &aVer1, const QString &aVer2);
};

// The version text of FILE_NAME; "0.0.0.0" for a file without version information.
QString GetFileVersionString(const QString &fileName, bool OnlyMajorMinor);
