#include "IniFiles.h"

#include "AnsiCodePage.h"
#include "FolderLock.h"
#include "LocaleData.h"
#include "WholeFileSave.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <csignal>
#include <optional>
#include <vector>

namespace classlib {

namespace {

const QByteArray kUtf16Bom("\xFF\xFE", 2);
const QByteArray kUtf16BigEndianBom("\xFE\xFF", 2);

// Garbage (binary data, a truncated UTF-16 file read as bytes) holds control characters
// that no INI line has; such lines are neither sections nor keys and are not kept.
bool isGarbled(const QString &line)
{
    for (QChar c : line) {
        if (c.unicode() < 0x20 && c != u'\t')
            return true;
    }
    return false;
}

std::optional<QString> sectionNameOf(const QString &line)
{
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = trimmed.indexOf(u']');
    return trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed();
}

struct KeyLine
{
    QString key;
    QString value;
};

std::optional<KeyLine> keyLineOf(const QString &line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(u';') || trimmed.startsWith(u'['))
        return std::nullopt;
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return std::nullopt;
    const QString key = line.left(eq).trimmed();
    if (key.isEmpty())
        return std::nullopt;
    // Values are kept as written, blanks included, so a text round-trips exactly.
    return KeyLine{key, line.mid(eq + 1)};
}

// A line break inside a value would end its line and let the rest pose as keys or
// sections of its own; control characters become blanks, so one value stays one line.
QString oneLine(QString text)
{
    for (QChar &c : text) {
        if (c.unicode() < 0x20 && c != u'\t')
            c = u' ';
    }
    return text;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// The lines of an INI file as they stand, with lookups by section and key.
class IniDocument
{
public:
    bool unicode = false;   // stored as UTF-16LE
    bool readable = true;   // false: the file exists but could not be read
    QByteArray original;    // the bytes read, to skip rewriting an unchanged file
    std::vector<QString> lines;

    struct Range
    {
        size_t header;
        size_t end; // one past the section's last line
    };

    std::optional<Range> section(const QString &name) const
    {
        for (size_t i = 0; i < lines.size(); ++i) {
            const auto found = sectionNameOf(lines[i]);
            if (found && sameName(*found, name))
                return Range{i, nextHeader(i + 1)};
        }
        return std::nullopt;
    }

    std::optional<size_t> key(const Range &range, const QString &name) const
    {
        for (size_t i = range.header + 1; i < range.end; ++i) {
            const auto line = keyLineOf(lines[i]);
            if (line && sameName(line->key, name))
                return i;
        }
        return std::nullopt;
    }

    std::optional<QString> value(const QString &sectionName, const QString &keyName) const
    {
        const auto range = section(sectionName);
        if (!range)
            return std::nullopt;
        const auto index = key(*range, keyName);
        if (!index)
            return std::nullopt;
        return keyLineOf(lines[*index])->value;
    }

    std::vector<KeyLine> keys(const QString &sectionName) const
    {
        std::vector<KeyLine> out;
        if (const auto range = section(sectionName)) {
            for (size_t i = range->header + 1; i < range->end; ++i) {
                if (auto line = keyLineOf(lines[i]))
                    out.push_back(std::move(*line));
            }
        }
        return out;
    }

    void write(const QString &sectionName, const QString &keyName, const QString &text)
    {
        const auto range = section(sectionName);
        if (!range) {
            lines.push_back(u'[' + sectionName + u']');
            lines.push_back(keyName + u'=' + text);
            return;
        }
        if (const auto index = key(*range, keyName)) {
            lines[*index] = keyLineOf(lines[*index])->key + u'=' + text;
            return;
        }
        // A new key follows the section's last non-blank line, before any blank
        // lines that separate it from the next section.
        size_t at = range->end;
        while (at > range->header + 1 && lines[at - 1].trimmed().isEmpty())
            --at;
        lines.insert(lines.begin() + qsizetype(at), keyName + u'=' + text);
    }

    void erase(const QString &sectionName)
    {
        if (const auto range = section(sectionName))
            lines.erase(lines.begin() + qsizetype(range->header), lines.begin() + qsizetype(range->end));
    }

    void eraseKey(const QString &sectionName, const QString &keyName)
    {
        if (const auto range = section(sectionName)) {
            if (const auto index = key(*range, keyName))
                lines.erase(lines.begin() + qsizetype(*index));
        }
    }

    QByteArray bytes() const
    {
        QString text;
        for (const QString &line : lines)
            text += line + QStringLiteral("\r\n");
        if (!unicode)
            return toAnsi(text);
        QByteArray out = kUtf16Bom;
        out.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        return out;
    }

private:
    size_t nextHeader(size_t from) const
    {
        while (from < lines.size() && !sectionNameOf(lines[from]))
            ++from;
        return from;
    }
};

namespace {

// A file stored as UTF-16 in either byte order is read; it is written back as
// UTF-16LE, the one form this object writes.
QString decode(const QByteArray &bytes, bool &unicode)
{
    const bool bigEndian = bytes.startsWith(kUtf16BigEndianBom);
    unicode = bigEndian || bytes.startsWith(kUtf16Bom);
    if (!unicode)
        return fromAnsi(bytes);
    // A truncated file may end in half a character; that byte is dropped.
    const qsizetype units = (bytes.size() - kUtf16Bom.size()) / 2;
    const int low = bigEndian ? 1 : 0;
    QString text(units, Qt::Uninitialized);
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData() + kUtf16Bom.size());
    for (qsizetype i = 0; i < units; ++i)
        text[i] = QChar(char16_t(data[2 * i + low] | (data[2 * i + 1 - low] << 8)));
    return text;
}

// Files edited elsewhere end their lines with CR LF, LF or a lone CR, even mixed in
// one file; each ends a line, so CR CR LF is a line followed by an empty one. A
// final line break starts no further line.
std::vector<QString> linesOf(const QString &text)
{
    std::vector<QString> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.push_back(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back(text.mid(start));
    return lines;
}

// Test support: a process whose environment names this file is killed half-way
// through writing it, the way a crash or a power loss would stop it.
void interruptIfAsked(const QString &fileName, QSaveFile &file, const QByteArray &bytes)
{
    const QByteArray target = qgetenv("DISPERSA_TEST_KILL_WHILE_WRITING");
    if (target.isEmpty() || QFileInfo(fileName).fileName() != QString::fromLocal8Bit(target))
        return;
    file.write(bytes.left(bytes.size() / 2));
    file.flush();
    std::raise(SIGKILL);
}

// The file as it stands; a missing file is an empty document.
IniDocument loadDocument(const QString &fileName)
{
    IniDocument document;
    const QFileInfo info(fileName);
    if (!info.exists())
        return document;
    QFile file(fileName);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        document.readable = false;
        return document;
    }
    document.original = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        document.readable = false;
        document.original.clear();
        return document;
    }
    const QString text = decode(document.original, document.unicode);
    for (QString &line : linesOf(text)) {
        if (!isGarbled(line))
            document.lines.push_back(std::move(line));
    }
    return document;
}

// Replaces the file with DOCUMENT in one step; raises EIniFileException, leaving the
// file as it was, when that fails (naming the cause, such as a full disk, when the
// writing failed).
void storeDocument(const QString &fileName, IniEncoding encoding, const IniDocument &document)
{
    const QString failure = QStringLiteral("Unable to write to %1").arg(fileName);
    // A file that exists but cannot be read is not replaced by one that lacks its content.
    if (!document.readable)
        throw EIniFileException(failure);
    IniDocument target = document;
    if (encoding == IniEncoding::Unicode)
        target.unicode = true;
    const QByteArray bytes = target.bytes();
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EIniFileException(failure);
    interruptIfAsked(fileName, file, bytes);
    if (const QString cause = winapi::saveWhole(file, bytes); !cause.isEmpty())
        throw EIniFileException(QStringLiteral("%1. %2").arg(failure, cause));
}

} // namespace

QString iniTimeText(const QTime &value)
{
    const TFormatSettings &settings = FormatSettings();
    QString text = FormatDateTime(settings.LongTimeFormat, QDateTime(QDate(1899, 12, 30), value), settings);
    text.replace(QChar(0x202F), u' ');
    for (QChar c : text) {
        if (!isAnsiChar(c)) {
            // The locale writes letters the deployed product cannot read from a
            // code-page-1252 file: 24-hour text says the same with digits alone.
            return FormatDateTime(QStringLiteral("hh:nn:ss"), QDateTime(QDate(1899, 12, 30), value), settings);
        }
    }
    return text;
}

QTime iniTimeFromText(const QString &text)
{
    const TFormatSettings &settings = FormatSettings();
    QString rest = text;
    rest.replace(QChar(0x202F), u' ').replace(QChar(0x00A0), u' ');
    rest = rest.trimmed();
    // The morning or afternoon marker, before or after the digits.
    int marker = 0; // 0 none, 1 morning, 2 afternoon
    const std::pair<QString, int> markers[] = {
        {settings.TimeAMString, 1}, {settings.TimePMString, 2}, {QStringLiteral("AM"), 1}, {QStringLiteral("PM"), 2}};
    for (const auto &[name, kind] : markers) {
        if (name.isEmpty())
            continue;
        if (rest.endsWith(name, Qt::CaseInsensitive)) {
            rest.chop(name.size());
        } else if (rest.startsWith(name, Qt::CaseInsensitive)) {
            rest.remove(0, name.size());
        } else {
            continue;
        }
        marker = kind;
        break;
    }
    rest = rest.trimmed();
    // A date written before the time is not part of the time of day.
    const qsizetype space = rest.lastIndexOf(u' ');
    if (space >= 0)
        rest = rest.mid(space + 1);
    rest.replace(settings.TimeSeparator, u':');
    const QStringList parts = rest.split(u':');
    if (parts.size() < 2 || parts.size() > 3)
        return {};
    int numbers[3] = {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        if (!ok || parts[i].isEmpty())
            return {};
    }
    int hour = numbers[0];
    if (marker != 0) {
        if (hour < 1 || hour > 12)
            return {};
        hour = hour % 12 + (marker == 2 ? 12 : 0);
    }
    const QTime time(hour, numbers[1], numbers[2]);
    return time.isValid() ? time : QTime();
}

namespace {

// Long enough for another copy's change of a small file, short enough that a program
// waiting at its close does not seem to hang.
constexpr std::chrono::milliseconds kLockTimeout{3000};
std::chrono::milliseconds gLockTimeout = kLockTimeout;
std::function<void(const QString &)> gLockBusy;

} // namespace

void changeIniFileExclusively(const QString &fileName, IniEncoding encoding,
                              const std::function<void(const QString &copy)> &edit)
{
    const QString failure = QStringLiteral("Unable to write to %1").arg(fileName);
    // The lock is on the file's folder itself, so no file left beside it (by a copy
    // killed while saving, another user, anything) delays or stops a change; only a
    // live holder does. A folder that cannot be locked at all is changed unlocked: the
    // write then meets its own problems.
    winapi::FolderLock lock(QFileInfo(fileName).absolutePath());
    const auto state = lock.lockWithin(gLockTimeout, [&] {
        if (gLockBusy)
            gLockBusy(fileName);
    });
    if (state == winapi::FolderLock::State::Held)
        throw EIniFileException(failure);
    const IniDocument current = loadDocument(fileName);
    if (!current.readable)
        throw EIniFileException(failure);
    // The copy lies apart from the file, so nothing but the final replacement ever
    // touches the file itself.
    const QTemporaryDir folder;
    if (!folder.isValid())
        throw EIniFileException(failure);
    const QString copy = folder.filePath(QFileInfo(fileName).fileName() + QStringLiteral(".copy"));
    // Converted first, so what EDIT writes is never narrowed to code page 1252 on the way.
    if (QFileInfo::exists(fileName))
        storeDocument(copy, encoding, current);
    edit(copy);
    if (!QFileInfo::exists(copy))
        return;
    storeDocument(fileName, encoding, loadDocument(copy));
}

void setIniLockTimeoutForTesting(std::chrono::milliseconds timeout)
{
    gLockTimeout = timeout < std::chrono::milliseconds(0) ? kLockTimeout : timeout;
}

void setIniLockBusyForTesting(std::function<void(const QString &fileName)> busy)
{
    gLockBusy = std::move(busy);
}

} // namespace classlib

using classlib::IniDocument;

TIniFile::TIniFile(const QString &FileName, classlib::IniEncoding Encoding)
    : FFileName(FileName), FEncoding(Encoding)
{
}

TIniFile::~TIniFile() = default;

IniDocument TIniFile::load() const
{
    if (FPending)
        return *FPending;
    return classlib::loadDocument(FFileName);
}

void TIniFile::store(const IniDocument &document)
{
    classlib::storeDocument(FFileName, FEncoding, document);
}

template <typename Change> void TIniFile::change(Change &&edit)
{
    if (FPending) {
        edit(*FPending);
        return;
    }
    IniDocument document = load();
    const std::vector<QString> before = document.lines;
    edit(document);
    const bool converts = FEncoding == classlib::IniEncoding::Unicode && !document.unicode
        && !document.original.isEmpty();
    if (document.lines == before && !converts)
        return;
    store(document);
}

QString TIniFile::ReadString(const QString &Section, const QString &Ident, const QString &Default) const
{
    return load().value(Section, Ident).value_or(Default);
}

int TIniFile::ReadInteger(const QString &Section, const QString &Ident, int Default) const
{
    const QString text = ReadString(Section, Ident, QString()).trimmed();
    bool ok = false;
    int value = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = int(text.mid(2).toUInt(&ok, 16));
    else
        value = text.toInt(&ok, 10);
    return ok ? value : Default;
}

bool TIniFile::ReadBool(const QString &Section, const QString &Ident, bool Default) const
{
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

QTime TIniFile::ReadTime(const QString &Section, const QString &Ident, const QTime &Default) const
{
    const auto text = load().value(Section, Ident);
    if (!text)
        return Default;
    const QTime time = classlib::iniTimeFromText(*text);
    return time.isValid() ? time : Default;
}

void TIniFile::WriteString(const QString &Section, const QString &Ident, const QString &Value)
{
    change([&](IniDocument &document) {
        document.write(classlib::oneLine(Section), classlib::oneLine(Ident), classlib::oneLine(Value));
    });
}

void TIniFile::WriteInteger(const QString &Section, const QString &Ident, int Value)
{
    WriteString(Section, Ident, QString::number(Value));
}

void TIniFile::WriteBool(const QString &Section, const QString &Ident, bool Value)
{
    WriteString(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::WriteTime(const QString &Section, const QString &Ident, const QTime &Value)
{
    WriteString(Section, Ident, classlib::iniTimeText(Value));
}

QStringList TIniFile::ReadSections() const
{
    QStringList names;
    for (const QString &line : load().lines) {
        if (const auto name = classlib::sectionNameOf(line))
            names.append(*name);
    }
    return names;
}

QStringList TIniFile::ReadSection(const QString &Section) const
{
    QStringList names;
    for (const auto &line : load().keys(Section))
        names.append(line.key);
    return names;
}

QStringList TIniFile::ReadSectionValues(const QString &Section) const
{
    QStringList values;
    for (const auto &line : load().keys(Section))
        values.append(line.key + u'=' + line.value);
    return values;
}

bool TIniFile::SectionExists(const QString &Section) const
{
    return load().section(Section).has_value();
}

bool TIniFile::ValueExists(const QString &Section, const QString &Ident) const
{
    return load().value(Section, Ident).has_value();
}

void TIniFile::EraseSection(const QString &Section)
{
    change([&](IniDocument &document) { document.erase(Section); });
}

void TIniFile::DeleteKey(const QString &Section, const QString &Ident)
{
    change([&](IniDocument &document) { document.eraseKey(Section, Ident); });
}

void TIniFile::BeginUpdate()
{
    if (FUpdateCount++ == 0)
        FPending = std::make_unique<IniDocument>(load());
}

void TIniFile::EndUpdate()
{
    if (FUpdateCount == 0 || --FUpdateCount > 0)
        return;
    const std::unique_ptr<IniDocument> pending = std::move(FPending);
    store(*pending);
}
