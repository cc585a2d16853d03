// Reading a compiled HTML help file (.chm): its objects, its map of help contexts to
// topics, its contents and its index. Shared by the HTML Help control stand-in and
// the help probe.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

struct chmFile;

namespace htmlhelp {

// A help file that cannot be opened or read; what() says why.
class ChmError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One line of the contents or of the index: its text, the topic it opens (a path
// inside the file, may be empty for a heading) and its nesting level (0 at the top).
struct SitemapItem
{
    QString name;
    QString local;
    int level = 0;
    bool operator==(const SitemapItem &) const = default;
};

class ChmFile
{
public:
    // Opens PATH; throws ChmError when it is missing or not a sound help file.
    explicit ChmFile(const QString &path);
    ~ChmFile();
    ChmFile(const ChmFile &) = delete;
    ChmFile &operator=(const ChmFile &) = delete;

    QString path() const { return fPath; }

    // Whether the file holds an object at OBJECTPATH ("/t1.htm"; letter case ignored).
    bool contains(const QString &objectPath) const;
    // The object's bytes; throws ChmError when it is missing or cannot be read whole.
    QByteArray read(const QString &objectPath) const;

    // The path inside the file of the topic that CONTEXT opens, or nothing when the
    // file maps no context of that number to an object it holds.
    std::optional<QString> contextTopic(quint32 context) const;

    // The file's own settings: its title, the topic it opens on, and the paths of its
    // contents and index (each empty when the file names none).
    QString title() const { return fTitle; }
    QString defaultTopic() const { return fDefaultTopic; }
    QString contentsPath() const { return fContentsPath; }
    QString indexPath() const { return fIndexPath; }

    // The contents and the index; empty when the file has none or they cannot be read.
    QList<SitemapItem> contents() const;
    QList<SitemapItem> index() const;

private:
    void readSystem();
    QList<SitemapItem> sitemap(const QString &objectPath) const;

    QString fPath;
    chmFile *fHandle = nullptr;
    QString fTitle;
    QString fDefaultTopic;
    QString fContentsPath;
    QString fIndexPath;
};

// The topic a help context opens: its path inside the file and its title.
struct ContextTopic
{
    QString path;
    QString title;
};

// Opens the help file at PATH and reads the topic CONTEXT opens; throws ChmError when
// the file cannot be read, does not map the context, or the topic cannot be read.
ContextTopic openContext(const QString &path, quint32 context);

// RAW made an object path: a leading '/' added when missing.
QString objectPathOf(const QString &raw);

// The object a context string names. A compiler may write its project folder's
// absolute path in front of the topic ("/build/help/t1.htm" for "/t1.htm"), so a
// string naming no object resolves to the longest tail, starting at a '/', that
// does. Nothing when neither names an object.
std::optional<QString> resolveContextString(const QString &raw,
                                            const std::function<bool(const QString &)> &exists);

// The text of the <title> element of an HTML topic, entities decoded, blanks
// collapsed; empty when it has none.
QString topicTitle(const QByteArray &html);

// The items of a contents (.hhc) or index (.hhk) file.
QList<SitemapItem> parseSitemap(const QByteArray &html);

// HTML bytes as text, in the character set the page declares (UTF-8 otherwise).
QString decodeHtml(const QByteArray &html);

} // namespace htmlhelp
