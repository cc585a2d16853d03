/*
 * Checks how the language is chosen from the registry, how it shapes file names, texts and date
 * formats, and how a running program switches to another one. The code under test keeps its state
 * in process-wide globals: the current locale ID and code, the thread locale, the program's file
 * name and the loaded language module. The fixture therefore saves the locale before a test and
 * resets all of these afterwards. A test puts the globals into a known starting language, makes
 * the call, and compares the globals or the returned text. Switching is observed through a real
 * widget that counts its language-change events.
 */
#include "LanguageModules.h"
#include "TempRegistry.h"
#include "TestPaths.h"
#include "vexaLocaleInit.h"
#include "vexaLocaleTools.h"
#include "vexaRegistryTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Leaves the language, the thread locale and the program's name as they were.
class Locale : public testing::Test
{
protected:
    void SetUp() override
    {
        FId = CurrentLocaleID;
        FCode = CurrentLocaleCode;
        FThread = GetThreadLocale();
    }
    void TearDown() override
    {
        // 0 stands for no module. A test that switched to French would otherwise leave its
        // translations to the next test.
        winapi::SetLanguageModule(0);
        common::setCurrentLocale(FId, FCode);
        SetThreadLocale(FThread);
        common::setProgramFileName(QString());
    }

    // Writes the installer's language choice ("Locale" below HKLM\SOFTWARE\vexa).
    static void setLocaleValue(const QString *value)
    {
        TvexaRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        // A failed ASSERT only leaves this helper, not the test that called it, so the test goes
        // on and fails at its own checks.
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\SOFTWARE\\vexa"), true));
        // With a null pointer the key is still created but holds no value, which keeps "no value"
        // apart from "empty value".
        if (value) {
            ASSERT_TRUE(reg.WriteString(QStringLiteral("Locale"), *value));
        }
    }

    // Derives the code from the ID, so a test cannot start from a pair that disagrees.
    static void useLanguage(TvexaLocaleID id)
    {
        common::setCurrentLocale(id, LocaleCode(id));
    }

    // Creates an empty file, or empties an existing one. The folders come first because opening a
    // file does not create them.
    static void touch(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    testsupport::TempRegistry store;
    TvexaLocaleID FId = liNone;
    QString FCode;
    LCID FThread = 0;
};

} // namespace

TEST_F(Locale, IsChosenFromTheRegistryByNameOrCodeInAnyCase)
{
    struct Case { const char *value; TvexaLocaleID id; const char *code; LCID thread; };
    // Names and codes match in any case: "Fr" gives liFrench, "fr" and thread locale 1036. An
    // unknown, empty or absent value gives liNone, which here means English with "en" and 1033.
    const Case cases[] = {
        {"FRENCH", liFrench, "fr", 1036},
        {"Fr", liFrench, "fr", 1036},
        {"portuguese", ilPortugueseBrazil, "pt-BR", 1046},
        {"pt", ilPortugueseBrazil, "pt-BR", 1046},
        {"PT-br", ilPortugueseBrazil, "pt-BR", 1046},
        {"Chinese (Traditional)", ilChineseTraditional, "zh-tw", 1028},
        {"no", ilNorwegian, "no", 1044},
        {"Klingon", liNone, "en", 1033},
        {"", liNone, "en", 1033},
        {nullptr, liNone, "en", 1033},
    };
    const QString program = QStringLiteral("/opt/vexa/dispersa");
    // Has to be set before InitLocale, which records the language under this name.
    common::setProgramFileName(program);
    for (const Case &c : cases) {
        // A new registry for each case. The null case writes nothing, so it would otherwise find
        // the value of the case before it.
        testsupport::TempRegistry fresh;
        const QString value = QString::fromUtf8(c.value ? c.value : "");
        setLocaleValue(c.value ? &value : nullptr);
        // No case expects German, so an InitLocale that changed nothing would fail here.
        useLanguage(liGerman);
        InitLocale();
        EXPECT_EQ(CurrentLocaleID, c.id) << (c.value ? c.value : "(no value)");
        EXPECT_EQ(CurrentLocaleCode, QString::fromLatin1(c.code)) << (c.value ? c.value : "(no value)");
        EXPECT_EQ(GetThreadLocale(), c.thread) << (c.value ? c.value : "(no value)");
        // The language is recorded for this program's language-module lookup.
        EXPECT_EQ(ReadRegString(QString::fromUtf16(common::kLocaleOverridesKey), program, HKEY_CURRENT_USER),
                  QString::fromLatin1(c.code));
    }
}

TEST_F(Locale, AValueLongerThanItsBufferOrAMissingKeyMeansEnglish)
{
    // 306 characters. A reader that cut the text to its buffer and trimmed it would still find
    // "French", so the result shows that the whole value is rejected.
    const QString longValue = QStringLiteral("French") + QString(300, u' ');
    setLocaleValue(&longValue);
    useLanguage(liGerman);
    InitLocale();
    EXPECT_EQ(CurrentLocaleID, liNone);

    // From here on there is no vexa key at all. German is set again because the first InitLocale
    // already left liNone behind.
    testsupport::TempRegistry empty;
    useLanguage(liGerman);
    InitLocale();
    EXPECT_EQ(CurrentLocaleID, liNone);
    EXPECT_EQ(CurrentLocaleCode, QStringLiteral("en"));
}

TEST_F(Locale, AStandardUserStillGetsTheLanguageAndWritesNothingToTheMachine)
{
    const QString french = QStringLiteral("French");
    setLocaleValue(&french);
    // Only after the value is written, since setLocaleValue asserts that its own write succeeds.
    store.makeReadOnly(HKEY_LOCAL_MACHINE);
    InitLocale();
    EXPECT_EQ(CurrentLocaleID, liFrench);
}

TEST_F(Locale, HelpFileNamesGetTheLanguageCodeBeforeTheExtension)
{
    struct Case { TvexaLocaleID language; const char *given; const char *expected; };
    // The code goes before the extension of the file name only. The dot in the folder "p.d" is no
    // extension, so "/opt/p.d/Help" gets "_fr" at its end.
    const Case cases[] = {
        {liNone, "/opt/p/Help.chm", "/opt/p/Help.chm"},
        {liNone, "/opt/p/Help", "/opt/p/Help"},
        {liFrench, "/opt/p/Help.chm", "/opt/p/Help_fr.chm"},
        {liFrench, "/opt/p/Help", "/opt/p/Help_fr"},
        {liFrench, "/opt/p.d/Help", "/opt/p.d/Help_fr"},
        {ilPortugueseBrazil, "Help.chm", "Help_pt-BR.chm"},
    };
    // One object serves all cases, so the name must follow the language current at the call, not
    // the one at construction.
    TCultureInfo culture;
    for (const Case &c : cases) {
        useLanguage(c.language);
        EXPECT_EQ(culture.FixupHelpFileName(QString::fromLatin1(c.given)), QString::fromLatin1(c.expected)) << c.given;
    }
}

TEST_F(Locale, LocalizedFileNamesPreferTheLanguageFolderThenTheCodeExtension)
{
    QTemporaryDir dir;
    const QString base = dir.path() + QStringLiteral("/Quorvane.dll");
    // The variants are added from the least to the most preferred, so each new file must win over
    // those already there.
    touch(base);
    useLanguage(liFrench);
    EXPECT_EQ(GetLocalizedFileName(base, liNone, true), base) << "no variant exists";

    touch(dir.path() + QStringLiteral("/Quorvane.fr"));
    EXPECT_EQ(GetLocalizedFileName(base, liNone, true), dir.path() + QStringLiteral("/Quorvane.fr"));
    touch(dir.path() + QStringLiteral("/fr/Quorvane.dll"));
    EXPECT_EQ(GetLocalizedFileName(base, liNone, true), dir.path() + QStringLiteral("/fr/Quorvane.dll"));
    // There is no German variant, so the plain name comes back although French ones exist.
    EXPECT_EQ(GetLocalizedFileName(base, liGerman, true), base) << "an explicit language wins over the current";
    EXPECT_EQ(GetLocalizedFileName(base, liFrench, false), dir.path() + QStringLiteral("/fr/Quorvane.dll"));

    useLanguage(liNone);
    EXPECT_EQ(GetLocalizedFileName(base, liNone, true), base) << "English uses the name as given";
    touch(dir.path() + QStringLiteral("/en/Quorvane.dll"));
    EXPECT_EQ(GetLocalizedFileName(base, liNone, false), dir.path() + QStringLiteral("/en/Quorvane.dll"));
}

TEST_F(Locale, RegisteredTextsTranslateAndTheFirstTranslationStays)
{
    TCultureInfo culture;
    culture.RegisterLocalizedString(QStringLiteral("Wizard"), QStringLiteral("Assistant"));
    // The same key as "Wizard", since case is ignored; the second translation is dropped.
    culture.RegisterLocalizedString(QStringLiteral("WIZARD"), QStringLiteral("Zauberer"));
    EXPECT_EQ(culture.TranslateNativeString(QStringLiteral("wizard")), QStringLiteral("Assistant"));
    EXPECT_EQ(culture.TranslateNativeString(QStringLiteral("Unregistered")), QStringLiteral("Unregistered"));

    // CreateCultureInfo replaces this global object, so it is kept and put back at the end. The
    // checks in between use EXPECT, which does not leave the test early.
    const auto former = CultureInfo;
    CreateCultureInfo();
    RegisterSharedTexts();
    // Looked up in lower case: "user choice" must come back as "User Choice". An unregistered text
    // would return unchanged, in lower case, and fail.
    for (const char *text : {"System", "Necessary", "Unnecessary", "User Choice", "Dangerous", "Unknown", "Home",
                             "Homepage", "Wizard"})
        EXPECT_EQ(CultureInfo->TranslateNativeString(QString::fromLatin1(text).toLower()), QString::fromLatin1(text));
    common::setCultureInfo(former);
}

TEST_F(Locale, DateAndTimeFormatsFollowTheLanguageButNotEnglish)
{
    TCultureInfo culture;
    TFormatSettings odd = TFormatSettings::Create(1033);
    // Values that the English defaults do not have, so settings left alone differ from settings
    // reset to English.
    odd.DateSeparator = u'#';
    odd.ShortMonthNames[0] = QStringLiteral("Jx");
    TFormatSettings settings = odd;
    useLanguage(liNone);
    culture.AdjustDateTimeFormat(settings);
    EXPECT_TRUE(settings == odd);

    useLanguage(liGerman);
    culture.AdjustDateTimeFormat(settings);
    // The whole record is replaced, the odd month name included, and not just the separators.
    EXPECT_TRUE(settings == TFormatSettings::Create(1031));
    EXPECT_EQ(settings.DateSeparator, u'.');
    // The slash stands for the date separator and nn for the minutes, as mm is the month.
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn"), QDateTime(QDate(2026, 3, 7), QTime(14, 5)), settings),
              QStringLiteral("07.03.2026 14:05"));
}

namespace {

// A form that re-translates its caption when the language changes.
class GreetingForm : public QWidget
{
public:
    GreetingForm() { retranslate(); }
    int languageChanges = 0;

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange) {
            ++languageChanges;
            retranslate();
        }
        QWidget::changeEvent(event);
    }

private:
    // Without a translation Qt returns the source text, so the title reads "Hello" until a French
    // module is loaded.
    void retranslate() { setWindowTitle(QCoreApplication::translate("Greeting", "Hello")); }
};

} // namespace

TEST_F(Locale, ChangeSwitchesToALanguageModuleAndRetranslatesOpenForms)
{
    struct Case { const char *check; const char *module; bool switches; };
    // A switch needs two files: the check file named after the program with the language code, and
    // a module that loads as a translation. If either fails, the locale, the thread locale and the
    // form stay as they were.
    const Case cases[] = {
        {"prog.fr", "prog.FRA", true},
        {"fr/prog.fr", "prog.FR", true},   // two-letter fallback, check file in the language folder
        {nullptr, "prog.FRA", false},      // the language's file is missing
        {"prog.fr", nullptr, false},       // the language module is missing
        {"prog.fr", "prog.fr.bad", false}, // not a translation file
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString program = dir.path() + QStringLiteral("/prog.exe");
        common::setProgramFileName(program);
        if (c.check)
            touch(dir.path() + u'/' + QString::fromLatin1(c.check));
        // The ".bad" name is only a marker: an empty prog.FRA is created instead, which is found
        // but cannot be loaded.
        if (c.module && QString::fromLatin1(c.module).endsWith(QLatin1String(".bad")))
            touch(dir.path() + QStringLiteral("/prog.FRA"));
        else if (c.module) {
            ASSERT_TRUE(QFile::copy(testpaths::fixture("locale/greeting-fr.qm"),
                                    dir.path() + u'/' + QString::fromLatin1(c.module)));
        }
        useLanguage(liNone);
        SetThreadLocale(1033);
        GreetingForm form;
        form.show();

        TCultureInfo culture;
        culture.Change(liFrench);
        EXPECT_EQ(CurrentLocaleID, c.switches ? liFrench : liNone) << c.module;
        EXPECT_EQ(GetThreadLocale(), c.switches ? 1036u : 1033u) << c.module;
        EXPECT_EQ(form.windowTitle(), c.switches ? QStringLiteral("Bonjour") : QStringLiteral("Hello")) << c.module;
        // Only whether events arrived counts, not how many one switch sends.
        EXPECT_EQ(form.languageChanges > 0, c.switches) << c.module;
        if (c.switches) {
            EXPECT_EQ(culture.FixupHelpFileName(QStringLiteral("Help.chm")), QStringLiteral("Help_fr.chm"));
            const int before = form.languageChanges;
            culture.Change(liFrench); // already French: nothing happens
            EXPECT_EQ(form.languageChanges, before);
        }
        // The next case builds its form before it calls Change; with the French module still
        // loaded its title could start as "Bonjour".
        winapi::SetLanguageModule(0);
        winapi::RetranslateForms();
    }
}

TEST_F(Locale, AProgramNameWithoutExtensionLoadsNoLanguageModule)
{
    QTemporaryDir dir;
    common::setProgramFileName(dir.path() + QStringLiteral("/prog"));
    // Both files are present and valid, as in the first switching case above, so only the missing
    // extension can prevent the switch.
    touch(dir.path() + QStringLiteral("/prog.fr"));
    ASSERT_TRUE(QFile::copy(testpaths::fixture("locale/greeting-fr.qm"), dir.path() + QStringLiteral("/prog.FRA")));
    useLanguage(liNone);
    TCultureInfo culture;
    culture.Change(liFrench);
    EXPECT_EQ(CurrentLocaleID, liNone);
    EXPECT_EQ(winapi::CurrentLanguageModule(), HMODULE(0));
}
