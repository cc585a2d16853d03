// The culture object of the maker's programs: registered translations of shared
// texts, the current language's date and time formats, language-specific file names,
// and switching the running program to another language.
#pragma once

#include "LocaleData.h"
#include "ResourceModules.h"
#include "vexaLocaleInit.h"

#include <QHash>
#include <QString>

#include <memory>

inline constexpr char IID_ICultureInfo[] = "{E1ABE05B-FCB4-4D63-A1EC-570E6BECAE4C}";

class ICultureInfo
{
public:
    virtual ~ICultureInfo() = default;
    // Switches the running program to ALOCALEID when its language module is there;
    // otherwise nothing changes. Once start-up has finished the language is fixed
    // and nothing changes either.
    virtual void Change(TvexaLocaleID ALocaleID) = 0;
    // The translation registered for ANATIVEVALUE (any letter case), else the value.
    virtual QString TranslateNativeString(const QString &ANativeValue) = 0;
    // Stores a translation; the first one registered for a text stays.
    virtual void RegisterLocalizedString(const QString &ANativeValue, const QString &ALocalizedValue) = 0;
    // For a language other than English, every field becomes that language's.
    virtual void AdjustDateTimeFormat(TFormatSettings &AFormatSettings) = 0;
    // X.chm becomes X_fr.chm for French; unchanged for English.
    virtual QString FixupHelpFileName(const QString &AFileName) = 0;
};

class TCultureInfo : public ICultureInfo
{
public:
    TCultureInfo();
    void Change(TvexaLocaleID ALocaleID) override;
    QString TranslateNativeString(const QString &ANativeValue) override;
    void RegisterLocalizedString(const QString &ANativeValue, const QString &ALocalizedValue) override;
    void AdjustDateTimeFormat(TFormatSettings &AFormatSettings) override;
    QString FixupHelpFileName(const QString &AFileName) override;

private:
    // Native text, case-folded -> its translation.
    QHash<QString, QString> FHashTable;
};

// The one culture object, created at start-up.
extern const std::shared_ptr<ICultureInfo> &CultureInfo;

// The variant of FILENAME for a language: a sub-folder named by the language code,
// then the name with the code as its extension; the first that exists, else
// FILENAME. With USECURRENT, liNone means the current language, and English answers
// FILENAME unchanged.
QString GetLocalizedFileName(const QString &FileName, TvexaLocaleID LocaleID, bool UseCurrent);

// Loads the current language's variant of the resource library FILENAME; 0 on failure.
HMODULE LoadResourceLibrary(const QString &FileName);

// Start-up: creates CultureInfo, and later registers the shared texts with it.
void CreateCultureInfo();
void RegisterSharedTexts();

namespace common {

// Start-up only: sets CultureInfo; refused once start-up has finished.
bool setCultureInfo(std::shared_ptr<ICultureInfo> culture);

// PATH with its extension (from the last '.' of the file name) replaced by EXT;
// a name without extension gets EXT appended.
QString changeFileExt(const QString &path, const QString &ext);
// The extension of PATH's file name with its '.', or empty.
QString extractFileExt(const QString &path);

} // namespace common
