/*
 * Chooses the user-interface language at start-up and holds it for the rest of the program.
 * InitLocale turns the registry text into a thread locale, reads that locale back to find the
 * table row, stores the row through setCurrentLocale and then records the code under the current
 * user for this program's path. The stored values can change only until start-up has finished.
 */
#include "vexaLocaleInit.h"

#include "RegistryStore.h"
#include "vexaStartup.h"

#include <QByteArray>
#include <QCoreApplication>

namespace {

TvexaLocaleID currentLocaleIdValue = liNone;
QString currentLocaleCodeValue;

constexpr LCID kEnglish = 1033;
// A size in bytes: room for 256 UTF-16 units, with any terminator included.
constexpr DWORD kLocaleBufferBytes = 512;

QString &programFile()
{
    static QString path;
    return path;
}

// The "Locale" value as text; empty when the key or value is missing or longer than
// the buffer.
QString readLocaleValue()
{
    HKEY key = 0;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\vexa"), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    QByteArray buffer(kLocaleBufferBytes, '\0');
    // Goes in as the buffer's capacity and comes back as the number of bytes read.
    DWORD size = kLocaleBufferBytes;
    const LONG err = RegQueryValueExW(key, QStringLiteral("Locale"), nullptr,
                                      reinterpret_cast<BYTE *>(buffer.data()), &size);
    // Closed before the result is tested, so the failure path does not leak the key.
    RegCloseKey(key);
    if (err != ERROR_SUCCESS)
        return {};
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer.constData()), size / 2);
    // The registry may hand over the string with its terminator, which would make the comparisons
    // with the table fail; the text is cut at the first NUL.
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

void recordLanguageModule()
{
    HKEY key = 0;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, QString::fromUtf16(common::kLocaleOverridesKey), 0, KEY_ALL_ACCESS, &key)
        != ERROR_SUCCESS)
        return;
    const QString &code = CurrentLocaleCode;
    // The size is in bytes and counts the terminator: "fr" is 3 units, so 6 bytes.
    RegSetValueExW(key, common::programFileName(), REG_SZ, reinterpret_cast<const BYTE *>(code.utf16()),
                   DWORD((code.size() + 1) * 2));
    RegCloseKey(key);
}

} // namespace

// Read-only views of the private variables above; other code reads through them, and changes go
// through setCurrentLocale.
const TvexaLocaleID &CurrentLocaleID = currentLocaleIdValue;
const QString &CurrentLocaleCode = currentLocaleCodeValue;

QString LocaleCode(TvexaLocaleID id)
{
    return int(id) < vexaLocaleCount ? QString::fromLatin1(vexaLocales[id].code) : QString();
}

void InitLocale()
{
    const QString value = readLocaleValue();
    bool matched = false;
    for (const TvexaLocaleInfo &row : vexaLocales) {
        // Name and code are equally good: "French", "FR" and "fr" all select locale 1036. An empty
        // value matches no row and leads to English.
        if (value.compare(QLatin1String(row.name), Qt::CaseInsensitive) == 0
            || value.compare(QLatin1String(row.code), Qt::CaseInsensitive) == 0) {
            SetThreadLocale(row.localeId);
            matched = true;
            break;
        }
    }
    if (!matched)
        SetThreadLocale(kEnglish);

    const LCID thread = GetThreadLocale();
    for (int i = 0; i < vexaLocaleCount; ++i) {
        if (vexaLocales[i].localeId == thread) {
            common::setCurrentLocale(TvexaLocaleID(i), QString::fromLatin1(vexaLocales[i].code));
            break;
        }
    }
    // Comes last because it writes the code that the loop above has just set.
    recordLanguageModule();
}

namespace common {

bool setCurrentLocale(TvexaLocaleID id, const QString &code)
{
    if (startupFinished())
        return false;
    currentLocaleIdValue = id;
    currentLocaleCodeValue = code;
    return true;
}

QString programFileName()
{
    // A path set explicitly wins. Otherwise Qt is asked, but only once the application object
    // exists, as applicationFilePath depends on it; before that the result is empty.
    if (programFile().isEmpty() && QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return programFile();
}

void setProgramFileName(const QString &path)
{
    programFile() = path;
}

} // namespace common
