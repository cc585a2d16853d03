/*
 * Translates shared texts, finds localized variants of files and switches the program to another
 * language. CreateCultureInfo has to run before RegisterSharedTexts, which does nothing without
 * the shared object. TCultureInfo keeps the registered translations in a hash table, while the
 * language itself is kept by the locale code and read here through CurrentLocaleID and
 * CurrentLocaleCode. Looking up a localized file falls back to the plain file name, so its callers
 * get a name in any case.
 */
#include "vexaLocaleTools.h"

#include "LanguageModules.h"
#include "vexaStartup.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

std::shared_ptr<ICultureInfo> cultureInfoValue;

// Only room reserved in advance; the table can grow beyond it.
constexpr int kHashBuckets = 113;

struct SharedText
{
    const char *native;
    int stringId; // the entry of the string table with the same English wording
};

// Texts the maker's components share; their translations come from the string
// table (the language module), the English wording when none is loaded.
constexpr SharedText kSharedTexts[] = {
    {"System", 64590},  {"Necessary", 64585}, {"Unnecessary", 64586},
    {"User Choice", 64587}, {"Dangerous", 64588}, {"Unknown", 64589},
    {"Home", 64582},    {"Homepage", 64583},  {"Wizard", 64584},
};

// The dot counts only after the last slash: in "/a.b/c" the dot at 2 lies before the slash at 4,
// so there is no extension. With neither present both positions are -1 and the answer is -1.
qsizetype extensionStart(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    const qsizetype slash = path.lastIndexOf(u'/');
    return dot > slash ? dot : -1;
}

bool fileExists(const QString &path) { return QFileInfo(path).isFile(); }

// Loads the language module beside the program for LOCALE: the program's name with
// the three-letter language abbreviation as extension, else its first two letters.
HMODULE loadLanguageModuleFor(const QString &program, LCID locale)
{
    const QString abbreviation = GetLocaleInfoW(locale, LOCALE_SABBREVLANGNAME);
    if (abbreviation.isEmpty() || extensionStart(program) < 0)
        return 0;
    // For "/opt/app.exe" and the abbreviation "FRA" this tries "/opt/app.FRA" and then
    // "/opt/app.FR"; the first module that loads wins.
    for (const QString &ext : {abbreviation, abbreviation.left(2)}) {
        if (const HMODULE module = winapi::LoadLanguageModule(common::changeFileExt(program, u'.' + ext)))
            return module;
    }
    return 0;
}

} // namespace

const std::shared_ptr<ICultureInfo> &CultureInfo = cultureInfoValue;

namespace common {

bool setCultureInfo(std::shared_ptr<ICultureInfo> culture)
{
    return setDuringStartup(cultureInfoValue, std::move(culture));
}

// EXT must bring its own dot. A path without an extension gets EXT appended.
QString changeFileExt(const QString &path, const QString &ext)
{
    const qsizetype dot = extensionStart(path);
    return (dot < 0 ? path : path.left(dot)) + ext;
}

QString extractFileExt(const QString &path)
{
    const qsizetype dot = extensionStart(path);
    return dot < 0 ? QString() : path.mid(dot);
}

} // namespace common

TCultureInfo::TCultureInfo()
{
    FHashTable.reserve(kHashBuckets);
}

// Nothing is altered until the language module has loaded, so a return before that point leaves
// the old language fully in force.
void TCultureInfo::Change(TvexaLocaleID ALocaleID)
{
    // The build worker reads the language without a lock, so it stays as start-up
    // left it.
    if (ALocaleID == CurrentLocaleID || int(ALocaleID) >= vexaLocaleCount || common::startupFinished())
        return;
    const QString program = common::programFileName();
    // For French and "/opt/app.exe" the name asked for is "/opt/app.fr", or "/opt/fr/app.fr" when
    // that exists. The file is only tested for existence; the module itself is found by its
    // abbreviation below.
    const QString candidate = GetLocalizedFileName(
        common::changeFileExt(program, u'.' + LocaleCode(ALocaleID)), ALocaleID, false);
    if (!fileExists(candidate))
        return;
    const LCID locale = vexaLocales[ALocaleID].localeId;
    const HMODULE module = loadLanguageModuleFor(program, locale);
    if (!module)
        return;
    winapi::SetLanguageModule(module);
    // The code is kept in step with the language, so help-file names follow the switch.
    common::setCurrentLocale(ALocaleID, LocaleCode(ALocaleID));
    SetThreadLocale(locale);
    // Comes last, so that the forms are translated with the new module, language code and thread
    // locale in place.
    winapi::RetranslateForms();
}

// Keys are case-folded, so letter case does not matter in the lookup. A text that was not
// registered comes back unchanged.
QString TCultureInfo::TranslateNativeString(const QString &ANativeValue)
{
    const auto it = FHashTable.constFind(ANativeValue.toCaseFolded());
    return it == FHashTable.constEnd() ? ANativeValue : it.value();
}

void TCultureInfo::RegisterLocalizedString(const QString &ANativeValue, const QString &ALocalizedValue)
{
    const QString key = ANativeValue.toCaseFolded();
    // The first registration of a text wins; later ones, also those differing only in case, are
    // ignored.
    if (!FHashTable.contains(key))
        FHashTable.insert(key, ALocalizedValue);
}

// English leaves the caller's settings untouched; any other language replaces them as a whole, so
// earlier changes to single fields are lost.
void TCultureInfo::AdjustDateTimeFormat(TFormatSettings &AFormatSettings)
{
    if (CurrentLocaleID == liNone || int(CurrentLocaleID) >= vexaLocaleCount)
        return;
    AFormatSettings = TFormatSettings::Create(vexaLocales[CurrentLocaleID].localeId);
}

QString TCultureInfo::FixupHelpFileName(const QString &AFileName)
{
    if (CurrentLocaleID == liNone)
        return AFileName;
    // In French "manual.chm" gets the new ending "_fr.chm" and becomes "manual_fr.chm".
    return common::changeFileExt(AFileName, u'_' + CurrentLocaleCode + common::extractFileExt(AFileName));
}

QString GetLocalizedFileName(const QString &FileName, TvexaLocaleID LocaleID, bool UseCurrent)
{
    TvexaLocaleID id = LocaleID;
    // With UseCurrent, liNone means the language in use, and if that is English too the name is
    // returned as it is. Without UseCurrent, liNone is taken as English itself and looked up with
    // the code "en".
    if (UseCurrent) {
        if (id == liNone)
            id = CurrentLocaleID;
        if (id == liNone)
            return FileName;
    }
    if (int(id) >= vexaLocaleCount)
        return FileName;
    const QString code = LocaleCode(id);
    const qsizetype slash = FileName.lastIndexOf(u'/');
    // For French and "/opt/app.chm" this tries "/opt/fr/app.chm" first and "/opt/app.fr" second. A
    // name without a slash gives "fr/app.chm", relative to the current folder.
    const QString inSubFolder = FileName.left(slash + 1) + code + u'/' + FileName.mid(slash + 1);
    if (fileExists(inSubFolder))
        return inSubFolder;
    const QString withCodeExt = common::changeFileExt(FileName, u'.' + code);
    if (fileExists(withCodeExt))
        return withCodeExt;
    return FileName;
}

HMODULE LoadResourceLibrary(const QString &FileName)
{
    // liNone together with true selects the language in use.
    return winapi::LoadResourceModule(GetLocalizedFileName(FileName, liNone, true));
}

void CreateCultureInfo()
{
    common::setCultureInfo(std::make_shared<TCultureInfo>());
}

// Each text is translated once, at this call, and the result is stored, so the language module
// must be in place before it.
void RegisterSharedTexts()
{
    if (!CultureInfo)
        return;
    for (const SharedText &text : kSharedTexts)
        CultureInfo->RegisterLocalizedString(QString::fromLatin1(text.native),
                                             QCoreApplication::translate("SharedTexts", text.native));
}
