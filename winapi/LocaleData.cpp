/*
 * Derives language names, separators, date and time patterns and calendar names from Qt's locale
 * data, and formats dates with them. A numeric locale id is looked up in a fixed table to get a
 * QLocale; Create reads that locale's patterns, finds their separators and rewrites them into the
 * notation that FormatDateTime interprets. In that notation '/' and ':' stand for the separators,
 * which FormatDateTime fills in from the same settings. Each thread can choose its own locale,
 * while FormatSettings() is one object shared by all threads.
 */
#include "LocaleData.h"

namespace {

struct KnownLocale
{
    LCID id;
    const char *qtName;
    const char *abbreviation; // the three-letter abbreviated language name
};

// The locales this machine knows by number. The first row of a Qt locale is the one
// its number comes from.
constexpr KnownLocale kKnownLocales[] = {
    {1033, "en_US", "ENU"}, {2057, "en_GB", "ENG"}, {1036, "fr_FR", "FRA"}, {1077, "zu_ZA", "ZUL"},
    {1043, "nl_NL", "NLD"}, {1031, "de_DE", "DEU"}, {1034, "es_ES", "ESP"}, {3082, "es_ES", "ESN"},
    {1040, "it_IT", "ITA"}, {1030, "da_DK", "DAN"}, {1044, "nb_NO", "NOR"}, {1046, "pt_BR", "PTB"},
    {2070, "pt_PT", "PTG"}, {1053, "sv_SE", "SVE"}, {2052, "zh_CN", "CHS"}, {1028, "zh_TW", "CHT"},
    {1041, "ja_JP", "JPN"}, {1042, "ko_KR", "KOR"},
};

constexpr LCID kEnglish = 1033;

const KnownLocale *known(LCID id)
{
    for (const KnownLocale &k : kKnownLocales)
        if (k.id == id)
            return &k;
    return nullptr;
}

LCID userDefaultLocale()
{
    const LCID id = winapi::lcidOf(QLocale::system());
    // A system language without a row in the table counts as US English.
    return id ? id : kEnglish;
}

// 0 means that this thread has chosen no locale; no table row has that id.
thread_local LCID threadLocale = 0;

bool isFieldLetter(QChar c) { return c.isLetter(); }

// The first separator between the fields of a Qt format, or FALLBACK.
QChar separatorOf(const QString &qtFormat, QChar fallback)
{
    bool inQuote = false;
    bool seenField = false;
    // Quoted text, blanks and anything before the first field letter are passed over: "dd.MM.yy"
    // gives '.', and "h:mm" gives ':'.
    for (QChar c : qtFormat) {
        if (c == u'\'') {
            inQuote = !inQuote;
            continue;
        }
        if (inQuote)
            continue;
        if (isFieldLetter(c))
            seenField = true;
        else if (seenField && !c.isSpace())
            return c;
    }
    return fallback;
}

// A Qt date or time format in the class library's notation; SEPARATOR becomes the
// placeholder PLACEHOLDER.
QString formatFromQt(const QString &qt, QChar separator, QChar placeholder, bool time)
{
    QString out;
    for (qsizetype i = 0; i < qt.size();) {
        const QChar c = qt.at(i);
        if (c == u'\'') {
            // A quoted part is copied with its quotes, since FormatDateTime strips them; an
            // unclosed quote runs to the end of the text.
            const qsizetype end = qt.indexOf(u'\'', i + 1);
            const qsizetype stop = end < 0 ? qt.size() : end + 1;
            out += qt.mid(i, stop - i);
            i = stop;
            continue;
        }
        qsizetype run = 1;
        while (i + run < qt.size() && qt.at(i + run) == c)
            ++run;
        if (time && (c == u'A' || c == u'a')) {
            // "AP", "ap", "A" or "a": the locale's morning and afternoon texts.
            const bool pair = i + 1 < qt.size() && qt.at(i + 1).toLower() == u'p';
            out += c == u'A' ? QStringLiteral("AMPM") : QStringLiteral("ampm");
            i += pair ? 2 : 1;
            continue;
        }
        if (c == separator && !c.isLetter()) {
            out += QString(run, placeholder);
        } else if (c == u'M') {
            // Month and minute letters differ only by case in Qt, but FormatDateTime ignores case,
            // so months become 'm' and minutes 'n': "HH:mm:ss t" comes out as "hh:nn:ss" once the
            // zone is dropped and the trailing blank trimmed.
            out += QString(run, u'm');
        } else if (time && c == u'm') {
            out += QString(run, u'n');
        } else if (time && c == u'H') {
            out += QString(run, u'h');
        } else if (time && c == u't') {
            // time-zone names have no place in these formats
        } else {
            out += QString(run, c);
        }
        i += run;
    }
    return out.trimmed();
}

QString pad(int value, int width) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); }

} // namespace

namespace winapi {

QLocale localeOf(LCID locale)
{
    const KnownLocale *k = known(locale);
    // An unknown id falls back to the system locale, unlike in GetLocaleInfoW, which answers an
    // empty text.
    return k ? QLocale(QString::fromLatin1(k->qtName)) : QLocale::system();
}

LCID lcidOf(const QLocale &locale)
{
    const QString name = locale.name();
    // Two passes, so that an exact name beats an earlier row of the same language: en_GB gives
    // 2057, while en_AU has no row and takes the first English one, 1033.
    for (const KnownLocale &k : kKnownLocales)
        if (name == QLatin1String(k.qtName))
            return k.id;
    for (const KnownLocale &k : kKnownLocales)
        if (QLocale(QString::fromLatin1(k.qtName)).language() == locale.language())
            return k.id;
    return 0;
}

} // namespace winapi

bool SetThreadLocale(LCID Locale)
{
    // An unknown id leaves the thread's choice unchanged. As 0 is refused too, a thread cannot go
    // back to the user default.
    if (!known(Locale))
        return false;
    threadLocale = Locale;
    return true;
}

LCID GetThreadLocale()
{
    return threadLocale ? threadLocale : userDefaultLocale();
}

QString GetLocaleInfoW(LCID Locale, LCTYPE LCType)
{
    const KnownLocale *k = known(Locale);
    if (!k)
        return {};
    const QLocale locale(QString::fromLatin1(k->qtName));
    const TFormatSettings settings = TFormatSettings::Create(Locale);
    switch (LCType) {
    case LOCALE_SABBREVLANGNAME: return QString::fromLatin1(k->abbreviation);
    // Taking two characters works as long as every qtName starts with a two-letter language code.
    case LOCALE_SISO639LANGNAME: return QString::fromLatin1(k->qtName).left(2);
    case LOCALE_SENGLANGUAGE: return QLocale::languageToString(locale.language());
    case LOCALE_SDATE: return settings.DateSeparator;
    case LOCALE_STIME: return settings.TimeSeparator;
    case LOCALE_SSHORTDATE: return settings.ShortDateFormat;
    case LOCALE_SLONGDATE: return settings.LongDateFormat;
    case LOCALE_STIMEFORMAT: return settings.LongTimeFormat;
    default: return {};
    }
}

TFormatSettings TFormatSettings::Create(LCID Locale)
{
    const QLocale locale = winapi::localeOf(Locale);
    TFormatSettings s;
    s.CurrencyString = locale.currencySymbol();
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    const QString shortTime = locale.timeFormat(QLocale::ShortFormat);
    // The separators come first because the format conversions below search for them; the long
    // formats are converted with the separator of the short ones.
    s.DateSeparator = separatorOf(shortDate, u'/');
    s.TimeSeparator = separatorOf(shortTime, u':');
    s.ShortDateFormat = formatFromQt(shortDate, s.DateSeparator, u'/', false);
    s.LongDateFormat = formatFromQt(locale.dateFormat(QLocale::LongFormat), s.DateSeparator, u'/', false);
    s.ShortTimeFormat = formatFromQt(shortTime, s.TimeSeparator, u':', true);
    s.LongTimeFormat = formatFromQt(locale.timeFormat(QLocale::LongFormat), s.TimeSeparator, u':', true);
    s.TimeAMString = locale.amText();
    s.TimePMString = locale.pmText();
    for (int m = 1; m <= 12; ++m) {
        s.ShortMonthNames[m - 1] = locale.monthName(m, QLocale::ShortFormat);
        s.LongMonthNames[m - 1] = locale.monthName(m, QLocale::LongFormat);
    }
    // Index 0 is Sunday, which FormatDateTime reaches with dayOfWeek() % 7, as Qt numbers Sunday
    // 7.
    for (int d = 0; d < 7; ++d) {
        const int qtDay = d == 0 ? 7 : d; // Qt counts from Monday, the class library from Sunday
        s.ShortDayNames[d] = locale.dayName(qtDay, QLocale::ShortFormat);
        s.LongDayNames[d] = locale.dayName(qtDay, QLocale::LongFormat);
    }
    const QString decimal = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    s.DecimalSeparator = decimal.isEmpty() ? u'.' : decimal.at(0);
    s.ThousandSeparator = group.isEmpty() ? u',' : group.at(0);
    // A comma cannot both separate list items and mark decimals, so a decimal comma switches lists
    // to ';'.
    s.ListSeparator = s.DecimalSeparator == u',' ? u';' : u',';
    return s;
}

TFormatSettings &FormatSettings()
{
    // Built once, from the locale of the first thread to ask: a later SetThreadLocale does not
    // change it, but callers may, since they get a reference.
    static TFormatSettings settings = TFormatSettings::Create(GetThreadLocale());
    return settings;
}

QString FormatDateTime(const QString &format, const QDateTime &dateTime, const TFormatSettings &settings)
{
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    const QString lower = format.toLower();
    // Looked up in the whole format beforehand, because the marker usually follows the hour it
    // affects.
    const bool twelveHour = lower.contains(QLatin1String("am/pm")) || lower.contains(QLatin1String("a/p"))
        || lower.contains(QLatin1String("ampm"));
    QString out;
    // Tells minutes from months for 'm'. An hour sets it, the other date and time fields clear it,
    // and separators, quoted text and am/pm markers leave it: in "hh:mm dd/mm" the first mm is
    // minutes, the second the month.
    bool afterHour = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == u'"' || c == u'\'') {
            // Either quote mark closes only with its own kind, and the marks are not output;
            // without a closing one the rest of the format is literal.
            const qsizetype end = format.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? format.size() : end;
            out += format.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        const QChar l = c.toLower();
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run).toLower() == l)
            ++run;
        switch (l.unicode()) {
        case u'd':
            if (run == 1 || run == 2)
                out += pad(date.day(), int(run));
            else if (run == 3)
                out += settings.ShortDayNames[date.dayOfWeek() % 7];
            else if (run == 4)
                out += settings.LongDayNames[date.dayOfWeek() % 7];
            else
                out += FormatDateTime(run == 5 ? settings.ShortDateFormat : settings.LongDateFormat, dateTime,
                                      settings);
            afterHour = false;
            break;
        case u'm':
            if (afterHour && run <= 2)
                out += pad(time.minute(), int(run));
            else if (run <= 2)
                out += pad(date.month(), int(run));
            else
                out += (run == 3 ? settings.ShortMonthNames : settings.LongMonthNames)[date.month() - 1];
            afterHour = false;
            break;
        case u'y':
            out += run <= 2 ? pad(date.year() % 100, 2) : pad(date.year(), 4);
            afterHour = false;
            break;
        case u'h': {
            int hour = time.hour();
            if (twelveHour) {
                // Hours 0 and 12 both become 12; 13 becomes 1.
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            out += pad(hour, run >= 2 ? 2 : 1);
            afterHour = true;
            break;
        }
        case u'n':
            out += pad(time.minute(), run >= 2 ? 2 : 1);
            afterHour = false;
            break;
        case u's':
            out += pad(time.second(), run >= 2 ? 2 : 1);
            afterHour = false;
            break;
        case u'z':
            // 7 ms gives "007" for three or more letters, else "7".
            out += pad(time.msec(), run >= 3 ? 3 : 1);
            afterHour = false;
            break;
        case u'a': {
            const bool pm = time.hour() >= 12;
            const QString rest = format.mid(i);
            if (rest.startsWith(QLatin1String("am/pm"), Qt::CaseInsensitive)) {
                // The text is taken from the format itself, so its case survives: "AM/PM" at 15:00
                // gives "PM". Only "ampm" uses the locale's texts.
                const QString pick = pm ? rest.mid(3, 2) : rest.left(2);
                out += pick;
                i += 5;
            } else if (rest.startsWith(QLatin1String("a/p"), Qt::CaseInsensitive)) {
                out += pm ? rest.at(2) : rest.at(0);
                i += 3;
            } else if (rest.startsWith(QLatin1String("ampm"), Qt::CaseInsensitive)) {
                out += pm ? settings.TimePMString : settings.TimeAMString;
                i += 4;
            } else {
                out += c;
                i += 1;
            }
            // The marker's own length has already been added to i, so the run must not be added as
            // well.
            continue;
        }
        case u'/':
            out += QString(run, settings.DateSeparator);
            break;
        case u':':
            out += QString(run, settings.TimeSeparator);
            break;
        default:
            out += format.mid(i, run);
            break;
        }
        i += run;
    }
    return out;
}
