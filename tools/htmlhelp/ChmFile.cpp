/*
 * Reads a compiled help file through chmlib and turns its internal tables into settings, topic
 * paths and sitemap items. Construction has a fixed order: the structure check, then chm_open,
 * then the #SYSTEM settings, which need the open handle. Every table and page comes in through
 * read(), which throws ChmError; lookups of optional tables turn that into an empty result, while
 * openContext lets it reach its caller. The path and HTML helpers at the end need no open file.
 */
#include "ChmFile.h"

#include "ChmStructure.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QtEndian>

#include <chm_lib.h>

namespace htmlhelp {

namespace {

// Topics, pictures and tables of a help file are small; a larger object is damage.
constexpr quint64 kMaxObjectBytes = 64 * 1024 * 1024;

// #SYSTEM record codes of the settings read here.
constexpr quint16 kSystemContents = 0;
constexpr quint16 kSystemIndex = 1;
constexpr quint16 kSystemDefaultTopic = 2;
constexpr quint16 kSystemTitle = 3;

[[noreturn]] void fail(const QString &why)
{
    throw ChmError(why.toStdString());
}

// The NUL-terminated text at OFFSET of BYTES, or nothing when OFFSET lies outside.
std::optional<QString> textAt(const QByteArray &bytes, qsizetype offset)
{
    if (offset < 0 || offset >= bytes.size())
        return std::nullopt;
    const qsizetype end = bytes.indexOf('\0', offset);
    // Text with no NUL after OFFSET runs to the end of BYTES.
    return QString::fromUtf8(bytes.mid(offset, (end < 0 ? bytes.size() : end) - offset));
}

// Decodes in a single pass, so "&amp;lt;" becomes "&lt;" and not "<". Whatever is not a known
// entity is kept as written.
QString decodeEntities(QStringView text)
{
    static const QHash<QString, QChar> named{
        {QStringLiteral("amp"), u'&'}, {QStringLiteral("lt"), u'<'},
        {QStringLiteral("gt"), u'>'}, {QStringLiteral("quot"), u'"'},
        {QStringLiteral("apos"), u'\''}, {QStringLiteral("nbsp"), QChar(0xa0)},
        {QStringLiteral("middot"), QChar(0xb7)}, {QStringLiteral("copy"), QChar(0xa9)}};
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype semicolon = text[i] == u'&' ? text.indexOf(u';', i) : -1;
        // Only a semicolon at most 10 characters on ends an entity, so a stray '&' in running text
        // stays literal. In "&#169;" it is 5 on, which leaves the name "#169" and the code 169.
        if (semicolon < 0 || semicolon - i > 10) {
            out += text[i];
            continue;
        }
        const QStringView name = text.sliced(i + 1, semicolon - i - 1);
        bool ok = false;
        char32_t code = 0;
        if (name.startsWith(u"#x") || name.startsWith(u"#X"))
            code = name.sliced(2).toUInt(&ok, 16);
        else if (name.startsWith(u'#'))
            code = name.sliced(1).toUInt(&ok, 10);
        // A number that is malformed, zero or past the last Unicode code point falls through to
        // the name lookup, fails there too, and leaves the '&' in place.
        if (ok && code > 0 && code <= 0x10ffff) {
            out += QString::fromUcs4(&code, 1);
        } else if (const auto it = named.find(name.toString()); it != named.end()) {
            out += *it;
        } else {
            out += text[i];
            continue;
        }
        // The loop's own increment then steps past the semicolon.
        i = semicolon;
    }
    return out;
}

QString collapseBlanks(const QString &text)
{
    return text.simplified();
}

// A tag's attributes, names folded to lower case, values with entities decoded.
QHash<QString, QString> attributesOf(QStringView tag)
{
    static const QRegularExpression attribute(
        QStringLiteral(R"re(([A-Za-z_:][-A-Za-z0-9_:.]*)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+)))re"));
    QHash<QString, QString> result;
    for (auto it = attribute.globalMatch(tag); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Just one of the three alternatives (double-quoted, single-quoted, bare) takes part in a
        // match; the others are empty, so joining them yields the value.
        QString value = m.captured(2) + m.captured(3) + m.captured(4);
        // An attribute given twice keeps its last value.
        result.insert(m.captured(1).toLower(), decodeEntities(value));
    }
    return result;
}

} // namespace

ChmFile::ChmFile(const QString &path) : fPath(path)
{
    // Only a plain file: opening a pipe would wait for a writer.
    if (!QFileInfo(path).isFile())
        fail(QStringLiteral("%1: no such help file").arg(path));
    try {
        // Must come before chm_open: chmlib would follow damaged tables, such as a directory index
        // that runs in a circle. The check's messages lack the path, so it is added here.
        checkChmStructure(path);
    } catch (const ChmError &error) {
        fail(QStringLiteral("%1: %2").arg(path, QString::fromStdString(error.what())));
    }
    fHandle = chm_open(QFile::encodeName(path).constData());
    if (!fHandle)
        fail(QStringLiteral("%1: not a readable help file").arg(path));
    readSystem();
}

ChmFile::~ChmFile()
{
    if (fHandle)
        chm_close(fHandle);
}

bool ChmFile::contains(const QString &objectPath) const
{
    // The limit counts UTF-8 bytes, not characters, and is tested before chmlib sees the name.
    const QByteArray name = objectPathOf(objectPath).toUtf8();
    chmUnitInfo info{};
    return name.size() <= CHM_MAX_PATHLEN
        && chm_resolve_object(fHandle, name.constData(), &info) == CHM_RESOLVE_SUCCESS;
}

QByteArray ChmFile::read(const QString &objectPath) const
{
    const QString path = objectPathOf(objectPath);
    const QByteArray name = path.toUtf8();
    chmUnitInfo info{};
    if (name.size() > CHM_MAX_PATHLEN
        || chm_resolve_object(fHandle, name.constData(), &info) != CHM_RESOLVE_SUCCESS)
        fail(QStringLiteral("%1: holds no %2").arg(fPath, path));
    // Tested before the buffer is allocated, since the length comes from the file itself.
    if (info.length > kMaxObjectBytes)
        fail(QStringLiteral("%1: %2 is too large").arg(fPath, path));
    // The buffer may start uninitialized because it is returned only after chmlib has filled all
    // of it.
    QByteArray bytes(qsizetype(info.length), Qt::Uninitialized);
    if (info.length == 0)
        return bytes;
    const LONGINT64 got = chm_retrieve_object(
        fHandle, &info, reinterpret_cast<unsigned char *>(bytes.data()), 0, LONGINT64(info.length));
    if (got != LONGINT64(info.length))
        fail(QStringLiteral("%1: %2 cannot be read").arg(fPath, path));
    return bytes;
}

// Both tables are read anew on each call. The first pair with the wanted number decides; later
// pairs of the same number are not tried, even when the first leads to no object.
std::optional<QString> ChmFile::contextTopic(quint32 context) const
{
    QByteArray map;
    QByteArray strings;
    try {
        map = read(QStringLiteral("/#IVB"));
        strings = read(QStringLiteral("/#STRINGS"));
    } catch (const ChmError &) {
        return std::nullopt;
    }
    // #IVB: the byte length of the pairs, then pairs of context number and the offset
    // of the topic's path in #STRINGS.
    if (map.size() < 4)
        return std::nullopt;
    const quint64 declared = qFromLittleEndian<quint32>(map.constData());
    // The declared length is cut to the bytes present, and a partial last pair is dropped. A
    // 20-byte map that declares 100 gives min(100, 16) / 8 = 2 pairs.
    const qsizetype pairs = qsizetype(qMin<quint64>(declared, quint64(map.size() - 4)) / 8);
    for (qsizetype i = 0; i < pairs; ++i) {
        const char *pair = map.constData() + 4 + i * 8;
        if (qFromLittleEndian<quint32>(pair) != context)
            continue;
        const auto raw = textAt(strings, qsizetype(qFromLittleEndian<quint32>(pair + 4)));
        if (!raw)
            return std::nullopt;
        return resolveContextString(*raw, [this](const QString &p) { return contains(p); });
    }
    return std::nullopt;
}

QList<SitemapItem> ChmFile::contents() const
{
    return sitemap(fContentsPath);
}

QList<SitemapItem> ChmFile::index() const
{
    return sitemap(fIndexPath);
}

QList<SitemapItem> ChmFile::sitemap(const QString &objectPath) const
{
    if (objectPath.isEmpty())
        return {};
    try {
        return parseSitemap(read(objectPath));
    } catch (const ChmError &) {
        return {};
    }
}

// #SYSTEM: a version, then records of a 16-bit code, a 16-bit length and the data.
void ChmFile::readSystem()
{
    QByteArray system;
    try {
        system = read(QStringLiteral("/#SYSTEM"));
    } catch (const ChmError &) {
        // Without #SYSTEM the settings stay empty, but topics can still be read.
        return;
    }
    // Skips the 4-byte version. A title record of length 6 ("Guide" and its NUL) then has its
    // header at 4 and its data at 8, and the next record starts at 14.
    qsizetype at = 4;
    while (at + 4 <= system.size()) {
        const quint16 code = qFromLittleEndian<quint16>(system.constData() + at);
        const quint16 length = qFromLittleEndian<quint16>(system.constData() + at + 2);
        at += 4;
        // A record that overruns the table ends the reading; settings taken from earlier records
        // are kept.
        if (length > system.size() - at)
            break;
        const QString text = textAt(system.mid(at, length), 0).value_or(QString());
        at += length;
        // When a code occurs more than once, the last record wins.
        switch (code) {
        case kSystemContents: fContentsPath = objectPathOf(text); break;
        case kSystemIndex: fIndexPath = objectPathOf(text); break;
        case kSystemDefaultTopic: fDefaultTopic = objectPathOf(text); break;
        case kSystemTitle: fTitle = text; break;
        default: break;
        }
    }
}

ContextTopic openContext(const QString &path, quint32 context)
{
    const ChmFile file(path);
    const auto topic = file.contextTopic(context);
    // Unreadable context tables end here too, as contextTopic reports them like an unmapped
    // number.
    if (!topic)
        fail(QStringLiteral("%1: maps no topic to help context %2").arg(path).arg(context));
    return {*topic, topicTitle(file.read(*topic))};
}

QString objectPathOf(const QString &raw)
{
    // Empty stays empty rather than becoming "/": sitemap() and resolveContextString() take an
    // empty path to mean that none was given.
    if (raw.isEmpty() || raw.startsWith(u'/'))
        return raw;
    return u'/' + raw;
}

std::optional<QString> resolveContextString(const QString &raw,
                                            const std::function<bool(const QString &)> &exists)
{
    const QString path = objectPathOf(raw);
    if (path.isEmpty())
        return std::nullopt;
    // Tries the longest tail first: "/build/help/t1.htm", then "/help/t1.htm", then "/t1.htm". The
    // search ends when indexOf finds no further slash and returns -1.
    for (qsizetype slash = 0; slash >= 0; slash = path.indexOf(u'/', slash + 1)) {
        const QString tail = path.mid(slash);
        // A string ending in '/' leaves a bare "/" as its last tail, which is never looked up.
        if (tail.size() > 1 && exists(tail))
            return tail;
    }
    return std::nullopt;
}

QString decodeHtml(const QByteArray &html)
{
    QStringDecoder decoder = QStringDecoder::decoderForHtml(html);
    // Qt returns an invalid decoder for a character set it does not support.
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(html);
}

QString topicTitle(const QByteArray &html)
{
    // The lazy body stops at the first closing tag and may span lines. Attributes need a blank
    // before them, so a longer tag name such as "titlebar" does not match.
    static const QRegularExpression title(QStringLiteral(R"re(<title(?:\s[^>]*)?>(.*?)</title\s*>)re"),
                                          QRegularExpression::CaseInsensitiveOption
                                              | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = title.match(decodeHtml(html));
    // Entities are decoded before blanks are collapsed, so a non-breaking space from "&nbsp;" is
    // folded as well.
    return m.hasMatch() ? collapseBlanks(decodeEntities(m.captured(1))) : QString();
}

// Scans tags in order and does not build a tree, so unclosed LI tags do no harm. UL tags set the
// depth, and an item lives from its opening OBJECT tag to the closing one.
QList<SitemapItem> parseSitemap(const QByteArray &html)
{
    // Comments are matched whole so that tags inside them are skipped; their name capture is empty
    // and fits no branch below. Quoted values may contain '>'.
    static const QRegularExpression tag(QStringLiteral(R"re(<!--.*?-->|<(/?)([A-Za-z]+)((?:[^>"']|"[^"]*"|'[^']*')*)>)re"),
                                        QRegularExpression::DotMatchesEverythingOption);
    QList<SitemapItem> items;
    std::optional<SitemapItem> open;
    int depth = 0;
    const QString text = decodeHtml(html);
    for (auto it = tag.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const bool closing = !m.captured(1).isEmpty();
        const QString name = m.captured(2).toLower();
        if (name == u"ul") {
            // A surplus closing UL cannot take the depth below zero.
            depth = closing ? qMax(0, depth - 1) : depth + 1;
        } else if (name == u"object" && !closing) {
            const auto attributes = attributesOf(m.capturedView(3));
            // Objects of other types open no item, so their params are ignored. An item in the
            // first UL has depth 1 and so level 0, as does one outside any list.
            if (attributes.value(QStringLiteral("type")).compare(u"text/sitemap", Qt::CaseInsensitive) == 0)
                open = SitemapItem{QString(), QString(), qMax(0, depth - 1)};
        } else if (name == u"object" && open) {
            // An object that gave neither a name nor a topic is dropped.
            if (!open->name.isEmpty() || !open->local.isEmpty())
                items.append(*open);
            open.reset();
        } else if (name == u"param" && open) {
            const auto attributes = attributesOf(m.capturedView(3));
            const QString param = attributes.value(QStringLiteral("name")).toLower();
            const QString value = attributes.value(QStringLiteral("value"));
            // The first non-empty Name and Local win; further ones in the same object are ignored.
            if (param == u"name" && open->name.isEmpty())
                open->name = collapseBlanks(value);
            else if (param == u"local" && open->local.isEmpty())
                open->local = objectPathOf(value);
        }
    }
    return items;
}

} // namespace htmlhelp
