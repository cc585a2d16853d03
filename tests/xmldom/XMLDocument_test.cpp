// The XML document framework: loading, saving, node objects, lookups and failures.
#include "FailingWrites.h"
#include "TestFiles.h"
#include "XMLDoc.h"
#include "XmlTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace wixtest;

namespace {

// Mixes what a careless save could lose or reorder: a comment ahead of the root, an instruction
// and a comment between elements, a CDATA section, an escaped ampersand, and attributes that are
// not in alphabetical order.
const QByteArray kMixed =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<!-- header -->\n"
    "<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\" RequiredVersion=\"3.5\">\n"
    "  <Product Version=\"1.0\" Id=\"*\" Name=\"N\" Manufacturer=\"M\">\n"
    "    <?define Flavour = \"plain\" ?>\n"
    "    <!-- between -->\n"
    "    <Package Compressed=\"yes\" InstallerVersion=\"200\"/>\n"
    "    <Property Id=\"P\"><![CDATA[a < b]]></Property>\n"
    "    <Condition Message=\"m\">x &amp; y</Condition>\n"
    "  </Product>\n"
    "</Wix>\n";

// Parses into a fresh document, so reloading saved text through it shares no nodes with the
// document that was saved. Parse errors pass through to the caller.
IXMLDocumentPtr load(const QByteArray &xml)
{
    IXMLDocumentPtr document = NewXMLDocument();
    document->LoadFromXML(xml);
    return document;
}

// Names of all child nodes of an element, comments and instructions included.
QStringList childNames(const IXMLNodePtr &node)
{
    QStringList names;
    const IXMLNodeListPtr children = node->ChildNodes();
    for (int i = 0; i < children->Count(); ++i)
        names << children->Nodes(i)->NodeName();
    return names;
}

} // namespace

TEST(XMLDocument, SavingKeepsTheOrderOfAttributesAndOfEveryChildNode)
{
    IXMLDocumentPtr document = load(kMixed);
    const QByteArray saved = document->SaveToXML();

    EXPECT_EQ(canonical(saved), canonical(kMixed));
    // Compared on the raw output, so the attribute order itself counts: Version has to stay ahead
    // of Id.
    EXPECT_TRUE(saved.contains("<Product Version=\"1.0\" Id=\"*\" Name=\"N\" Manufacturer=\"M\">")) << saved.constData();
    // The line breaks and indentation of the source do not show up as nodes: Product is child 0 of
    // the root, and its own list holds five names. An instruction goes by its target, here define.
    EXPECT_EQ(childNames(document->DocumentElement()->ChildNodes()->Nodes(0)),
              QStringList({"define", "#comment", "Package", "Property", "Condition"}));
    EXPECT_TRUE(saved.indexOf("<!-- header -->") < saved.indexOf("<Wix")) << saved.constData();
}

TEST(XMLDocument, NewElementsTakeNoPrefixAndNoFurtherNamespaceDeclaration)
{
    IXMLDocumentPtr document = load(kMixed);
    // Taken before Fragment is inserted at index 0, since after that Nodes(0) would be Fragment
    // and no longer Product.
    const IXMLNodePtr product = document->DocumentElement()->ChildNodes()->Nodes(0);
    // Index -1 appends, as does leaving the index out: Media and Icon end up just before the
    // closing Product tag. Index 0 inserts in front.
    product->AddChild("Media", QString::fromUtf8(kWixNs), -1);
    product->AddChild("Icon");
    document->DocumentElement()->AddChild("Fragment", 0);

    const QByteArray saved = document->SaveToXML();
    // Counting the bare word also catches declarations that bind a prefix, not just a repeated
    // default one.
    EXPECT_EQ(saved.count("xmlns"), 1) << saved.constData();
    EXPECT_TRUE(saved.contains("<Media/><Icon/></Product>")) << saved.constData();
    EXPECT_TRUE(saved.contains("<Fragment/><Product")) << saved.constData();
    const IXMLNodePtr media = product->ChildNodes()->FindNode("Media");
    ASSERT_TRUE(media);
    EXPECT_EQ(media->NamespaceURI(), QString::fromUtf8(kWixNs));
    EXPECT_EQ(media->Prefix(), QString());
}

TEST(XMLDocument, ElementsOfAnotherNamespaceAreDeclaredWhereTheyStand)
{
    IXMLDocumentPtr document = load(kMixed);
    const IXMLNodePtr root = document->DocumentElement();
    root->AddChild("Ext", "urn:other", -1);
    // An empty namespace is not the same as naming none, which is how Icon is added in the test
    // above: Bare has to stand outside the root's default namespace.
    root->AddChild("Bare", QString(), -1);

    // The namespaces are checked after a reload, so they must come from declarations in the text.
    // Without one of its own, Bare would fall into the root's default namespace.
    IXMLDocumentPtr reloaded = load(document->SaveToXML());
    const IXMLNodeListPtr children = reloaded->DocumentElement()->ChildNodes();
    EXPECT_EQ(children->Nodes(1)->NamespaceURI(), QStringLiteral("urn:other"));
    EXPECT_EQ(children->Nodes(2)->NamespaceURI(), QString());
    EXPECT_EQ(children->Nodes(2)->LocalName(), QStringLiteral("Bare"));
}

TEST(XMLDocument, IndentedSavingReadsBackToTheSameTree)
{
    IXMLDocumentPtr document = load(kMixed);
    document->DocumentElement()->ChildNodes()->Nodes(0)->AddChild("Media");
    document->SetOptions(document->Options() | doNodeAutoIndent);
    const QByteArray indented = document->SaveToXML();

    EXPECT_TRUE(indented.contains("\n  <Product")) << indented.constData();
    EXPECT_TRUE(indented.contains("\n    <Package")) << indented.constData();
    IXMLDocumentPtr reloaded = load(indented);
    EXPECT_EQ(canonical(reloaded->SaveToXML()), canonical(indented));
    // With the option cleared again, the edited document must still match the reloaded one. This
    // fails if indenting had left whitespace in the tree being saved, or if loading kept it as
    // text.
    document->SetOptions(document->Options() & ~TXMLDocOptions(doNodeAutoIndent));
    EXPECT_EQ(canonical(reloaded->SaveToXML()), canonical(document->SaveToXML()));
}

TEST(XMLDocument, SaveToFileAndLoadFromFileRoundTrip)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.wxs");
    IXMLDocumentPtr document = load(kMixed);
    document->SaveToFile(path);
    IXMLDocumentPtr reloaded = LoadXMLDocument(path);
    // Loading from a path also records that path as the document's file name.
    EXPECT_EQ(reloaded->FileName(), path);
    EXPECT_EQ(canonical(reloaded->SaveToXML()), canonical(kMixed));
}

TEST(XMLDocument, BadInputFailsWithAClearError)
{
    struct Case
    {
        const char *name;
        QByteArray xml;
    };
    // Each text breaks well-formedness in its own way. The last keeps 150 bytes of kMixed: 132 for
    // the first three lines with their line breaks, then 18 that end right after the attribute
    // name Version, inside the Product start tag.
    const Case cases[] = {
        {"empty", ""},
        {"not closed", "<Wix><Product></Wix>"},
        {"text only", "just text"},
        {"two roots", "<a/><b/>"},
        {"bad entity", "<a>&nope;</a>"},
        {"truncated", QByteArray(kMixed).left(150)},
    };
    for (const Case &c : cases) {
        IXMLDocumentPtr document = NewXMLDocument();
        const QString message = failure<EDOMParseError>([&] { document->LoadFromXML(c.xml); });
        EXPECT_TRUE(message.startsWith("EDOMParseError: ")) << c.name << ": " << message.toStdString();
        // The prefix alone is not enough; some text from the parser has to follow the class name.
        EXPECT_GT(message.size(), QString("EDOMParseError: ").size()) << c.name;
    }
    // File trouble has its own classes, apart from parse errors: one for a file that cannot be
    // opened, one for a file that cannot be created. Saving does not make the folders on the path.
    QTemporaryDir dir;
    EXPECT_TRUE(failure<EFOpenError>([&] { LoadXMLDocument(dir.filePath("missing.wxs")); })
                    .startsWith("EFOpenError: Cannot open file"));
    IXMLDocumentPtr document = load(kMixed);
    EXPECT_TRUE(failure<EFCreateError>([&] { document->SaveToFile(dir.filePath("no/such/folder/x.wxs")); })
                    .startsWith("EFCreateError: Cannot create file"));
}

TEST(XMLDocument, ExternalEntitiesAreNeverRead)
{
    QTemporaryDir dir;
    QFile secret(dir.filePath("secret.txt"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("SECRET");
    // Closed first so that the content is on disk; otherwise a parser that did follow the entity
    // might find an empty file and the test would pass for the wrong reason.
    secret.close();
    const QByteArray xml = "<!DOCTYPE Wix [<!ENTITY x SYSTEM \"file://" + QFile::encodeName(secret.fileName())
                           + "\">]><Wix><Property>&x;</Property></Wix>";
    IXMLDocumentPtr document = NewXMLDocument();
    // Two outcomes are accepted: the load raises a parse error, or it succeeds and the file's
    // content shows up nowhere.
    try {
        document->LoadFromXML(xml);
    } catch (const EDOMParseError &) {
        return; // refusing the document is as good as not reading the file
    }
    // The content could surface in the whole document's output or in the XML of the node holding
    // the reference, so both are searched.
    EXPECT_FALSE(document->SaveToXML().contains("SECRET"));
    const IXMLNodePtr property = document->DocumentElement()->ChildNodes()->Nodes(0);
    EXPECT_FALSE(property->XML().contains("SECRET"));
}

TEST(XMLDocument, OneNodeObjectPerNodeKeptForTheDocumentsLife)
{
    IXMLDocumentPtr document = load(kMixed);
    // The raw pointer holds no reference. It stays valid after this statement only because the
    // document keeps the node object, and comparing against it shows that later lookups, by name
    // or by index, return that same object.
    IXMLNode *first = document->DocumentElement()->ChildNodes()->Nodes(0).get();
    EXPECT_EQ(document->DocumentElement()->ChildNodes()->FindNode("Product").get(), first);
    EXPECT_EQ(document->DocumentElement()->ChildNodes()->Nodes(0).get(), first);

    // A handle on a node keeps the whole tree alive after the document handle is gone.
    IXMLNodePtr product = document->DocumentElement()->ChildNodes()->Nodes(0);
    document.reset();
    EXPECT_EQ(product->ParentNode()->LocalName(), QStringLiteral("Wix"));
    EXPECT_EQ(product->OwnerDocument()->DocumentElement()->LocalName(), QStringLiteral("Wix"));
}

TEST(XMLDocument, LookupByNameCreatesWhatIsMissing)
{
    IXMLDocumentPtr document = load("<Root><A/></Root>");
    const IXMLNodePtr root = document->DocumentElement();
    // Asking for the attribute by name is what creates it, with empty text, so the next check
    // depends on this call having run.
    EXPECT_EQ(root->AttributeNodes()->Nodes("Missing")->Text(), QString());
    EXPECT_TRUE(root->HasAttribute("Missing"));
    EXPECT_EQ(root->ChildNodes()->Nodes("B")->NodeName(), QStringLiteral("B"));
    // A plus the B that the lookup just appended. FindNode below only searches: it returns null
    // for C and adds nothing.
    EXPECT_EQ(root->ChildNodes()->Count(), 2);
    EXPECT_EQ(root->ChildNodes()->FindNode("C"), nullptr);

    // Without automatic creation the same lookup by name raises an error. An index past the end,
    // here 5 with two children, raises a list error instead.
    document->SetOptions(document->Options() & ~TXMLDocOptions(doNodeAutoCreate));
    EXPECT_EQ(failure<EXMLDocError>([&] { root->ChildNodes()->Nodes("C"); }),
              QStringLiteral("EXMLDocError: Node \"C\" not found"));
    EXPECT_EQ(failure<EListError>([&] { root->ChildNodes()->Nodes(5); }),
              QStringLiteral("EListError: List index out of bounds (5)"));
}

TEST(XMLDocument, TextOfElementsAndValues)
{
    // One element for each case of reading text: none at all, plain, CDATA, text beside an
    // element, and text beside a comment.
    IXMLDocumentPtr document = load("<R><Empty/><T>x</T><C><![CDATA[c]]></C><M>a<b/></M><Two>a<!--c--></Two></R>");
    const IXMLNodeListPtr nodes = document->DocumentElement()->ChildNodes();
    const IXMLNodePtr empty = nodes->Nodes(0);
    EXPECT_EQ(empty->Text(), QString());
    EXPECT_TRUE(empty->HasChildNodes()); // reading gave it an empty text node
    // An element without text has a null value although its Text is an empty string. The
    // difference matters to conversions, as varToInt refuses null.
    EXPECT_TRUE(empty->NodeValue().isNull());
    EXPECT_EQ(nodes->Nodes(1)->NodeValue().toString(), QStringLiteral("x"));
    EXPECT_EQ(nodes->Nodes(2)->Text(), QStringLiteral("c"));
    // Reading text needs a single text node as the content. A child element beside it is refused,
    // and so is a mere comment, as the next check shows.
    EXPECT_EQ(failure<EXMLDocError>([&] { nodes->Nodes(3)->Text(); }),
              QStringLiteral("EXMLDocError: Element \"M\" does not contain a single text node"));
    EXPECT_EQ(failure<EXMLDocError>([&] { nodes->Nodes(4)->Text(); }),
              QStringLiteral("EXMLDocError: Element \"Two\" does not contain a single text node"));

    // SetText takes plain text, not markup; the escaping happens on saving, so callers must not
    // escape beforehand.
    nodes->Nodes(1)->SetText("a & <b>");
    EXPECT_TRUE(document->SaveToXML().contains("<T>a &amp; &lt;b&gt;</T>"));
}

TEST(XMLDocument, HostileNamesAndValuesCannotBreakTheDocument)
{
    IXMLDocumentPtr document = load("<R/>");
    const IXMLNodePtr root = document->DocumentElement();
    // A space, markup characters, no name at all, a leading digit, and a name that smuggles in an
    // attribute. Both ways of bringing in a name have to refuse them.
    for (const char *name : {"a b", "<x>", "", "1a", "a=\"b\""}) {
        EXPECT_TRUE(failure<EXMLDocError>([&] { root->AddChild(name); }).startsWith("EXMLDocError: Invalid XML name"))
            << name;
        EXPECT_TRUE(failure<EXMLDocError>([&] { root->SetAttribute(name, "v"); }).startsWith("EXMLDocError"))
            << name;
    }
    // The value tries to close its attribute and element. It also ends in text that already looks
    // escaped, which must come back as those five characters and not as a single ampersand.
    root->SetAttribute("A", "\"/><evil x=\"&amp;");
    const QByteArray saved = document->SaveToXML();
    IXMLDocumentPtr reloaded = load(saved);
    EXPECT_EQ(reloaded->DocumentElement()->GetAttribute("A").toString(), QStringLiteral("\"/><evil x=\"&amp;"));
    EXPECT_EQ(reloaded->DocumentElement()->ChildNodes()->Count(), 0);
}

TEST(XMLDocument, ChildClassesComeFromTheParentsRegistration)
{
    IXMLDocumentPtr document = load("<R xmlns=\"urn:r\"><Item/><Item xmlns=\"urn:other\"/><Other/></R>");
    const IXMLNodePtr root = document->DocumentElement();
    // Registered before the children are first read, because a node keeps one object for the
    // document's life and the class is chosen when that object is made.
    root->RegisterChildNode("Item", [] { return static_cast<TXMLNode *>(new TXMLNodeCollection); });
    const IXMLNodeListPtr children = root->ChildNodes();
    // The name alone does not decide. The first Item shares the root's namespace and gets the
    // registered class; the second has the same name in another namespace and stays a plain node,
    // like the unregistered Other.
    EXPECT_EQ(wixtest::classOf(children->Nodes(0)), QStringLiteral("TXMLNodeCollection"));
    EXPECT_EQ(wixtest::classOf(children->Nodes(1)), QStringLiteral("TXMLNode"));
    EXPECT_EQ(wixtest::classOf(children->Nodes(2)), QStringLiteral("TXMLNode"));
    // The registration also covers children added later, not only those that were parsed.
    EXPECT_EQ(wixtest::classOf(root->AddChild("Item")), QStringLiteral("TXMLNodeCollection"));
}

TEST(XMLDocument, CastsFailWithInterfaceNotSupported)
{
    IXMLDocumentPtr document = load("<R/>");
    const IXMLNodePtr root = document->DocumentElement();
    EXPECT_EQ(failure<EIntfCastError>([&] { xmldom::as<IXMLNodeCollection>(root); }),
              QStringLiteral("EIntfCastError: Interface not supported"));
    // Null is not a failed cast: it passes through as null, so callers have to test for it
    // themselves.
    EXPECT_EQ(xmldom::as<IXMLNodeCollection>(IXMLNodePtr()), nullptr);
    EXPECT_EQ(xmldom::as<IXMLNode>(root), root);
}

TEST(XMLDocument, VariantConversions)
{
    struct Case
    {
        QVariant value;
        const char *expected; // the integer as text, or the failure
    };
    // 2147483647 is the largest signed 32-bit integer, and one more is refused rather than
    // wrapped. Fractions, a leading blank and a lone minus sign are refused too: nothing is
    // rounded or trimmed.
    const Case cases[] = {
        {QVariant(QStringLiteral("42")), "42"},
        {QVariant(QStringLiteral("-7")), "-7"},
        {QVariant(QStringLiteral("2147483647")), "2147483647"},
        {QVariant(QStringLiteral("2147483648")), "EVariantTypeCastError: Could not convert variant of type (OleStr) into type (Integer)"},
        {QVariant(QStringLiteral("1.5")), "EVariantTypeCastError: Could not convert variant of type (OleStr) into type (Integer)"},
        {QVariant(QStringLiteral(" 1")), "EVariantTypeCastError: Could not convert variant of type (OleStr) into type (Integer)"},
        {QVariant(QStringLiteral("-")), "EVariantTypeCastError: Could not convert variant of type (OleStr) into type (Integer)"},
        {QVariant(), "EVariantTypeCastError: Could not convert variant of type (Null) into type (Integer)"},
    };
    for (const Case &c : cases) {
        QString result;
        try {
            // The base class is caught and the class name put into the result, so an error of the
            // wrong type shows up as a plain text difference for that case.
            result = QString::number(xmldom::varToInt(c.value));
        } catch (const Exception &error) {
            result = QString::fromLatin1(error.className()) + QStringLiteral(": ") + error.message();
        }
        EXPECT_EQ(result, QString::fromUtf8(c.expected)) << c.value.toString().toStdString();
    }
    // Null does not turn into an empty string here; a caller that may hold an absent value has to
    // check first.
    EXPECT_EQ(failure<EVariantTypeCastError>([] { xmldom::varToOleStr(QVariant()); }),
              QStringLiteral("EVariantTypeCastError: Could not convert variant of type (Null) into type (OleStr)"));
}

TEST(XMLDocument, ReloadingLeavesEarlierNodeHandlesUsable)
{
    IXMLDocumentPtr document = load("<Old><Child Name=\"kept\"/></Old>");
    IXMLNodePtr child = document->DocumentElement()->ChildNodes()->Nodes(0);
    // The document gets a new root, while the handle taken before keeps pointing into the old
    // tree, which stays readable and writable.
    document->LoadFromXML("<New/>");
    EXPECT_EQ(document->DocumentElement()->LocalName(), QStringLiteral("New"));
    EXPECT_EQ(child->GetAttribute("Name").toString(), QStringLiteral("kept"));
    child->SetAttribute("Name", "changed"); // lands in the old tree, not in the new one
    EXPECT_FALSE(document->SaveToXML().contains("changed"));
}

TEST(XMLDocument, EntityReferencesShowTheirTextAndNoChildNodes)
{
    // The entity's replacement belongs to the document type, shared by every reference;
    // a walk over child nodes must neither reach it nor the declarations beside it.
    const QByteArray xml = "<!DOCTYPE R [<!ENTITY e \"x<b/>y\"><!ATTLIST R a CDATA #IMPLIED><!ELEMENT R ANY>]>"
                           "<R><P>&e;</P><Q>&e;</Q></R>";
    IXMLDocumentPtr document = load(xml);
    // Kept to prove at the end that reading texts and child lists left the saved form unchanged.
    const QByteArray before = document->SaveToXML();
    QStringList seen;
    std::vector<IXMLNodePtr> pending{document->DocumentElement()};
    while (!pending.empty()) {
        const IXMLNodePtr node = pending.back();
        pending.pop_back();
        QString text;
        try {
            // R, P and Q raise here because none of them holds a single text node, and are noted
            // as a dash. The reference e reports xy: the text of its replacement, without the b
            // element between.
            text = node->Text();
        } catch (const EXMLDocError &) {
            text = QStringLiteral("-");
        }
        seen << node->NodeName() + u'=' + text;
        const IXMLNodeListPtr children = node->ChildNodes();
        EXPECT_EQ(node->HasChildNodes(), children->Count() > 0) << node->NodeName().toStdString();
        // Pushed last to first, so that the first child is popped next and the walk follows
        // document order: R, then P with its e, then Q with its e.
        for (int i = children->Count() - 1; i >= 0; --i)
            pending.push_back(children->Nodes(i));
    }
    EXPECT_EQ(seen, QStringList({"R=-", "P=-", "e=xy", "Q=-", "e=xy"}));
    EXPECT_EQ(document->SaveToXML(), before);
}

TEST(XMLDocument, TextsXMLCannotCarryAreRefusedBeforeTheyReachTheTree)
{
    IXMLDocumentPtr document = load("<R><T>t</T></R>");
    const IXMLNodePtr root = document->DocumentElement();
    const IXMLNodePtr text = root->ChildNodes()->Nodes(0);
    // Two control characters and U+FFFE, which XML 1.0 does not allow even as character
    // references, so escaping could not rescue them.
    for (const QString &value : {QStringLiteral("a\x01"), QStringLiteral("\x1F"), QString(QChar(0xFFFE))}) {
        EXPECT_TRUE(failure<EXMLDocError>([&] { root->SetAttribute("A", value); }).startsWith("EXMLDocError: Character #x"));
        EXPECT_TRUE(failure<EXMLDocError>([&] { text->SetText(value); }).startsWith("EXMLDocError: Character #x"));
    }
    // One such character in the middle of good text is enough, and the message gives its number in
    // hexadecimal.
    EXPECT_EQ(failure<EXMLDocError>([&] { root->SetAttribute("A", QStringLiteral("x\x01y")); }),
              QStringLiteral("EXMLDocError: Character #x1 cannot stand in an XML document"));
    // Tabs and line breaks are text like any other, and what was saved reads back.
    root->SetAttribute("A", QStringLiteral("a\tb\nc"));
    // A parser turns a raw CR LF pair into LF, and raw tabs or line breaks in attributes into
    // spaces. These values survive only if saving writes such characters as references.
    text->SetText(QStringLiteral("line\r\nnext"));
    IXMLDocumentPtr reloaded = load(document->SaveToXML());
    EXPECT_EQ(reloaded->DocumentElement()->GetAttribute("A").toString(), QStringLiteral("a\tb\nc"));
    EXPECT_EQ(reloaded->DocumentElement()->ChildNodes()->Nodes(0)->Text(), QStringLiteral("line\r\nnext"));
}

// A save into a folder whose writes fail part-way, as on a full disk.
class XMLDocumentSave : public testing::TestWithParam<testsupport::FailingFolder::Way>
{
};
INSTANTIATE_FAILING_WRITES(XMLDocumentSave);

TEST_P(XMLDocumentSave, AWriteThatFailsRaisesWithTheCauseAndKeepsTheEarlierFile)
{
    testsupport::FailingFolder folder(GetParam());
    if (!folder.ok())
        GTEST_SKIP() << folder.skipReason.toStdString();
    const QString path = folder.filePath("QVZProduction.wxs");
    // Written while the folder still works, so there is an earlier file that the failing save
    // could damage.
    const QByteArray earlier = "<Wix><Product Version=\"0.9\"/></Wix>\n";
    ASSERT_TRUE(testfiles::writeFile(path, earlier));
    IXMLDocumentPtr document = load(kMixed);
    // The output has to exceed the folder's size limit; a smaller text might be written in full
    // and the failure would not occur.
    ASSERT_GT(document->SaveToXML().size(), qsizetype(testsupport::FailingFolder::kSizeLimit));

    // Only the save runs while writes fail. Normal writing is restored before the checks, which
    // read the folder again.
    ASSERT_TRUE(folder.startFailing());
    const QString message = failure<EFCreateError>([&] { document->SaveToFile(path); });
    folder.stopFailing();

    // Passing both strings to a single arg call fills the places in one pass, so a percent sign in
    // the path is not taken for a placeholder.
    EXPECT_EQ(message, QStringLiteral("EFCreateError: Cannot create file \"%1\". %2").arg(path, folder.cause()));
    EXPECT_EQ(QString::fromUtf8(testfiles::readAll(path)), QString::fromUtf8(earlier));
    // The earlier file is the only one left, so a failed save must clean up whatever partial file
    // it made beside it.
    EXPECT_EQ(folder.files(), QStringList{"QVZProduction.wxs"});
}
