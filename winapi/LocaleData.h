// Locales by their Windows numbers: the thread locale, what a locale says about itself
// and the class library's format settings, all read from Qt's locale data.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <array>

using LCID = quint32;
using LCTYPE = quint32;

constexpr LCTYPE LOCALE_SABBREVLANGNAME = 0x0003;
constexpr LCTYPE LOCALE_SDATE = 0x001D;
constexpr LCTYPE LOCALE_STIME = 0x001E;
constexpr LCTYPE LOCALE_SSHORTDATE = 0x001F;
constexpr LCTYPE LOCALE_SLONGDATE = 0x0020;
constexpr LCTYPE LOCALE_SENGLANGUAGE = 0x1001;
constexpr LCTYPE LOCALE_STIMEFORMAT = 0x1003;
constexpr LCTYPE LOCALE_SISO639LANGNAME = 0x0059;

// The locale of the calling thread; at first the user's own (English, 1033, when the
// system's locale has no number here). Setting a locale this machine does not know
// answers false and changes nothing.
bool SetThreadLocale(LCID Locale);
LCID GetThreadLocale();

// One fact about a locale; empty for an unknown locale or fact.
QString GetLocaleInfoW(LCID Locale, LCTYPE LCType);

// The class library's format settings. In the formats '/' and ':' stand for the date
// and time separators; month and day names are indexed from 1, days from Sunday.
struct TFormatSettings
{
    QString CurrencyString;
    quint8 CurrencyFormat = 0;
    quint8 CurrencyDecimals = 2;
    QChar DateSeparator = u'/';
    QChar TimeSeparator = u':';
    QChar ListSeparator = u',';
    QString ShortDateFormat;
    QString LongDateFormat;
    QString TimeAMString;
    QString TimePMString;
    QString ShortTimeFormat;
    QString LongTimeFormat;
    std::array<QString, 12> ShortMonthNames;
    std::array<QString, 12> LongMonthNames;
    std::array<QString, 7> ShortDayNames;
    std::array<QString, 7> LongDayNames;
    QChar ThousandSeparator = u',';
    QChar DecimalSeparator = u'.';
    quint16 TwoDigitYearCenturyWindow = 50;

    // The settings of LOCALE (the user's when it is unknown).
    static TFormatSettings Create(LCID Locale);
    bool operator==(const TFormatSettings &other) const = default;
};

// The program's format settings, read once from the thread locale at start.
TFormatSettings &FormatSettings();

// DATE_TIME formatted by the class library's rules: d dd ddd dddd, m mm mmm mmmm (a
// m after an hour is minutes), yy yyyy, h hh, n nn, s ss, z zzz, am/pm a/p ampm,
// '/' and ':' for the separators, and quoted literal text.
QString FormatDateTime(const QString &format, const QDateTime &dateTime,
                       const TFormatSettings &settings = FormatSettings());

namespace winapi {

// Qt's locale for a Windows locale number, and the number of a Qt locale (0 when
// this machine has none for it).
QLocale localeOf(LCID locale);
LCID lcidOf(const QLocale &locale);

} // namespace winapi
