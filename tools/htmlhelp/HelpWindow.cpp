/*
 * Shows one help file in a window: a contents tree and a keyword index in tabs, with the chosen
 * topic in a browser beside them. Each tree or list entry carries its object path under
 * kTopicRole. Clicks, Enter and links to other pages go to showTopic, which checks that the file
 * holds the object and gives the browser its chm: address. The browser then comes back through
 * loadResource for the bytes, read from the same ChmFile. The window owns that file and the
 * browser only refers to it, so the browser must be destroyed first.
 */
#include "HelpWindow.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QTabWidget>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <vector>

namespace htmlhelp {

namespace {

const QString kScheme = QStringLiteral("chm");
constexpr int kTopicRole = Qt::UserRole;

// The deepest level the contents and the index show (0 at the top); deeper entries
// are shown at it. A file may nest its lists without end, and
// every level costs the tree, its drawing and the index's indentation.
constexpr int kDeepestShownLevel = 64;
constexpr int kIndexIndent = 4;    // spaces a level in the index

// Levels come from the file and may be out of range: -3 becomes 0, and 200 becomes 64.
int shownLevel(const SitemapItem &entry)
{
    return qBound(0, entry.level, kDeepestShownLevel);
}

} // namespace

HelpBrowser::HelpBrowser(const ChmFile &file, QWidget *parent) : QTextBrowser(parent), fFile(file)
{
    setObjectName(QStringLiteral("HtmlHelpTopic"));
    // Links are followed by the window, which keeps them inside the help file.
    setOpenLinks(false);
}

// The base class is not asked, so an address of another scheme gives an empty result instead of a
// file from disk. An object that cannot be read gives the same, and the page shows without it.
QVariant HelpBrowser::loadResource(int type, const QUrl &name)
{
    if (name.scheme() != kScheme)
        return {};
    QByteArray bytes;
    try {
        bytes = fFile.read(name.path());
    } catch (const ChmError &) {
        return {};
    }
    // Pages and style sheets are text and need decoding; other objects, such as pictures, must
    // keep their raw bytes.
    if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource)
        return decodeHtml(bytes);
    return bytes;
}

HelpWindow::HelpWindow(std::unique_ptr<ChmFile> file) : fFile(std::move(file))
{
    setObjectName(QStringLiteral("HtmlHelpWindow"));
    // A help window is a companion of the program, never a reason to keep it running.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(fFile->title().isEmpty() ? QFileInfo(fFile->path()).fileName() : fFile->title());
    resize(760, 540);

    fTabs = new QTabWidget;
    fContents = new QTreeWidget;
    fContents->setHeaderHidden(true);
    fContents->setObjectName(QStringLiteral("HtmlHelpContents"));
    auto *indexPage = new QWidget;
    fKeyword = new QLineEdit;
    fKeyword->setObjectName(QStringLiteral("HtmlHelpKeyword"));
    fIndex = new QListWidget;
    fIndex->setObjectName(QStringLiteral("HtmlHelpIndex"));
    auto *indexLayout = new QVBoxLayout(indexPage);
    indexLayout->setContentsMargins(4, 4, 4, 4);
    indexLayout->addWidget(fKeyword);
    indexLayout->addWidget(fIndex);
    fTabs->addTab(fContents, tr("Contents"));
    fTabs->addTab(indexPage, tr("Index"));

    fBrowser = new HelpBrowser(*fFile, this);
    auto *splitter = new QSplitter;
    splitter->addWidget(fTabs);
    splitter->addWidget(fBrowser);
    // Only the topic side stretches, so widening the window leaves the tabs at their width.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 540});
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    fillContents();
    fillIndex();
    connect(fBrowser, &QTextBrowser::anchorClicked, this, [this](const QUrl &link) { followLink(link); });
    connect(fContents, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        showTopic(item->data(0, kTopicRole).toString());
    });
    // textEdited reports typing only, not setText, which is why showIndex has to call
    // selectKeyword itself.
    connect(fKeyword, &QLineEdit::textEdited, this, [this](const QString &text) { selectKeyword(text); });
    connect(fIndex, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        showTopic(item->data(kTopicRole).toString());
    });
    connect(fKeyword, &QLineEdit::returnPressed, this, [this] {
        if (QListWidgetItem *item = fIndex->currentItem())
            showTopic(item->data(kTopicRole).toString());
    });
}

// Left to the QWidget destructor, the browser would be deleted only after the member fFile is
// gone.
HelpWindow::~HelpWindow()
{
    // The browser reads from the file while it is destroyed with its document.
    delete fBrowser;
}

QUrl HelpWindow::urlOf(const QString &objectPath)
{
    QUrl url;
    url.setScheme(kScheme);
    url.setPath(objectPathOf(objectPath));
    return url;
}

// The lookup uses the path of the finished address, the same one loadResource will read. Entries
// without a page have an empty path and leave the shown topic alone.
bool HelpWindow::showTopic(const QString &objectPath)
{
    const QUrl url = urlOf(objectPath);
    if (objectPath.isEmpty() || !fFile->contains(url.path()))
        return false;
    fBrowser->setSource(url, QTextDocument::HtmlResource);
    return true;
}

void HelpWindow::showDefaultTopic()
{
    if (fBrowser->source().isEmpty())
        showTopic(fFile->defaultTopic());
}

void HelpWindow::showContents()
{
    fTabs->setCurrentIndex(0);
}

void HelpWindow::showIndex(const QString &keyword)
{
    fTabs->setCurrentIndex(1);
    fKeyword->setText(keyword);
    selectKeyword(keyword);
}

// PARENTS holds the latest item of each level down to the current one. An entry that skips levels
// goes one below its predecessor: with levels 0, 1, 3, 1 the third becomes a child of the second,
// and the fourth a child of the first.
void HelpWindow::fillContents()
{
    std::vector<QTreeWidgetItem *> parents;
    for (const SitemapItem &entry : fFile->contents()) {
        const size_t level = qMin<size_t>(size_t(shownLevel(entry)), parents.size());
        parents.resize(level);
        auto *item = parents.empty() ? new QTreeWidgetItem(fContents) : new QTreeWidgetItem(parents.back());
        item->setText(0, entry.name);
        item->setData(0, kTopicRole, entry.local);
        parents.push_back(item);
    }
    fContents->expandAll();
}

void HelpWindow::fillIndex()
{
    for (const SitemapItem &entry : fFile->index()) {
        auto *item = new QListWidgetItem(QString(shownLevel(entry) * kIndexIndent, u' ') + entry.name, fIndex);
        item->setData(kTopicRole, entry.local);
    }
}

// The first match in list order wins. Rows are trimmed because fillIndex puts the indentation into
// their text. An empty keyword or one without a match leaves the current row as it was.
void HelpWindow::selectKeyword(const QString &keyword)
{
    const QString wanted = keyword.trimmed();
    for (int row = 0; row < fIndex->count() && !wanted.isEmpty(); ++row) {
        QListWidgetItem *item = fIndex->item(row);
        if (item->text().trimmed().startsWith(wanted, Qt::CaseInsensitive)) {
            fIndex->setCurrentItem(item);
            fIndex->scrollToItem(item);
            return;
        }
    }
}

void HelpWindow::followLink(const QUrl &link)
{
    const QUrl target = link.isRelative() ? fBrowser->source().resolved(link) : link;
    if (target.scheme() != kScheme)
        return;
    // An anchor on the page already shown needs only scrolling, not a reload.
    if (target.path() == fBrowser->source().path() && target.hasFragment()) {
        fBrowser->scrollToAnchor(target.fragment());
        return;
    }
    // showTopic takes a path without the fragment, so the anchor is applied once the page is
    // loaded, and not when the topic is missing.
    if (showTopic(target.path()) && target.hasFragment())
        fBrowser->scrollToAnchor(target.fragment());
}

} // namespace htmlhelp
