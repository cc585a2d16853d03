// The user-interface language shared by the maker's programs: chosen at start-up
// from the maker's registry key, set as the thread locale and remembered here.
#pragma once

#include "LocaleData.h"

#include <QString>

// The supported languages. The member names keep their historical prefixes.
enum TvexaLocaleID : quint8 {
    liNone,
    liFrench,
    liZulu,
    liDutch,
    liGerman,
    liSpanish,
    liItalian,
    liDanish,
    ilNorwegian,
    ilPortugueseBrazil,
    ilSwedish,
    ilPortuguese,
    ilChineseSimplified,
    ilChineseTraditional,
    ilJapanese,
    ilKorean,
};

struct TvexaLocaleInfo
{
    const char *name;
    const char *code;
    LCID localeId;
};

// Name, code and locale id of each language, indexed by TvexaLocaleID. Both
// Portuguese rows share one locale id, so a lookup by id finds Brazil first.
inline constexpr TvexaLocaleInfo vexaLocales[] = {
    {"English", "en", 1033},
    {"French", "fr", 1036},
    {"Zulu", "zu", 1077},
    {"Dutch", "nl", 1043},
    {"German", "de", 1031},
    {"Spanish", "es", 1034},
    {"Italian", "it", 1040},
    {"Danish", "da", 1030},
    {"Norwegian", "no", 1044},
    {"Portuguese (Brazil)", "pt-BR", 1046},
    {"Swedish", "sv", 1053},
    {"Portuguese", "pt", 1046},
    {"Chinese (Simplified)", "zh-cn", 2052},
    {"Chinese (Traditional)", "zh-tw", 1028},
    {"Japanese", "ja", 1041},
    {"Korean", "ko", 1042},
};
inline constexpr int vexaLocaleCount = int(std::size(vexaLocales));

// The language in use (English until set) and its code (empty until set).
extern const TvexaLocaleID &CurrentLocaleID;
extern const QString &CurrentLocaleCode;

// The code of a language ("fr").
QString LocaleCode(TvexaLocaleID id);

// Chooses the language from the string value "Locale" of HKEY_LOCAL_MACHINE\SOFTWARE\vexa
// (a name or a code, any letter case; English when missing or unknown), sets the
// thread locale and records the language for the program's language-module lookup.
// Start-up runs it first of all.
void InitLocale();

namespace common {

// Start-up only: sets CurrentLocaleID and CurrentLocaleCode together; refused once
// start-up has finished (see vexaStartup.h).
bool setCurrentLocale(TvexaLocaleID id, const QString &code);

// The program's own file, as the language and theme modules name their files after
// it. Tests may pretend to be another program.
QString programFileName();
void setProgramFileName(const QString &path);

// Below HKEY_CURRENT_USER: one string value per program, named by the program's full
// path, holding the code of the language its language module is to be.
inline constexpr char16_t kLocaleOverridesKey[] = u"Software\\Dispersa\\Locales";

} // namespace common
