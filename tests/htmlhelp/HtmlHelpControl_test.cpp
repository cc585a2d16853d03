// The HTML Help control stand-in as the program uses it: loaded by file name from the
// staged program folder, called through HtmlHelpW, unloaded at the end.
#include "HelpFileFixture.h"
#include "HtmlHelpControl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QLibrary>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>

#include <vector>

namespace {

// Drives the control through its one exported function and checks the Qt widgets that result. The
// fixture loads the library for a test, resolves HtmlHelpW and, at the end, closes the help
// windows before it unloads the library. Tests send a file text, a command and a data value
// through call(), then read the returned window: the browser's title, the contents tree, the index
// list and the current tab. Because the library shares the process's QApplication, its windows can
// also be found among the top-level widgets, which is how tests prove that none was opened or left
// behind.
QList<QWidget *> helpWindows()
{
    QList<QWidget *> found;
    // Top-level widgets include hidden ones, so a window that was hidden but not deleted still
    // counts.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("HtmlHelpWindow"))
            found.append(w);
    return found;
}

QString titleShownBy(void *window)
{
    // The handle HtmlHelpW returns is read as a QWidget pointer and must not be null here. A
    // window without a browser gives an empty title, which matches none of the expected ones.
    auto *browser = static_cast<QWidget *>(window)->findChild<QTextBrowser *>();
    return browser ? browser->documentTitle() : QString();
}

// One call of HtmlHelpW: the file text, the command and its data.
struct Request
{
    QString file;
    unsigned command;
    std::uintptr_t data;
};

// The levels a contents tree shows, walked without recursion.
int levelsOf(const QTreeWidget *tree)
{
    // Levels count from 1 for the top items, and an empty tree gives 0. One top item with a chain
    // of 64 descendants gives 65.
    int deepest = 0;
    std::vector<std::pair<QTreeWidgetItem *, int>> pending;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        pending.emplace_back(tree->topLevelItem(i), 1);
    while (!pending.empty()) {
        // The pair is copied out, not bound by reference, because pop_back destroys the element on
        // the next line.
        const auto [item, level] = pending.back();
        pending.pop_back();
        deepest = qMax(deepest, level);
        for (int i = 0; i < item->childCount(); ++i)
            pending.emplace_back(item->child(i), level + 1);
    }
    return deepest;
}

// Owns the library for the length of one test, so each test starts with a fresh load and no help
// window.
class HtmlHelpControl : public testing::Test
{
protected:
    void SetUp() override
    {
        fLibrary.setFileName(helptest::stagedControl());
        ASSERT_TRUE(fLibrary.load()) << fLibrary.errorString().toStdString();
        fHtmlHelpW = reinterpret_cast<HtmlHelpWFunction>(fLibrary.resolve("HtmlHelpW"));
        ASSERT_NE(fHtmlHelpW, nullptr);
    }

    void TearDown() override
    {
        // A failed load and a test that has unloaded the library itself both arrive here unloaded;
        // fHtmlHelpW must not be called then, since its code is no longer mapped.
        if (fLibrary.isLoaded()) {
            call(QString(), htmlhelp::CloseAll);
            fLibrary.unload();
        }
        // Checked on both paths, so a window that outlives the library fails the test that opened
        // it.
        EXPECT_TRUE(helpWindows().isEmpty());
    }

    void *call(const QString &file, unsigned command, std::uintptr_t data = 0)
    {
        // A null QString becomes a null file pointer, which CloseAll is called with. Otherwise the
        // pointer is into the string's own UTF-16 buffer and is good for the length of this call.
        // What data means depends on the command: a context number, or the address of a keyword.
        return fHtmlHelpW(nullptr, file.isNull() ? nullptr : reinterpret_cast<const char16_t *>(file.utf16()),
                          command, data);
    }

    QLibrary fLibrary;
    HtmlHelpWFunction fHtmlHelpW = nullptr;
};

} // namespace

TEST_F(HtmlHelpControl, EveryContextShowsItsTopicInOneHelpWindow)
{
    void *first = nullptr;
    for (const auto &c : helptest::kContexts) {
        SCOPED_TRACE(c.context);
        void *window = call(helptest::stagedHelpFile(), htmlhelp::HelpContext, c.context);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(titleShownBy(window), QString::fromUtf8(c.title));
        EXPECT_TRUE(static_cast<QWidget *>(window)->isVisible());
        if (!first)
            first = window;
        // Later contexts must reuse the first window and change its topic; the single window
        // counted after the loop confirms that no other was opened on the way.
        EXPECT_EQ(window, first);    // one window per help file
    }
    EXPECT_EQ(helpWindows().size(), 1);
}

TEST_F(HtmlHelpControl, UnmappedContextsMissingFilesAndUnknownCommandsShowNothing)
{
    const QString file = helptest::stagedHelpFile();
    const QString missing = file + QStringLiteral(".missing");
    // The refusals cover contexts 0 and 9, which lie outside the mapped 1 to 5, a topic the file
    // lacks, a file that isn't there, a null file and an unknown command number.
    const Request cases[] = {
        {file, htmlhelp::HelpContext, 0},
        {file, htmlhelp::HelpContext, 9},
        {file + QStringLiteral(" ::/nothing.htm"), htmlhelp::DisplayTopic, 0},
        {missing, htmlhelp::DisplayTopic, 0},
        {missing, htmlhelp::DisplayToc, 0},
        {missing, htmlhelp::DisplayIndex, 0},
        {missing, htmlhelp::HelpContext, 1},
        {missing + QStringLiteral(" ::/t1.htm"), htmlhelp::DisplayTopic, 0},
        {QString(), htmlhelp::HelpContext, 1},
        {QString(), htmlhelp::DisplayToc, 0},
        {file, 0x77, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString() + " " + std::to_string(c.command));
        // Both halves matter: a null result alone would not show that no window was opened along
        // the way.
        EXPECT_EQ(call(c.file, c.command, c.data), nullptr);
        EXPECT_TRUE(helpWindows().isEmpty());
    }
}

struct TopicCase
{
    const char *suffix;
    const char *title;
};

TEST_F(HtmlHelpControl, DisplayTopicOpensTheNamedTopicOrTheFirstOne)
{
    const TopicCase cases[] = {
        {" ::/t3.htm", "Step 3: Configure Tendloop"},
        {"::/t5.htm", "Tendloop Advanced Options"},
        {" ::/T2.HTM", "Step 2: Configure Setup"},     // names inside the file ignore case
        {"", "Step 1: Select Installation File"},
    };
    for (const TopicCase &c : cases) {
        SCOPED_TRACE(c.suffix);
        // Without a fresh start the window of the previous case could lend its title to a request
        // that did nothing.
        call(QString(), htmlhelp::CloseAll);
        void *window = call(helptest::stagedHelpFile() + QString::fromLatin1(c.suffix), htmlhelp::DisplayTopic);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(titleShownBy(window), QString::fromUtf8(c.title));
    }
}

TEST_F(HtmlHelpControl, TheContentsListEveryTopicAndOpenThemWhenClicked)
{
    auto *window = static_cast<QWidget *>(call(helptest::stagedHelpFile(), htmlhelp::DisplayToc));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->findChild<QTabWidget *>()->currentIndex(), 0);
    EXPECT_EQ(titleShownBy(window), QStringLiteral("Step 1: Select Installation File"));
    auto *tree = window->findChild<QTreeWidget *>(QStringLiteral("HtmlHelpContents"));
    ASSERT_NE(tree, nullptr);
    // Four top entries cover five topics, because the options topic sits below the third step, at
    // index 2.
    ASSERT_EQ(tree->topLevelItemCount(), 4);
    QTreeWidgetItem *options = tree->topLevelItem(2)->child(0);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->text(0), QStringLiteral("Tendloop Advanced Options"));
    // Qt signals are public, so the test emits the click itself and needs no mouse position or
    // visible row.
    emit tree->itemClicked(options, 0);
    EXPECT_EQ(titleShownBy(window), QStringLiteral("Tendloop Advanced Options"));
}

TEST_F(HtmlHelpControl, AKeywordOpensTheIndexAtItsEntry)
{
    const QString keyword = QStringLiteral("Quiet");
    // The keyword travels as the address of its UTF-16 text in the data value, so the string has
    // to outlive the call.
    auto *window = static_cast<QWidget *>(call(helptest::stagedHelpFile(), htmlhelp::DisplayIndex,
                                               reinterpret_cast<std::uintptr_t>(keyword.utf16())));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->findChild<QTabWidget *>()->currentIndex(), 1);
    EXPECT_EQ(window->findChild<QLineEdit *>(QStringLiteral("HtmlHelpKeyword"))->text(), keyword);
    auto *index = window->findChild<QListWidget *>(QStringLiteral("HtmlHelpIndex"));
    ASSERT_NE(index->currentItem(), nullptr);
    // "Quiet" differs in case from "quiet time" and is only its beginning, yet it has to select
    // that entry, while the edit field keeps the text as it was given.
    EXPECT_EQ(index->currentItem()->text(), QStringLiteral("quiet time"));
    emit index->itemActivated(index->currentItem());
    EXPECT_EQ(titleShownBy(window), QStringLiteral("Tendloop Advanced Options"));

    // Without a keyword the index opens as it is.
    EXPECT_EQ(call(helptest::stagedHelpFile(), htmlhelp::DisplayIndex, 0), window);
}

TEST_F(HtmlHelpControl, LinksAndPicturesComeFromInsideTheFile)
{
    void *window = call(helptest::stagedHelpFile(), htmlhelp::HelpContext, 1);
    ASSERT_NE(window, nullptr);
    auto *browser = static_cast<QWidget *>(window)->findChild<QTextBrowser *>();

    const QVariant picture = browser->document()->resource(QTextDocument::ImageResource,
                                                           QUrl(QStringLiteral("chm:/wizard-steps.png")));
    // The document may hold the picture as an image, a pixmap or the raw file bytes, depending on
    // how the resource was supplied; the three forms are brought to a QImage before the size is
    // compared.
    const QImage image = picture.typeId() == QMetaType::QImage ? picture.value<QImage>()
        : picture.typeId() == QMetaType::QPixmap             ? picture.value<QPixmap>().toImage()
                                                             : QImage::fromData(picture.toByteArray());
    EXPECT_EQ(image.size(), QSize(400, 28));
    EXPECT_TRUE(browser->toHtml().contains(QStringLiteral("wizard-steps.png")));

    emit browser->anchorClicked(QUrl(QStringLiteral("t2.htm")));
    EXPECT_EQ(titleShownBy(window), QStringLiteral("Step 2: Configure Setup"));
    // A link to a topic the file lacks must leave the page as it was, so the title stays at step
    // 2.
    emit browser->anchorClicked(QUrl(QStringLiteral("missing.htm")));
    EXPECT_EQ(titleShownBy(window), QStringLiteral("Step 2: Configure Setup"));
    // The last part of this address names a topic that does exist in the help file. A handler that
    // looked at the file name alone would switch to step 1, and the title would show it.
    emit browser->anchorClicked(QUrl(QStringLiteral("https://example.com/t1.htm")));
    EXPECT_EQ(titleShownBy(window), QStringLiteral("Step 2: Configure Setup"));
}

TEST_F(HtmlHelpControl, CloseAllClosesEveryHelpWindow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString copy = dir.filePath(QStringLiteral("copy.chm"));
    // Windows belong to a file, so a second one needs the same help under another path.
    ASSERT_TRUE(QFile::copy(helptest::stagedHelpFile(), copy));
    QPointer<QWidget> one = static_cast<QWidget *>(call(helptest::stagedHelpFile(), htmlhelp::HelpContext, 1));
    QPointer<QWidget> two = static_cast<QWidget *>(call(copy, htmlhelp::HelpContext, 2));
    ASSERT_TRUE(one && two);
    EXPECT_NE(one, two);
    EXPECT_EQ(helpWindows().size(), 2);

    EXPECT_EQ(call(QString(), htmlhelp::CloseAll), nullptr);
    // A QPointer turns null when its object is destroyed, so this demands deletion and not merely
    // a hidden window.
    EXPECT_TRUE(one.isNull());
    EXPECT_TRUE(two.isNull());
    EXPECT_TRUE(helpWindows().isEmpty());
}

// The library's code goes with it, so its windows must go first.
TEST_F(HtmlHelpControl, UnloadingTheLibraryDeletesItsWindows)
{
    QPointer<QWidget> window = static_cast<QWidget *>(call(helptest::stagedHelpFile(), htmlhelp::HelpContext, 3));
    ASSERT_TRUE(window);
    // Unloaded directly, without CloseAll before it, so the library has to clear its windows by
    // itself. TearDown then finds it unloaded and skips its own calls.
    ASSERT_TRUE(fLibrary.unload());
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(helpWindows().isEmpty());
}

TEST_F(HtmlHelpControl, HelpWindowsDoNotKeepTheProgramRunning)
{
    QWidget main;
    main.show();
    ASSERT_NE(call(helptest::stagedHelpFile(), htmlhelp::HelpContext, 1), nullptr);
    // A zero timer fires only once an event loop runs, so the main window closes inside exec() and
    // not before it.
    QTimer::singleShot(0, &main, [&main] { main.close(); });
    // Should the help window hold the event loop, this ends it and the test fails.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    guard.start(20000);
    // 0 is the ordinary quit after the main window closes; 99 would come from the guard after 20
    // seconds.
    EXPECT_EQ(QCoreApplication::exec(), 0);
    // The help window is still there after the loop has ended, which shows that the loop didn't
    // end because it had closed too.
    EXPECT_EQ(helpWindows().size(), 1);
}

// Every command on each crafted file: a hostile file shows no window; a sound one
// shows its topic, with contents drawn no deeper than level 64 and every index entry.
TEST_F(HtmlHelpControl, CraftedFilesOpenABoundedWindowOrNone)
{
    for (const auto &c : helptest::kCraftedFiles) {
        SCOPED_TRACE(c.name);
        const QString file = helptest::craftedFile(c.name);
        const Request requests[] = {
            {file, htmlhelp::HelpContext, 1},
            {file, htmlhelp::DisplayToc, 0},
            {file, htmlhelp::DisplayIndex, 0},
            {file, htmlhelp::DisplayTopic, 0},
            {file + QStringLiteral(" ::/t1.htm"), htmlhelp::DisplayTopic, 0},
        };
        // A sound file's requests share its one window, so the deep file is read once.
        call(QString(), htmlhelp::CloseAll);
        for (const auto &request : requests) {
            SCOPED_TRACE(request.command);
            void *window = call(request.file, request.command, request.data);
            if (c.error) {
                EXPECT_EQ(window, nullptr);
                EXPECT_TRUE(helpWindows().isEmpty());
                // The remaining commands are still tried on the file, since each of them must
                // refuse it on its own.
                continue;
            }
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(titleShownBy(window), QStringLiteral("First Topic"));
            auto *widget = static_cast<QWidget *>(window);
            // The count includes the top level: 64 parents and the entries below them make the 65
            // expected of the deep file.
            EXPECT_EQ(levelsOf(widget->findChild<QTreeWidget *>(QStringLiteral("HtmlHelpContents"))),
                      c.contentsLevels);
            EXPECT_EQ(widget->findChild<QListWidget *>(QStringLiteral("HtmlHelpIndex"))->count(),
                      c.indexEntries);
        }
    }
}

// Contents nested 20,000 lists deep: the entries below level 64 are drawn side by side
// at it, and the index indents its entries no further either.
TEST_F(HtmlHelpControl, TheDeepestEntriesAreDrawnAtLevelSixtyFour)
{
    auto *window = static_cast<QWidget *>(call(helptest::craftedFile("deep-contents.chm"), htmlhelp::DisplayToc));
    ASSERT_NE(window, nullptr);
    auto *tree = window->findChild<QTreeWidget *>(QStringLiteral("HtmlHelpContents"));
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *top = tree->topLevelItem(0);
    QTreeWidgetItem *deepest = top;
    // Counts the steps down from the top item, so 64 here is the same tree that levelsOf measures
    // as 65.
    int depth = 0;
    while (deepest->childCount() > 0) {
        // Taking the last child leads to the innermost entry, because the entries beyond the limit
        // are appended to one parent in order.
        deepest = deepest->child(deepest->childCount() - 1);
        ++depth;
    }
    EXPECT_EQ(deepest->text(0), QStringLiteral("Deepest"));
    EXPECT_EQ(depth, 64);
    // 64 of the 20,000 entries form the chain of parents; the other 19,936 are siblings at the
    // last level.
    EXPECT_EQ(deepest->parent()->childCount(), 20000 - 64);
    EXPECT_TRUE(deepest->parent()->isExpanded());
    // Wide enough for the deepest indentation, so the item's rectangle is not empty.
    tree->setColumnWidth(0, 70 * tree->indentation());
    // Each level shifts an item by one indentation, so the drawn distance confirms the 64 steps
    // counted above.
    EXPECT_EQ(tree->visualItemRect(deepest).left() - tree->visualItemRect(top).left(), 64 * tree->indentation());

    auto *index = window->findChild<QListWidget *>(QStringLiteral("HtmlHelpIndex"));
    ASSERT_EQ(index->count(), 5000);
    // The index shows depth as leading spaces, four to a level, so the limit of 64 gives 256
    // spaces before the keyword.
    EXPECT_EQ(index->item(0)->text(), QString(64 * 4, u' ') + QStringLiteral("keyword 0"));
    EXPECT_EQ(index->item(4999)->text(), QString(64 * 4, u' ') + QStringLiteral("keyword 4999"));
}

// A folder name may hold "::" (even "::/"): the file name is split only at the last
// "::/", and only by the command that takes a topic.
TEST_F(HtmlHelpControl, AHelpFileInAFolderWhoseNameHoldsColonsOpens)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // "help::" followed by "/help.chm" makes a path that holds "::/" with no topic in it.
    // Splitting it there would leave "help" as the file and "help.chm" as the topic.
    for (const char *folder : {"help::files", "help::", "a::b::c"}) {
        SCOPED_TRACE(folder);
        ASSERT_TRUE(QDir(dir.path()).mkpath(QString::fromLatin1(folder)));
        const QString file = dir.filePath(QString::fromLatin1(folder) + QStringLiteral("/help.chm"));
        ASSERT_TRUE(QFile::copy(helptest::stagedHelpFile(), file));
        // DisplayTopic is asked only with a topic appended, so the last "::/" is the one before
        // the topic, with or without a space in front. The other commands get the bare path, which
        // they must take whole.
        const std::pair<Request, const char *> requests[] = {
            {{file, htmlhelp::HelpContext, 2}, "Step 2: Configure Setup"},
            {{file, htmlhelp::DisplayToc, 0}, "Step 1: Select Installation File"},
            {{file, htmlhelp::DisplayIndex, 0}, "Step 1: Select Installation File"},
            {{file + QStringLiteral(" ::/t4.htm"), htmlhelp::DisplayTopic, 0}, "Step 4: Build Results"},
            {{file + QStringLiteral("::/t5.htm"), htmlhelp::DisplayTopic, 0}, "Tendloop Advanced Options"},
        };
        for (const auto &[request, title] : requests) {
            SCOPED_TRACE(request.command);
            // Closing first makes each title the work of its own request.
            call(QString(), htmlhelp::CloseAll);
            void *window = call(request.file, request.command, request.data);
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(titleShownBy(window), QString::fromLatin1(title));
        }
    }
}
