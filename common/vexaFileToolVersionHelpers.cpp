/*
 * Reads the four 16-bit numbers of a file's version resource, turns them into dotted text,
 * separate integers or one packed integer, and compares versions. Methods that take a file name
 * get their numbers from readFileVersion, which answers zeros when nothing can be read. Methods
 * that take a version text split it at its separators and, where they need numbers, go through
 * parseInteger. That parser reports failure as an empty optional, and the small wrappers around it
 * choose between raising EConvertError and using a fallback. No state is kept here between calls.
 */
#include "vexaFileToolVersionHelpers.h"

#include "SysUtils.h"
#include "VersionResource.h"

#include <QStringList>

#include <limits>
#include <optional>

namespace {

// The zero defaults are also the answer for a file whose version cannot be read, so callers cannot
// tell that case from a real 0.0.0.0.
struct FileVersionNumbers
{
    int major = 0;
    int minor = 0;
    int rev = 0;
    int build = 0;
};

FileVersionNumbers readFileVersion(const QString &fileName)
{
    FileVersionNumbers numbers;
    const auto info = winapi::readVersionInfo(fileName);
    if (!info || !info->fixed)
        return numbers;
    // Each 32-bit half packs two numbers, the first in its high word: 0x00070005 gives major 7 and
    // minor 5. Each part is therefore within 0 to 65535.
    numbers.major = int(info->fixed->fileVersionMS >> 16);
    numbers.minor = int(info->fixed->fileVersionMS & 0xFFFF);
    numbers.rev = int(info->fixed->fileVersionLS >> 16);
    numbers.build = int(info->fixed->fileVersionLS & 0xFFFF);
    return numbers;
}

// Reads TEXT as the class library reads an integer: leading blanks, an optional
// sign, then decimal digits or hexadecimal after "$" or "0x"; nothing may follow.
std::optional<qint64> parseInteger(const QString &text, qint64 low, qint64 high)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    int base = 10;
    if (i < n && text[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == QLatin1Char('0') && (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // Nothing left after the blanks, sign and prefix means there is no number: an empty text, "-"
    // and "0x" all end here.
    if (i >= n)
        return std::nullopt;
    // Accumulate as a magnitude that may reach one past the positive limit.
    const quint64 limit = negative ? quint64(-(low + 1)) + 1 : quint64(high);
    // For the 32-bit range the limit is 2147483647, or 2147483648 after a minus sign. The low
    // bound is raised by one before it is negated because the lowest qint64 has no positive
    // counterpart.
    quint64 value = 0;
    for (; i < n; ++i) {
        // isDigit also accepts digits of other scripts; the ASCII test keeps them out, since
        // subtracting '0' from them would not give their value.
        const int digit = text[i].isDigit() && text[i].unicode() < 128 ? text[i].unicode() - '0'
            : (base == 16 && text[i].toLower() >= QLatin1Char('a') && text[i].toLower() <= QLatin1Char('f'))
            ? text[i].toLower().unicode() - 'a' + 10
            : -1;
        if (digit < 0 || digit >= base)
            return std::nullopt;
        // Tested before multiplying, so the value never passes the limit. With limit 2147483647
        // and value 214748364, a next digit 7 is accepted (2147483640 / 10 = 214748364) and 8 is
        // refused (2147483639 / 10 = 214748363).
        if (value > (limit - quint64(digit)) / quint64(base))
            return std::nullopt;
        value = value * quint64(base) + quint64(digit);
    }
    // The magnitude 9223372036854775808 does not fit a qint64, so one is taken off before the cast
    // and once more after negating. For "-0" the value - 1 wraps round and casts to -1, which
    // still gives 0.
    return negative ? -qint64(value - 1) - 1 : qint64(value);
}

qint64 strToInt64(const QString &text)
{
    const auto value = parseInteger(text, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    if (!value)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return *value;
}

int strToInt(const QString &text)
{
    const auto value = parseInteger(text, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    if (!value)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return int(*value);
}

// Malformed and out-of-range texts both give the fallback; nothing is thrown for them.
int strToIntDef(const QString &text, int fallback)
{
    const auto value = parseInteger(text, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    return value ? int(*value) : fallback;
}

// Pads but does not cut: 5 with 2 digits gives "05", while 123 with 2 digits stays "123".
QString padded(qint64 number, int digits)
{
    QString text = QString::number(number);
    if (text.size() < digits)
        text.prepend(QString(digits - text.size(), QLatin1Char('0')));
    return text;
}

// Counts the control characters below the space as blanks too, tabs and line ends included.
bool isBlank(QChar c)
{
    return c.unicode() <= 0x20;
}

// The class library's delimited splitting: SEPARATOR and blanks both end a part,
// blanks around a separator do not make parts of their own, and two separators in
// a row leave an empty part between them.
QStringList splitDelimited(const QString &text, QChar separator)
{
    QStringList parts;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isBlank(text[i]))
        ++i;
    // "7 . 5" gives "7" and "5"; "7..5" gives "7", an empty part and "5". Each round starts on a
    // non-blank character and consumes a part, a separator or both, so the loop ends.
    while (i < n) {
        const qsizetype start = i;
        while (i < n && text[i] != separator && !isBlank(text[i]))
            ++i;
        parts.append(text.mid(start, i - start));
        while (i < n && isBlank(text[i]))
            ++i;
        if (i < n && text[i] == separator) {
            ++i;
            while (i < n && isBlank(text[i]))
                ++i;
            // A separator at the very end still opens a last, empty part: "7." gives "7" and "".
            if (i == n)
                parts.append(QString());
        }
    }
    return parts;
}

} // namespace

QString TvexaFileToolVersionHelpers::GetFileVersionStr(const QString &_FileName, bool OnlyMajorMinor)
{
    QString major, minor, rev, build;
    GetFileVersionParts(_FileName, major, minor, rev, build);
    if (OnlyMajorMinor)
        return QStringLiteral("%1.%2").arg(major, minor);
    return QStringLiteral("%1.%2.%3.%4").arg(major, minor, rev, build);
}

void TvexaFileToolVersionHelpers::GetFileVersionParts(const QString &_FileName, QString &aMajor, QString &aMinor,
                                                      QString &aRev, QString &aBuild)
{
    // The int variables select the integer overload, which does the actual reading.
    int major, minor, rev, build;
    GetFileVersionParts(_FileName, major, minor, rev, build);
    aMajor = QString::number(major);
    aMinor = QString::number(minor);
    aRev = QString::number(rev);
    aBuild = QString::number(build);
}

void TvexaFileToolVersionHelpers::GetFileVersionParts(const QString &_FileName, int &aMajor, int &aMinor, int &aRev,
                                                      int &aBuild)
{
    const FileVersionNumbers numbers = readFileVersion(_FileName);
    aMajor = numbers.major;
    aMinor = numbers.minor;
    aRev = numbers.rev;
    aBuild = numbers.build;
}

// A file without a readable version gives 0. Four parts of five digits each would make 20 digits,
// more than a qint64 holds, and strToInt64 then throws.
qint64 TvexaFileToolVersionHelpers::GetFileVersionInt(const QString &AFileName, int aNumDigitsForBuildAndRev)
{
    const FileVersionNumbers v = readFileVersion(AFileName);
    return strToInt64(QString::number(v.major) + QString::number(v.minor) + padded(v.rev, aNumDigitsForBuildAndRev)
                      + padded(v.build, aNumDigitsForBuildAndRev));
}

qint64 TvexaFileToolVersionHelpers::GetFileVersionIntFromStrVer(const QString &AStrVer, int aNumDigitsForBuildAndRev)
{
    QStringList parts = AStrVer.split(QLatin1Char('.'));
    while (parts.size() < 4)
        parts.append(QStringLiteral("0"));
    const QString completed = parts.join(QLatin1Char('.'));
    // Four one-digit parts and three dots take 7 characters, so a shorter text has at least one
    // empty part. An empty input becomes ".0.0.0", 6 characters, and leaves here.
    if (completed.size() < 7)
        return 0;
    parts = completed.split(QLatin1Char('.'));
    // Revision and build fall back to 0 when they are not numbers, but major and minor go in as
    // raw text, so a letter in them makes strToInt throw.
    const QString joined = parts[0] + parts[1] + padded(strToIntDef(parts[2], 0), aNumDigitsForBuildAndRev)
        + padded(strToIntDef(parts[3], 0), aNumDigitsForBuildAndRev);
    // Parsed in 32 bits although the result is 64 bits wide: "10.0.19041.3636" joins to
    // 100190413636 and raises EConvertError.
    return qint64(strToInt(joined));
}

// Positive when the first file's packed integer is larger. The packed integers are never negative,
// so the subtraction cannot overflow; an EConvertError from either one reaches the caller.
qint64 TvexaFileToolVersionHelpers::GetFileVersionDiff(const QString &aFile1, const QString &aFile2,
                                                       int aNumDigitsForBuildAndRev)
{
    return GetFileVersionInt(aFile1, aNumDigitsForBuildAndRev) - GetFileVersionInt(aFile2, aNumDigitsForBuildAndRev);
}

// Blank text, an empty first part and a first part that is not a number all give 0.
int TvexaFileToolVersionHelpers::GetFileMajorVersionIntFromStrVer(const QString &aStrVer)
{
    const QStringList parts = splitDelimited(aStrVer, QLatin1Char('.'));
    if (parts.isEmpty())
        return 0;
    return strToIntDef(parts.front(), 0);
}

// Accepts the comma form as well: "7, 5, 0, 12" gives "7.5". The dot wins when both separators
// occur, and the parts are passed on as text without a check that they are numbers.
QString TvexaFileToolVersionHelpers::GetFileMajorMinorVerStrFromStrVer(const QString &aStrVer)
{
    QChar separator;
    if (aStrVer.contains(QLatin1Char('.')))
        separator = QLatin1Char('.');
    else if (aStrVer.contains(QLatin1Char(',')))
        separator = QLatin1Char(',');
    else
        return QStringLiteral("0.0");
    const QStringList parts = splitDelimited(aStrVer, separator);
    if (parts.size() < 2)
        return QStringLiteral("0.0");
    return parts[0] + QLatin1Char('.') + parts[1];
}

bool TvexaFileToolVersionHelpers::IsFileNewer(const QString &aNewFile, const QString &aExistingFile)
{
    try {
        const QStringList fresh = GetFileVersionStr(aNewFile, false).split(QLatin1Char('.'));
        const QStringList existing = GetFileVersionStr(aExistingFile, false).split(QLatin1Char('.'));
        if (fresh.size() != 4 || existing.size() != 4)
            return false;
        for (int i = 0; i < 4; ++i) {
            const int difference = strToIntDef(fresh[i], 0) - strToIntDef(existing[i], 0);
            if (difference != 0)
                return difference > 0;
        }
        return false;
    } catch (...) {
        return false;
    }
}

int TvexaFileToolVersionHelpers::CompareVersionStr(const QString &aVer1, const QString &aVer2)
{
    try {
        const QStringList first = aVer1.split(QLatin1Char('.'));
        const QStringList second = aVer2.split(QLatin1Char('.'));
        if (first.size() != 4 || second.size() != 4)
            return 0;
        for (int i = 0; i < 4; ++i) {
            // In 64 bits: two parts at the ends of the integer range must not overflow.
            const qint64 difference = qint64(strToIntDef(first[i], 0)) - strToIntDef(second[i], 0);
            // Clamping keeps the sign: 2147483647 minus -2147483648 is 4294967295, which a plain
            // cast to int would turn into -1.
            if (difference != 0)
                return int(std::clamp<qint64>(difference, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
        }
        return 0;
    } catch (...) {
        return 0;
    }
}

QString GetFileVersionString(const QString &fileName, bool OnlyMajorMinor)
{
    return TvexaFileToolVersionHelpers::GetFileVersionStr(fileName, OnlyMajorMinor);
}
