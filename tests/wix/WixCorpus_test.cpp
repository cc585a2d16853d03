// Real WiX sources through the model: every element the model knows comes out as
// its typed class, and saving gives back the same tree. Also the probe on bad input.
#include "TestPaths.h"
#include "WixTestSupport.h"
#include "WixWalk.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace wixtest;

namespace {

// A file that cannot be opened gives an empty array and no error, so the check that uses the bytes
// has to catch it.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// owner class -> tag -> class, as the element table says.
QHash<QString, QHash<QString, QString>> tableBindings()
{
    // Owners are keyed by class name, such as TXMLWix, and not by tag. If the table held one owner
    // and tag twice, the later row would win.
    QHash<QString, QHash<QString, QString>> bindings;
    for (int i = 0; i < wixgen::kChildBindingCount; ++i) {
        const wixgen::ChildBinding &binding = wixgen::kChildBindings[i];
        bindings[QString::fromLatin1(binding.ownerClass)][QString::fromLatin1(binding.tag)] =
            QString::fromLatin1(binding.childClass);
    }
    return bindings;
}

// The real sources committed with the tests, then those of the shared corpus when
// it is there (a file of both is read once).
QStringList corpusFiles()
{
    QStringList paths;
    QStringList names;
    // The committed folder comes first, so its copy wins when both folders hold a file of the same
    // name. The match is by bare name; the contents are not compared.
    for (const QString &folder : {testpaths::fixture("wix-corpus"), testpaths::corpusDir() + "/wxs"}) {
        const QDir dir(folder);
        // A folder that does not exist lists no entries, which is what makes the shared corpus
        // optional.
        for (const QString &name : dir.entryList({"*.wxs"}, QDir::Files, QDir::Name)) {
            if (names.contains(name))
                continue;
            names << name;
            paths << dir.filePath(name);
        }
    }
    return paths;
}

} // namespace

TEST(WixCorpus, EveryKnownElementIsTypedAndSavingKeepsTheTree)
{
    const QStringList files = corpusFiles();
    // A clone alone has the committed set: the test never runs on nothing.
    ASSERT_FALSE(QDir(testpaths::fixture("wix-corpus")).entryList({"*.wxs"}, QDir::Files).isEmpty());

    const auto bindings = tableBindings();
    const QString wixNs = QString::fromUtf8(kWixNs);
    int typed = 0;
    for (const QString &path : files) {
        SCOPED_TRACE(path.toStdString());
        IXMLDocumentPtr document = NewXMLDocument();
        document->LoadFromFile(path);
        // Binding has to come before the walk: until then the root, and so everything below it, is
        // a plain TXMLNode.
        IXMLWixPtr wix = BindWixDocument(document);

        wixprobe::walkElements(wix, [&](const QString &elementPath, const IXMLNodePtr &element) {
            const IXMLNodePtr parent = element->ParentNode();
            // The plain class is the answer for whatever the table does not cover: unknown tags,
            // and elements that are, or whose parent is, outside the WiX namespace.
            QString expected = QStringLiteral("TXMLNode");
            if (!parent)
                expected = QStringLiteral("TXMLWix");
            else if (element->NamespaceURI() == wixNs && parent->NamespaceURI() == wixNs)
                expected = bindings.value(QString::fromLatin1(parent->ClassName()))
                               .value(element->LocalName(), QStringLiteral("TXMLNode"));
            EXPECT_EQ(classOf(element), expected) << elementPath.toStdString();
            if (expected != QStringLiteral("TXMLNode"))
                ++typed;
        });

        const QByteArray original = readAll(path);
        // The first save is compared before any option is changed, so a loss here cannot come from
        // indenting.
        EXPECT_EQ(canonical(document->SaveToXML()), canonical(original));
        document->SetOptions(document->Options() | doNodeAutoIndent);
        const QByteArray indented = document->SaveToXML();
        EXPECT_EQ(canonical(indented), canonical(original));
        // Counted in the raw bytes: a save that declared the namespace again on child elements
        // would raise the number.
        EXPECT_EQ(indented.count("xmlns=\"" + kWixNs + "\""), original.count("xmlns=\"" + kWixNs + "\""));
    }
    // Each root counts once, so passing needs at least one typed element below a root.
    EXPECT_GT(typed, files.size()); // more than the roots alone
}

TEST(WixProbe, PrintsEachElementWithItsClassAndSavesUnchanged)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("copy.wxs");
    QProcess probe;
    probe.start(QStringLiteral(WIX_PROBE_PATH), {testpaths::fixture("wix/road-template.wxs"), out});
    // The time limit turns a hanging probe into a failed test.
    ASSERT_TRUE(probe.waitForFinished(60000));
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    const QString printed = QString::fromUtf8(probe.readAllStandardOutput());
    // Each expected line is a path, a tab, the class and the line end. The line end pins the whole
    // class name, so a longer name with the same beginning would not match.
    for (const char *line : {"/Wix\tTXMLWix\n", "/Wix/Product/Upgrade[2]/UpgradeVersion[1]\tTXMLUpgradeVersion\n",
                             "/Wix/Product/Directory/Directory/Directory/Directory/Component[2]/File[3]\tTXMLFile_\n",
                             "/Wix/Product/InstallExecuteSequence/RemoveExistingProducts\tTXMLActionModuleSequenceType\n",
                             "/Wix/Product/Feature/ComponentRef[1]\tTXMLComponentRef\n"})
        EXPECT_TRUE(printed.contains(QString::fromUtf8(line))) << line;
    EXPECT_FALSE(printed.contains("#comment"));
    const QByteArray original = readAll(testpaths::fixture("wix/road-template.wxs"));
    EXPECT_EQ(canonical(readAll(out)), canonical(original));
}

TEST(WixProbe, BadInputPrintsTheErrorAndExitsWithOne)
{
    QTemporaryDir dir;
    // EXPECT is used because ASSERT returns without a value, which a lambda returning the file
    // name does not allow. The file is closed when the lambda ends, so the bytes are on disk
    // before a probe opens it.
    auto write = [&](const char *name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    QByteArray noise(4096, '\0');
    // The same bytes on every run: 7, 138, 13 and so on. As 131 is odd, all 256 values occur
    // before the pattern repeats, control characters and invalid UTF-8 included.
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 131 + 7) % 256);
    struct Case
    {
        QString file;
        const char *error;
    };
    // The temporary inputs are written while this array is being filled. The deep one opens 100000
    // elements and closes none, so it tries nesting as well as a missing end; missing.wxs is never
    // created.
    const Case cases[] = {
        {testpaths::fixture("wix/malformed.wxs"), "EDOMParseError"},
        {testpaths::fixture("wix/not-wix-root.xml"), "EIntfCastError: Interface not supported"},
        {testpaths::fixture("wix/wrong-namespace.wxs"), "EIntfCastError: Interface not supported"},
        {write("empty.wxs", ""), "EDOMParseError"},
        {write("noise.wxs", noise), "EDOMParseError"},
        {write("deep.wxs", QByteArray("<Wix>").repeated(100000)), "EDOMParseError"},
        {dir.filePath("missing.wxs"), "EFOpenError"},
    };
    for (const Case &c : cases) {
        QProcess probe;
        probe.start(QStringLiteral(WIX_PROBE_PATH), {c.file});
        ASSERT_TRUE(probe.waitForFinished(60000)) << c.file.toStdString();
        // Checked apart from the exit code, which means nothing after a crash.
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << c.file.toStdString();
        EXPECT_EQ(probe.exitCode(), 1) << c.file.toStdString();
        const QString error = QString::fromUtf8(probe.readAllStandardError());
        // For parse errors just the class name is compared; the parser's own message after it is
        // left open.
        EXPECT_TRUE(error.startsWith(c.file + QStringLiteral(": ") + QString::fromUtf8(c.error)))
            << error.toStdString();
    }
}
