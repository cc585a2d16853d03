// Reading the help file: the context map with its fallback for compiler-written
// paths, topic titles, contents and index.
#include "ChmFile.h"
#include "HelpFileFixture.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace htmlhelp;

// Takes two routes to each topic: step by step through one open file, and through openContext,
// which is given only the path. Both must agree on path and title.
TEST(ChmFile, EveryContextOpensItsTopicInTheStagedHelpFile)
{
    const ChmFile file(helptest::stagedHelpFile());
    for (const auto &c : helptest::kContexts) {
        SCOPED_TRACE(c.context);
        // An assertion that ends the test, because the next lines read the topic named here.
        ASSERT_EQ(file.contextTopic(c.context), QString::fromLatin1(c.topic));
        EXPECT_EQ(topicTitle(file.read(QString::fromLatin1(c.topic))), QString::fromUtf8(c.title));
        const ContextTopic topic = openContext(helptest::stagedHelpFile(), c.context);
        EXPECT_EQ(topic.path, QString::fromLatin1(c.topic));
        EXPECT_EQ(topic.title, QString::fromUtf8(c.title));
    }
}

// The compiler writes its project folder in front of every context's topic, so the
// staged file only works through the longest-tail fallback.
TEST(ChmFile, TheCompilerWritesItsProjectFolderInFrontOfTheContextTopics)
{
    const ChmFile file(helptest::stagedHelpFile());
    const QByteArray strings = file.read(QStringLiteral("/#STRINGS"));
    const qsizetype at = strings.indexOf("/t1.htm");
    // Rules out "not found" (-1) and keeps the index at - 1 below within the data.
    ASSERT_GT(at, 1);
    // Strings end in a zero byte, so any other byte here means that the text began further left,
    // with something in front of "/t1.htm".
    EXPECT_NE(strings[at - 1], '\0');
    // Cuts out the string at offset 1: with the next zero byte at 20, mid(1, 19) takes bytes 1 to
    // 19. No object has that full name, so an exact lookup alone would fail.
    EXPECT_FALSE(file.contains(QString::fromUtf8(strings.mid(1, strings.indexOf('\0', 1) - 1))));
}

// The two calls report an unmapped context differently: contextTopic answers with an empty result,
// openContext throws.
TEST(ChmFile, ContextsTheFileDoesNotMapOpenNothing)
{
    const ChmFile file(helptest::stagedHelpFile());
    for (quint32 context : {0u, 6u, 15u, 0xffffffffu}) {
        SCOPED_TRACE(context);
        EXPECT_FALSE(file.contextTopic(context));
        EXPECT_THROW(openContext(helptest::stagedHelpFile(), context), ChmError);
    }
}

TEST(ChmFile, SettingsContentsAndIndexOfTheStagedHelpFile)
{
    const ChmFile file(helptest::stagedHelpFile());
    EXPECT_EQ(file.title(), QStringLiteral("Dispersa Help"));
    EXPECT_EQ(file.defaultTopic(), QStringLiteral("/t1.htm"));

    // The last number is the nesting level: the advanced options sit one level below step 3, and
    // so come before step 4. The comparison covers order, names, paths and levels.
    const QList<SitemapItem> expectedContents{
        {QStringLiteral("Step 1: Select Installation File"), QStringLiteral("/t1.htm"), 0},
        {QStringLiteral("Step 2: Configure Setup"), QStringLiteral("/t2.htm"), 0},
        {QStringLiteral("Step 3: Configure Tendloop"), QStringLiteral("/t3.htm"), 0},
        {QStringLiteral("Tendloop Advanced Options"), QStringLiteral("/t5.htm"), 1},
        {QStringLiteral("Step 4: Build Results"), QStringLiteral("/t4.htm"), 0},
    };
    EXPECT_EQ(file.contents(), expectedContents);

    const QList<SitemapItem> index = file.index();
    // An empty index would let the loop below pass without checking anything.
    ASSERT_FALSE(index.isEmpty());
    // A set, since several keywords may lead to the same topic and each topic is to count once.
    QSet<QString> topics;
    for (const SitemapItem &item : index) {
        EXPECT_TRUE(file.contains(item.local)) << item.name.toStdString();
        topics.insert(item.local);
    }
    EXPECT_EQ(topics.size(), 5);   // every topic can be found through the index
    EXPECT_TRUE(index.contains(SitemapItem{QStringLiteral("quiet time"), QStringLiteral("/t5.htm"), 0}));
}

// The reader keeps the levels as the file nests them; only the help window bounds
// them. The tags are walked in a loop, so 20,000 levels take no stack.
TEST(ChmFile, AContentsNested20000ListsDeepIsReadWhole)
{
    const ChmFile file(helptest::craftedFile("deep-contents.chm"));
    const QList<SitemapItem> contents = file.contents();
    // Checked first, because first() and last() need a list that isn't empty. With one entry for
    // each level, 20000 entries end at level 19999.
    ASSERT_EQ(contents.size(), 20000);
    EXPECT_EQ(contents.first(), (SitemapItem{QStringLiteral("Deeper"), QStringLiteral("/t1.htm"), 0}));
    EXPECT_EQ(contents.last(), (SitemapItem{QStringLiteral("Deepest"), QStringLiteral("/t1.htm"), 19999}));
    const QList<SitemapItem> index = file.index();
    ASSERT_EQ(index.size(), 5000);
    // The level is independent of the entry count: the last of 5000 keywords, numbered from 0,
    // still sits at level 19999.
    EXPECT_EQ(index.last(), (SitemapItem{QStringLiteral("keyword 4999"), QStringLiteral("/t1.htm"), 19999}));
}

TEST(ChmFile, PicturesOfTheTopicsLieInsideTheFile)
{
    const ChmFile file(helptest::stagedHelpFile());
    const QByteArray picture = file.read(QStringLiteral("/wizard-steps.png"));
    EXPECT_TRUE(picture.startsWith("\x89PNG"));
    // The page names the picture relative to itself, while read() takes the path from the root of
    // the help file, with a leading slash.
    EXPECT_TRUE(file.read(QStringLiteral("/t1.htm")).contains("src=\"wizard-steps.png\""));
}

TEST(ChmFile, MissingObjectsAndFilesAreErrors)
{
    const ChmFile file(helptest::stagedHelpFile());
    EXPECT_FALSE(file.contains(QStringLiteral("/nothing.htm")));
    EXPECT_THROW(file.read(QStringLiteral("/nothing.htm")), ChmError);
    // A name of 600 letters, longer than the 512 bytes chmlib keeps for a path, must give the same
    // error as any other missing object.
    EXPECT_THROW(file.read(QString(600, u'a')), ChmError);
    EXPECT_THROW(ChmFile(helptest::stagedHelpFile() + QStringLiteral(".missing")), ChmError);
    EXPECT_THROW(ChmFile(testpaths::stageDir()), ChmError);   // a folder
}

struct TailCase
{
    const char *raw;
    const char *resolved;   // nullptr: nothing
};

TEST(ChmFile, ContextStringsResolveExactlyOrByTheirLongestTail)
{
    // Two of the objects end in "/t1.htm", so the cases can tell the longest matching tail from a
    // shorter one.
    const QSet<QString> objects{QStringLiteral("/t1.htm"), QStringLiteral("/sub/t1.htm"),
                                QStringLiteral("/pages/a.htm")};
    // The resolver asks this function whether a path exists, so the rule is tested without a help
    // file.
    const auto exists = [&](const QString &p) { return objects.contains(p); };
    // Tails start at a slash, and a name without one is looked up with a slash in front. For
    // "/build/help/sub/t1.htm" both "/sub/t1.htm" and "/t1.htm" exist, and the longer must win. A
    // path ending in a slash names no object and resolves to nothing.
    const TailCase cases[] = {
        {"/t1.htm", "/t1.htm"},
        {"t1.htm", "/t1.htm"},
        {"/build/help/t1.htm", "/t1.htm"},
        {"/build/help/sub/t1.htm", "/sub/t1.htm"},      // the longest tail wins
        {"/build/sub/t1.htm", "/sub/t1.htm"},
        {"build/pages/a.htm", "/pages/a.htm"},
        {"/build/help/t9.htm", nullptr},
        {"/build/help/", nullptr},
        {"/", nullptr},
        {"", nullptr},
    };
    for (const TailCase &c : cases) {
        SCOPED_TRACE(c.raw);
        const auto resolved = resolveContextString(QString::fromLatin1(c.raw), exists);
        if (c.resolved)
            EXPECT_EQ(resolved, QString::fromLatin1(c.resolved));
        else
            EXPECT_FALSE(resolved);
    }
}

struct TitleCase
{
    // Raw bytes, as the encoding of a page has to be found from the page itself.
    QByteArray html;
    const char *title;
};

TEST(ChmFile, TopicTitles)
{
    // Tag case, attributes and surrounding blanks don't matter. Character references are decoded,
    // &#72; to H and &#x49; to I, but an unknown one stays as written. The byte e9 under
    // iso-8859-1 and the bytes c3 a9 without a charset both give the same letter. A missing or
    // unclosed title gives an empty text.
    const TitleCase cases[] = {
        {"<html><head><title>Step 1</title></head></html>", "Step 1"},
        {"<HTML><HEAD><TITLE lang=\"en\">\n  Build &amp; Results\n </TITLE>", "Build & Results"},
        {"<title>&lt;b&gt; &#72;&#x49; &quot;x&quot; &unknown;</title>", "<b> HI \"x\" &unknown;"},
        {"<head><meta charset=\"iso-8859-1\"><title>Caf\xe9</title>", "Caf\xc3\xa9"},
        {"<head><title>Caf\xc3\xa9</title>", "Caf\xc3\xa9"},
        {"<html><body>no title</body></html>", ""},
        {"<title>never closed", ""},
        {"", ""},
    };
    for (const TitleCase &c : cases) {
        SCOPED_TRACE(c.html.toStdString());
        EXPECT_EQ(topicTitle(c.html), QString::fromUtf8(c.title));
    }
}

TEST(ChmFile, SitemapsKeepTheirNestingAndSkipWhatIsNoEntry)
{
    // Mixes upper and lower case, and double, single and no quotes around values. It also holds
    // things that must yield no entry: a site properties object, a commented-out item and an
    // object without parameters.
    const QByteArray html = R"(<!DOCTYPE HTML><HTML><BODY>
<OBJECT type="text/site properties"><param name="ImageType" value="Folder"></OBJECT>
<UL>
 <LI><OBJECT type="text/sitemap"><param name="Name" value="Heading"></OBJECT>
 <UL>
  <LI><object TYPE='text/sitemap'><PARAM NAME=Name VALUE="A &amp; B"><param name="Local" value="a.htm#part"></object>
  <!-- <LI><OBJECT type="text/sitemap"><param name="Name" value="commented"></OBJECT> -->
  <UL><LI><OBJECT type="text/sitemap"><param name="Name" value="Deep"><param name="Local" value="/d.htm"><param name="Local" value="other.htm"></OBJECT></UL>
 </UL>
 <LI><OBJECT type="text/sitemap"></OBJECT>
 <LI><OBJECT type="text/sitemap"><param name="Name" value="Last"><param name="Local" value="z.htm"></OBJECT>
</UL></BODY></HTML>)";
    // The level is the number of open lists less one, so "Deep", inside three, has 2, and "Last"
    // is back at 0. A heading without a Local keeps an empty path, a relative path gains a leading
    // slash, and the first of two Local values counts.
    const QList<SitemapItem> expected{
        {QStringLiteral("Heading"), QString(), 0},
        {QStringLiteral("A & B"), QStringLiteral("/a.htm#part"), 1},
        {QStringLiteral("Deep"), QStringLiteral("/d.htm"), 2},
        {QStringLiteral("Last"), QStringLiteral("/z.htm"), 0},
    };
    EXPECT_EQ(parseSitemap(html), expected);
    // Closing tags with no list open and a tag cut off at the end must do no harm.
    EXPECT_TRUE(parseSitemap("</UL></UL><UL").isEmpty());
    // An object that is never closed gives no entry, even though its name was read.
    EXPECT_TRUE(parseSitemap("<OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"x\">").isEmpty());
}
