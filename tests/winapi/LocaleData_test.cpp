/*
 * Checks date and time formatting against literal strings, and the lookup of locales by number.
 * The first test hands its settings to the formatter directly; the second also changes the
 * thread's current locale, which outlives a test, so it notes the old value and puts it back at
 * the end.
 */
#include "LocaleData.h"

#include <gtest/gtest.h>

TEST(LocaleData, FormatsDatesAndTimesByTheClassLibrarysRules)
{
    const TFormatSettings english = TFormatSettings::Create(1033);
    // A separator in a pattern stands for the one in the settings: with this copy, mm/dd/yy gives
    // 03.07.26 and hh:nn:ss gives 14-05-09.
    TFormatSettings dotted = english;
    dotted.DateSeparator = u'.';
    dotted.TimeSeparator = u'-';
    // Single-digit month, day, minute and second show the padding, mm giving 03 and m giving 3; an
    // hour past noon tells 14 from 2 pm.
    const QDateTime when(QDate(2026, 3, 7), QTime(14, 5, 9, 42));
    struct Case { const char *format; const TFormatSettings *settings; const char *expected; };
    const Case cases[] = {
        {"[mm/dd/yy hh:nn:ss.zzz] ", &english, "[03/07/26 14:05:09.042] "},
        {"[mm/dd/yy hh:nn:ss] ", &dotted, "[03.07.26 14-05-09] "},
        {"hh:mm", &english, "14:05"},                 // a month after an hour is minutes
        {"h:nn am/pm", &english, "2:05 pm"},
        {"h:nn AMPM", &english, "2:05 PM"},
        {"dddd d mmmm yyyy", &english, "Saturday 7 March 2026"},
        {"ddd, mmm d", &english, "Sat, Mar 7"},
        {"'at' hh \"o'clock\"", &english, "at 14 o'clock"},
        {"d/m/y", &english, "7/3/26"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), when, *c.settings), QString::fromUtf8(c.expected))
            << c.format;
}

TEST(LocaleData, KnowsTheLocalesOfTheLanguageTableByNumber)
{
    struct Case { LCID id; const char *abbreviation; QChar dateSeparator; };
    const Case cases[] = {
        {1033, "ENU", u'/'}, {1036, "FRA", u'/'}, {1031, "DEU", u'.'}, {1046, "PTB", u'/'},
        {2052, "CHS", u'/'}, {1044, "NOR", u'.'}, {1077, "ZUL", u'/'},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GetLocaleInfoW(c.id, LOCALE_SABBREVLANGNAME), QString::fromLatin1(c.abbreviation)) << c.id;
        EXPECT_EQ(TFormatSettings::Create(c.id).DateSeparator, c.dateSeparator) << c.id;
        EXPECT_EQ(winapi::lcidOf(winapi::localeOf(c.id)), c.id) << c.id;
    }
    EXPECT_EQ(TFormatSettings::Create(1033).ShortDateFormat, QStringLiteral("m/d/yy"));
    // An unknown number gives an empty string here, and below it is refused with the thread's
    // locale left as it was.
    EXPECT_EQ(GetLocaleInfoW(4242, LOCALE_SABBREVLANGNAME), QString());

    const LCID before = GetThreadLocale();
    EXPECT_FALSE(SetThreadLocale(4242));
    EXPECT_EQ(GetThreadLocale(), before);
    ASSERT_TRUE(SetThreadLocale(1031));
    EXPECT_EQ(GetThreadLocale(), 1031u);
    SetThreadLocale(before);
}
