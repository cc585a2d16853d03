// The typed WiX document model: accessor kinds, lists, repeating elements, text
// lists, shared standard-action classes, binding and failures.
#include "WixTestSupport.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace wixtest;

namespace {

// An absent attribute reads as Null, and Null has no integer value. The text has the form that
// failure() gives: class name, colon, message.
const QString kNullToInteger =
    QStringLiteral("EVariantTypeCastError: Could not convert variant of type (Null) into type (Integer)");

// Describes the direct children in document order, comments included. `<File Id="a"/>` becomes
// File#a, `<CreateFolder/>` stays CreateFolder and a comment is #comment. HasAttribute is asked
// first so that an element without Id gets no trailing '#'.
QStringList childNames(const IXMLNodePtr &node)
{
    QStringList names;
    const IXMLNodeListPtr children = node->ChildNodes();
    for (int i = 0; i < children->Count(); ++i) {
        const IXMLNodePtr child = children->Nodes(i);
        names << (child->NodeType() == ntElement && child->HasAttribute("Id")
                      ? child->NodeName() + u'#' + child->GetAttribute("Id").toString()
                      : child->NodeName());
    }
    return names;
}

} // namespace

TEST(WixModel, BindingAnEmptyDocumentAddsAnEmptyWixElement)
{
    IXMLDocumentPtr document = NewXMLDocument();
    IXMLWixPtr wix = BindWixDocument(document);
    ASSERT_TRUE(wix);
    EXPECT_EQ(wix->NodeName(), QStringLiteral("Wix"));
    EXPECT_EQ(wix->NamespaceURI(), QString::fromUtf8(kWixNs));
    EXPECT_FALSE(wix->HasChildNodes());
    EXPECT_EQ(classOf(document->DocumentElement()), QStringLiteral("TXMLWix"));
    // Compares addresses: the typed root is the document's own root node, not a copy or a wrapper.
    // The cast is needed because the two pointers have different static types.
    EXPECT_EQ(document->DocumentElement().get(), static_cast<IXMLNode *>(wix.get()));
}

TEST(WixModel, BindingAnotherRootFailsWithInterfaceNotSupported)
{
    // Each root misses in one way: another name, no namespace, an older namespace, and a namespace
    // that differs just in its ending.
    const char *roots[] = {
        "<Foo xmlns=\"http://schemas.microsoft.com/wix/2006/wi\"/>",
        "<Wix/>",
        "<Wix xmlns=\"http://schemas.microsoft.com/wix/2003/01/wi\"/>",
        "<w:Wix xmlns:w=\"http://schemas.microsoft.com/wix/2006/wix\"/>",
    };
    for (const char *root : roots) {
        // A new document for each root, so that a refused binding cannot influence the next case.
        IXMLDocumentPtr document = NewXMLDocument();
        document->LoadFromXML(root);
        EXPECT_EQ(failure<EIntfCastError>([&] { BindWixDocument(document); }),
                  QStringLiteral("EIntfCastError: Interface not supported"))
            << root;
    }
    // A prefixed root in the right namespace is still the WiX root.
    IXMLDocumentPtr prefixed = NewXMLDocument();
    prefixed->LoadFromXML("<w:Wix xmlns:w=\"http://schemas.microsoft.com/wix/2006/wi\"><w:Product/></w:Wix>");
    // The child is prefixed too, so this also shows that typing goes by namespace and local name,
    // not by the written tag.
    EXPECT_EQ(classOf(BindWixDocument(prefixed)->Get_Product()), QStringLiteral("TXMLProduct"));
}

TEST(WixModel, TextGetterAddsTheMissingAttributeWithEmptyText)
{
    Bound b = bindWix("<Product><Component Guid=\"G\"/></Product>");
    IXMLComponentPtr component = b.wix->Get_Product()->Get_Component()->Get_Item(0);
    // The read itself changes the document: Id was absent, and the getter creates it with empty
    // text.
    EXPECT_EQ(component->Get_Id(), QString());
    EXPECT_EQ(component->Get_Guid(), QStringLiteral("G"));
    // The new attribute follows the existing Guid, which was read as well but stays as it was.
    // Code that just looks at a document through these getters can therefore alter what is saved.
    EXPECT_TRUE(b.document->SaveToXML().contains("<Component Guid=\"G\" Id=\"\"/>"));
}

TEST(WixModel, SingleChildGetterAppendsAMissingChildAsLastNode)
{
    Bound b = bindWix("<Fragment/><!-- last -->");
    // There is no Product yet, so this getter creates one. It lands behind the comment, because
    // comments count as child nodes.
    IXMLProductPtr product = b.wix->Get_Product();
    EXPECT_EQ(childNames(b.wix), QStringList({"Fragment", "#comment", "Product"}));
    EXPECT_EQ(product->NamespaceURI(), QString::fromUtf8(kWixNs));
    // The second call finds the element made by the first, so the root still has three children.
    EXPECT_EQ(b.wix->Get_Product().get(), product.get());
    EXPECT_EQ(childNames(b.wix).size(), 3);

    // The same holds for single children below the root, in every area.
    Bound p = bindWix("<Fragment><Component><File><Permission/></File></Component></Fragment>");
    // The File has a Permission but no PermissionEx. The two tags are kept apart, so the list
    // starts empty and Add makes its first item.
    IXMLPermissionExPtr permissionEx =
        p.wix->Get_Fragment()->Get_Item(0)->Get_Component()->Get_Item(0)->Get_File_()->Get_Item(0)->Get_PermissionEx()->Add();
    // Condition is a single child and not a list, so asking for it is enough to create it.
    IXMLConditionPtr condition = permissionEx->Get_Condition();
    EXPECT_EQ(classOf(condition), QStringLiteral("TXMLCondition"));
    EXPECT_EQ(childNames(permissionEx), QStringList({"Condition"}));
    EXPECT_TRUE(p.document->SaveToXML().contains("<Permission/><PermissionEx><Condition/></PermissionEx>"));
}

TEST(WixModel, ListGetterReturnsTheSameListWhoseCountFollowsAdd)
{
    Bound b = bindWix("<Product><Directory Id=\"A\"/></Product>");
    IXMLProductPtr product = b.wix->Get_Product();
    IXMLDirectoryListPtr directories = product->Get_Directory();
    // The owner hands out one list object per tag, so a list held by a caller and one fetched
    // later cannot disagree.
    EXPECT_EQ(product->Get_Directory().get(), directories.get());
    EXPECT_EQ(directories->Get_Count(), 1);
    // The list is not fetched again after adding; its count has to go from 1 to 2 and then to 3 by
    // itself.
    IXMLDirectoryPtr added = directories->Add();
    EXPECT_EQ(directories->Get_Count(), 2);
    directories->Add();
    EXPECT_EQ(directories->Get_Count(), 3);
    EXPECT_EQ(directories->Get_Item(1).get(), added.get());
    EXPECT_EQ(classOf(added), QStringLiteral("TXMLDirectory"));
}

TEST(WixModel, AddAppendsAfterTheLastChildNodeWhateverItsTag)
{
    Bound b = bindWix("<Product><Component Id=\"C\"><CreateFolder/><File Id=\"a\"/><RemoveFile Id=\"r\"/>"
                      "<!-- end --></Component></Product>");
    IXMLComponentPtr component = b.wix->Get_Product()->Get_Component()->Get_Item(0);
    // Add goes to the end of the component, not behind the last File. The new element therefore
    // follows RemoveFile and the closing comment.
    IXMLFile_Ptr file = component->Get_File_()->Add();
    file->Set_Id("b");
    EXPECT_EQ(childNames(component), QStringList({"CreateFolder", "File#a", "RemoveFile#r", "#comment", "File#b"}));
    // It is the fifth child node but the second File, and the list counts File elements alone.
    EXPECT_EQ(component->Get_File_()->Get_Item(1)->Get_Id(), QStringLiteral("b"));
}

TEST(WixModel, InsertCountsEveryChildNodeOfTheOwner)
{
    // Two ways of counting meet here: Insert takes a position among all child nodes, while
    // Get_Item takes one among the File elements. With index 2 the new File goes behind File#a and
    // CreateFolder, which makes it item 1.
    struct Case
    {
        int index;
        QStringList children; // of the component afterwards
        int item;             // position of the new File among the File items
    };
    // Index 3 equals the number of children and appends; -1 appends as well.
    const Case cases[] = {
        {0, {"File#new", "File#a", "CreateFolder", "File#b"}, 0},
        {1, {"File#a", "File#new", "CreateFolder", "File#b"}, 1},
        {2, {"File#a", "CreateFolder", "File#new", "File#b"}, 1},
        {3, {"File#a", "CreateFolder", "File#b", "File#new"}, 2},
        {-1, {"File#a", "CreateFolder", "File#b", "File#new"}, 2},
    };
    for (const Case &c : cases) {
        Bound b = bindWix("<Product><Component><File Id=\"a\"/><CreateFolder/><File Id=\"b\"/></Component></Product>");
        IXMLComponentPtr component = b.wix->Get_Product()->Get_Component()->Get_Item(0);
        IXMLFile_Ptr inserted = component->Get_File_()->Insert(c.index);
        // The Id is set after inserting, so that childNames can tell the new File from the two
        // existing ones.
        inserted->Set_Id("new");
        EXPECT_EQ(childNames(component), c.children) << "index " << c.index;
        EXPECT_EQ(component->Get_File_()->Get_Item(c.item).get(), inserted.get()) << "index " << c.index;
    }
}

TEST(WixModel, IntegerAttributesAreDecimalText)
{
    Bound b = bindWix("<Product><Directory Id=\"D\" DiskId=\"x1\"/></Product>");
    IXMLDirectoryPtr directory = b.wix->Get_Product()->Get_Directory()->Get_Item(0);
    // Text that is no number is reported as OleStr, the type of the stored value. That separates
    // it from an absent attribute, which is reported as Null.
    EXPECT_EQ(failure<EVariantTypeCastError>([&] { directory->Get_DiskId(); }),
              QStringLiteral("EVariantTypeCastError: Could not convert variant of type (OleStr) into type (Integer)"));
    // Setting does not read the old value first, so the bad text is simply replaced.
    directory->Set_DiskId(1);
    EXPECT_EQ(directory->GetAttribute("DiskId").toString(), QStringLiteral("1"));
    EXPECT_EQ(directory->Get_DiskId(), 1);
    directory->Set_DiskId(-40);
    EXPECT_EQ(directory->Get_DiskId(), -40);

    IXMLFile_Ptr file = directory->Get_Component()->Add()->Get_File_()->Add();
    // The new File has no DiskId, so the conversion meets Null and fails.
    EXPECT_EQ(failure<EVariantTypeCastError>([&] { file->Get_DiskId(); }), kNullToInteger);
    // Although the getter failed, it left an empty DiskId behind: the attribute is added before
    // the value is converted.
    EXPECT_TRUE(file->HasAttribute("DiskId"));
    EXPECT_EQ(file->GetAttribute("DiskId").toString(), QString());

    IXMLReserveCostPtr cost = directory->Get_Component()->Get_Item(0)->Get_ReserveCost()->Add();
    // Zero is written out as "0"; it does not count as absent.
    cost->Set_RunLocal(0);
    EXPECT_EQ(cost->GetAttribute("RunLocal").toString(), QStringLiteral("0"));
}

// The attribute's name does not decide its type, the owning element does. X is an integer on
// Dialog and text on Control, so a getter's type cannot be carried over from one element to
// another.
TEST(WixModel, TheSameAttributeNameIsIntegerOrTextAsEachTypeSays)
{
    Bound b = bindWix("<Fragment><UI><Dialog X=\"10\"><Control X=\"10\"/></Dialog></UI>"
                      "<PatchFamily/></Fragment><Module Language=\"1033\"><Dependency RequiredLanguage=\"1031\"/>"
                      "<Directory Id=\"D\"><Merge DiskId=\"one\"/></Directory></Module>");
    IXMLDialogPtr dialog = b.wix->Get_Fragment()->Get_Item(0)->Get_UI()->Get_Item(0)->Get_Dialog()->Get_Item(0);
    EXPECT_EQ(dialog->Get_X(), 10);
    EXPECT_EQ(dialog->Get_Control(0)->Get_X(), QStringLiteral("10"));
    IXMLModulePtr module = b.wix->Get_Module();
    // Language on Module stays text, while RequiredLanguage on its Dependency is a number.
    EXPECT_EQ(module->Get_Language(), QStringLiteral("1033"));
    EXPECT_EQ(module->Get_Dependency()->Get_Item(0)->Get_RequiredLanguage(), 1031);
    // DiskId is text on Merge, so "one" is returned as it is. On Directory or File the same value
    // would fail to convert.
    EXPECT_EQ(module->Get_Directory()->Get_Item(0)->Get_Merge()->Get_Item(0)->Get_DiskId(), QStringLiteral("one"));
}

TEST(WixModel, ItemIndexOutsideTheListFails)
{
    Bound b = bindWix("<Product><Upgrade Id=\"U\"/></Product><Fragment><AppId Id=\"A\"><Class Id=\"C\"/></AppId>"
                      "</Fragment>");
    IXMLProductPtr product = b.wix->Get_Product();
    // Product has no Directory, so the list is empty and even index 0 is outside. Asking for the
    // list adds no element.
    EXPECT_EQ(failure<EListError>([&] { product->Get_Directory()->Get_Item(0); }),
              QStringLiteral("EListError: List index out of bounds (0)"));
    // With one item, index 1 equals the count and is the first one past the end.
    EXPECT_EQ(failure<EListError>([&] { product->Get_Upgrade()->Get_Item(1); }),
              QStringLiteral("EListError: List index out of bounds (1)"));
    EXPECT_EQ(failure<EListError>([&] { product->Get_Upgrade()->Get_Item(-1); }),
              QStringLiteral("EListError: List index out of bounds (-1)"));
    IXMLAppIdPtr appId = b.wix->Get_Fragment()->Get_Item(0)->Get_AppId()->Get_Item(0);
    // Class items are reached through the AppId itself, without a list object between, and the
    // same bounds apply.
    EXPECT_EQ(appId->Get_Class_(0)->Get_Id(), QStringLiteral("C"));
    EXPECT_EQ(failure<EListError>([&] { appId->Get_Class_(1); }),
              QStringLiteral("EListError: List index out of bounds (1)"));
}

// The comparison is exact in case and blanks: "Abc" matches neither ABC nor abc, and "DUP" with a
// blank on either side matches nothing.
TEST(WixModel, FindUpgradeByIdMatchesExactlyAndReturnsTheFirst)
{
    struct Case
    {
        const char *id;
        int expected; // item index, -1 for nothing
    };
    // DUP stands at items 2 and 3, and 2 is expected because the first match wins. The empty text
    // finds item 4, whose Id is missing and so reads as empty.
    const Case cases[] = {
        {"ABC", 0}, {"abc", 1}, {"Abc", -1}, {"DUP", 2}, {" DUP", -1}, {"DUP ", -1}, {"", 4}, {"none", -1},
    };
    for (const Case &c : cases) {
        // Built anew for each case, since a search can add an empty Id to the last Upgrade and so
        // change the input of the next one.
        Bound b = bindWix("<Product><Upgrade Id=\"ABC\"/><Upgrade Id=\"abc\"/><Upgrade Id=\"DUP\"/>"
                          "<Upgrade Id=\"DUP\"/><Upgrade/></Product>");
        IXMLUpgradeListPtr upgrades = b.wix->Get_Product()->Get_Upgrade();
        // No match gives a null pointer and no exception, so callers have to test the result.
        IXMLUpgradePtr found = upgrades->FindUpgradeById(QString::fromUtf8(c.id));
        if (c.expected < 0)
            EXPECT_EQ(found, nullptr) << '"' << c.id << '"';
        else
            EXPECT_EQ(found.get(), upgrades->Get_Item(c.expected).get()) << '"' << c.id << '"';
    }

    // The item found is the document's own element, and the search read Id everywhere.
    Bound b = bindWix("<Product><Upgrade Id=\"X\"/><Upgrade/></Product>");
    // The search passes X and stops at the second Upgrade, whose missing Id has just been read as
    // empty text.
    IXMLUpgradePtr empty = b.wix->Get_Product()->Get_Upgrade()->FindUpgradeById("");
    ASSERT_TRUE(empty);
    empty->Get_UpgradeVersion()->Add()->Set_Maximum("2.0");
    // The saved text shows both effects: the Id="" left by the search, and the version row added
    // through the returned pointer.
    EXPECT_TRUE(b.document->SaveToXML().contains("<Upgrade Id=\"\"><UpgradeVersion Maximum=\"2.0\"/></Upgrade>"));
}

// Where an attribute and a child element share a name, the plain getter is the attribute and the
// one ending in Element is the child. Changing one must leave the other alone.
TEST(WixModel, AttributeAndChildOfOneNameAreSeparateNodes)
{
    Bound b = bindWix("<Product><Component><Shortcut Icon=\"i.ico\"><Icon Id=\"I\"/></Shortcut></Component>"
                      "<UI><Dialog><Control Text=\"t\" Property=\"P\"><Text>body</Text></Control></Dialog></UI>"
                      "</Product>");
    IXMLProductPtr product = b.wix->Get_Product();
    IXMLShortcutPtr shortcut = product->Get_Component()->Get_Item(0)->Get_Shortcut()->Get_Item(0);
    shortcut->Set_Icon("other.ico");
    // The Icon attribute was just changed, yet there is still one Icon child. Adding a second
    // child below leaves the attribute at other.ico in turn.
    EXPECT_EQ(shortcut->Get_IconElement()->Get_Count(), 1);
    shortcut->Get_IconElement()->Add()->Set_Id("J");
    EXPECT_EQ(shortcut->Get_Icon(), QStringLiteral("other.ico"));
    EXPECT_EQ(shortcut->Get_IconElement()->Get_Item(1)->Get_Id(), QStringLiteral("J"));
    shortcut->Set_IconIndex(3);
    EXPECT_EQ(shortcut->GetAttribute("IconIndex").toString(), QStringLiteral("3"));
    EXPECT_EQ(shortcut->Get_IconIndex(), 3);

    IXMLControlPtr control = product->Get_UI()->Get_Item(0)->Get_Dialog()->Get_Item(0)->Get_Control(0);
    control->Set_Text("changed");
    // Set_Text wrote the attribute; the content of the Text element is still the original.
    EXPECT_EQ(control->Get_TextElement()->Text(), QStringLiteral("body"));
    control->Get_TextElement()->SetText("new body");
    EXPECT_EQ(control->Get_Text(), QStringLiteral("changed"));
    EXPECT_EQ(control->Get_Property_(), QStringLiteral("P"));
    // The Control has an attribute Property but no child of that name, so this getter creates the
    // child. Its Id is then set without touching the attribute, which stays P.
    IXMLProperty_Ptr property = control->Get_Property_Element();
    EXPECT_EQ(classOf(property), QStringLiteral("TXMLProperty_"));
    property->Set_Id("Q");
    EXPECT_EQ(control->Get_Property_(), QStringLiteral("P"));
}

// These elements are their own list: Add, Insert and Get_Count are called on the element and act
// on its repeating child, while its attributes remain available beside them.
TEST(WixModel, RepeatingElementsHoldTypedItems)
{
    Bound b = bindWix("<Product><UI><ComboBox Property=\"P\"/></UI><CustomTable Id=\"T\"/></Product>"
                      "<Fragment><PatchFamily/></Fragment><PatchCreation><Family><ProtectFile File=\"f\"/></Family>"
                      "</PatchCreation>");
    IXMLProductPtr product = b.wix->Get_Product();
    IXMLComboBoxPtr combo = product->Get_UI()->Get_Item(0)->Get_ComboBox()->Get_Item(0);
    IXMLListItemPtr item = combo->Add();
    EXPECT_EQ(combo->Get_ListItem(0).get(), item.get());
    EXPECT_EQ(combo->Get_Count(), 1);
    // The attribute Property belongs to the ComboBox itself and is not affected by its items.
    EXPECT_EQ(combo->Get_Property_(), QStringLiteral("P"));

    IXMLRowPtr row = product->Get_CustomTable()->Get_Item(0)->Get_Row()->Add();
    EXPECT_EQ(row->Get_Count(), 0);
    row->Add()->Set_Column("C1");
    // Inserted at 0, so C0 comes before C1 although it was made later.
    row->Insert(0)->Set_Column("C0");
    EXPECT_EQ(row->Get_Data(0)->Get_Column(), QStringLiteral("C0"));
    EXPECT_EQ(row->Get_Data(1)->Get_Column(), QStringLiteral("C1"));

    IXMLProtectFilePtr protect = b.wix->Get_PatchCreation()->Get_Family()->Get_Item(0)->Get_ProtectFile()->Get_Item(0);
    // Add on a ProtectFile makes a ProtectRange; the caller names no tag, as the element knows
    // which child it repeats.
    IXMLProtectRangePtr range = protect->Add();
    range->Set_Offset(16);
    EXPECT_EQ(protect->Get_ProtectRange(0)->Get_Offset(), 16);
    EXPECT_EQ(protect->Get_File_(), QStringLiteral("f"));

    IXMLODBCDataSourcePtr source = product->Get_Component()->Add()->Get_ODBCDataSource()->Add();
    source->Add()->Set_Id("DSN");
    EXPECT_EQ(source->Get_Count(), 1);
    // Here Get_Property_ takes an index and returns a child element. On the ComboBox above, the
    // getter of the same name takes none and returns attribute text.
    EXPECT_EQ(source->Get_Property_(0)->Get_Id(), QStringLiteral("DSN"));

    // The document has no Patch, so this getter adds one to the root.
    IXMLPatchPtr patch = b.wix->Get_Patch();
    IXMLTargetProductCodesPtr codes = patch->Get_TargetProductCodes()->Add();
    codes->Add()->Set_Id("{P}");
    EXPECT_EQ(classOf(codes->Get_TargetProductCode(0)), QStringLiteral("TXMLTargetProductCode"));
    // The same class serves under two owners: as the repeating child of TargetProductCodes and as
    // a list item of PatchCreation.
    EXPECT_EQ(classOf(b.wix->Get_PatchCreation()->Get_TargetProductCode()->Add()),
              QStringLiteral("TXMLTargetProductCode"));
}

TEST(WixModel, RepeatingElementsWithTextItems)
{
    Bound b = bindWix("<Product><Component><Category AppData=\"attr\"/>"
                      "<ServiceControl Id=\"S\"><ServiceArgument/><ServiceArgument><![CDATA[cd]]></ServiceArgument>"
                      "<ServiceArgument><x/></ServiceArgument><ServiceArgument>a<!--c--></ServiceArgument>"
                      "</ServiceControl><ServiceConfig ServiceName=\"svc\"><RequiredPrivilege>p1</RequiredPrivilege>"
                      "</ServiceConfig></Component></Product>");
    IXMLComponentPtr component = b.wix->Get_Product()->Get_Component()->Get_Item(0);

    IXMLCategoryPtr category = component->Get_Category()->Get_Item(0);
    // With text items Add takes the text and returns the new node, not a typed element.
    IXMLNodePtr appData = category->Add("v");
    EXPECT_EQ(appData->NodeName(), QStringLiteral("AppData"));
    EXPECT_EQ(category->Get_Count(), 1);
    EXPECT_EQ(category->Get_AppDataElement(0), QStringLiteral("v"));
    // The element AppData holds "v" while the attribute AppData keeps its own text.
    EXPECT_EQ(category->Get_AppData(), QStringLiteral("attr"));
    // The new text takes index 0 and moves "v" to 1.
    category->Insert(0, "w");
    EXPECT_EQ(category->Get_AppDataElement(0), QStringLiteral("w"));
    EXPECT_EQ(category->Get_AppDataElement(1), QStringLiteral("v"));

    IXMLServiceControlPtr control = component->Get_ServiceControl()->Get_Item(0);
    // An element without content is valid and reads as empty text.
    EXPECT_EQ(control->Get_ServiceArgument(0), QString());
    // A CDATA section counts as the single text node and is returned without its markup.
    EXPECT_EQ(control->Get_ServiceArgument(1), QStringLiteral("cd"));
    // The third argument holds an element instead of text, so its text cannot be read.
    EXPECT_EQ(failure<EXMLDocError>([&] { control->Get_ServiceArgument(2); }),
              QStringLiteral("EXMLDocError: Element \"ServiceArgument\" does not contain a single text node"));
    // Text followed by a comment makes two child nodes, and that is refused too, even though there
    // is one piece of text.
    EXPECT_EQ(failure<EXMLDocError>([&] { control->Get_ServiceArgument(3); }),
              QStringLiteral("EXMLDocError: Element \"ServiceArgument\" does not contain a single text node"));
    control->Add("--quiet");
    // Four arguments were loaded, the unreadable ones included, and the new one is the fifth at
    // index 4.
    EXPECT_EQ(control->Get_Count(), 5);
    EXPECT_EQ(control->Get_ServiceArgument(4), QStringLiteral("--quiet"));
    EXPECT_TRUE(b.document->SaveToXML().contains("<ServiceArgument>--quiet</ServiceArgument></ServiceControl>"));

    IXMLServiceConfigPtr config = component->Get_ServiceConfig()->Get_Item(0);
    config->Insert(0, "p0");
    EXPECT_EQ(config->Get_RequiredPrivilege(0), QStringLiteral("p0"));
    EXPECT_EQ(config->Get_RequiredPrivilege(1), QStringLiteral("p1"));
    EXPECT_EQ(config->Get_ServiceName(), QStringLiteral("svc"));

    // The first Add makes the actions element in the component's list, the second makes a Failure
    // inside it.
    IXMLFailurePtr failureItem = component->Get_ServiceConfigFailureActions()->Add()->Add();
    failureItem->Set_Delay("60");
    EXPECT_EQ(failureItem->Get_Delay(), QStringLiteral("60"));
}

// A list of plain texts: Get_Item returns the node's value as a string, while Add and Insert take
// a string.
TEST(WixModel, StringListReadsNodeValues)
{
    Bound b = bindWix("<Product><Component><RegistryValue Id=\"V\"/>"
                      "<RegistryValue Id=\"E\"><MultiStringValue/></RegistryValue></Component></Product>");
    IXMLRegistryValueListPtr values = b.wix->Get_Product()->Get_Component()->Get_Item(0)->Get_RegistryValue();
    IXMLString_ListPtr strings = values->Get_Item(0)->Get_MultiStringValue();
    IXMLNodePtr a = strings->Add("A");
    strings->Add("B");
    EXPECT_EQ(a->NodeName(), QStringLiteral("MultiStringValue"));
    EXPECT_EQ(strings->Get_Count(), 2);
    EXPECT_EQ(strings->Get_Item(1), QStringLiteral("B"));
    strings->Insert(0, "C");
    // C at index 0 moves A to 1 and B to 2, which the saved order below confirms.
    EXPECT_EQ(strings->Get_Item(0), QStringLiteral("C"));
    EXPECT_EQ(strings->Get_Item(2), QStringLiteral("B"));
    EXPECT_TRUE(b.document->SaveToXML().contains(
        "<MultiStringValue>C</MultiStringValue><MultiStringValue>A</MultiStringValue>"
        "<MultiStringValue>B</MultiStringValue>"));

    // An empty MultiStringValue fails here, whereas an empty ServiceArgument reads as empty text.
    // This list converts the node's value, and an element without content has the value Null.
    EXPECT_EQ(failure<EVariantTypeCastError>([&] { values->Get_Item(1)->Get_MultiStringValue()->Get_Item(0); }),
              QStringLiteral("EVariantTypeCastError: Could not convert variant of type (Null) into type (OleStr)"));
}

TEST(WixModel, NestedElementsOfOneTypeAreTyped)
{
    Bound b = bindWix("<Product><Component><Registry Id=\"outer\"><Registry Id=\"inner\"/></Registry></Component>"
                      "<Directory Id=\"A\"><Directory Id=\"B\"><Component Id=\"C\"/></Directory></Directory></Product>");
    IXMLProductPtr product = b.wix->Get_Product();
    // The getter for Registry exists on Component and on Registry itself, so the same call goes
    // one level deeper.
    IXMLRegistryPtr inner = product->Get_Component()->Get_Item(0)->Get_Registry()->Get_Item(0)->Get_Registry()->Get_Item(0);
    EXPECT_EQ(inner->Get_Id(), QStringLiteral("inner"));
    // A list holds direct children alone: the inner Registry does not count itself or the outer
    // one.
    EXPECT_EQ(inner->Get_Registry()->Get_Count(), 0);
    EXPECT_EQ(product->Get_Directory()->Get_Item(0)->Get_Directory()->Get_Item(0)->Get_Component()->Get_Item(0)->Get_Id(),
              QStringLiteral("C"));
}

TEST(WixModel, ListsSkipChildrenOfOtherNamespaces)
{
    // The middle Directory declares another default namespace for itself; the siblings around it
    // stay in the WiX namespace.
    Bound b = bindWix("<Product><Directory Id=\"A\"/><Directory xmlns=\"urn:other\" Id=\"X\"/><Directory Id=\"B\"/>"
                      "</Product>");
    IXMLDirectoryListPtr directories = b.wix->Get_Product()->Get_Directory();
    EXPECT_EQ(directories->Get_Count(), 2);
    // Item 1 is B, since the foreign element takes no place in the list although it is the second
    // child node.
    EXPECT_EQ(directories->Get_Item(1)->Get_Id(), QStringLiteral("B"));
    // The foreign element remains in the tree under the same tag, but as a plain node.
    EXPECT_EQ(classOf(b.wix->Get_Product()->ChildNodes()->Nodes(1)), QStringLiteral("TXMLNode"));
}

TEST(WixModel, StandardActionsShareOneClassPerTagInEveryTable)
{
    // The twelve actions that carry their own ordering; every other standard action
    // of the five tables is the plain sequence type.
    const QSet<QString> moduleActions = {"LaunchConditions", "ScheduleReboot", "FindRelatedProducts", "AppSearch",
                                         "CCPSearch", "RMCCPSearch", "ResolveSource", "ForceReboot",
                                         "RemoveExistingProducts", "DisableRollback", "InstallExecute",
                                         "InstallExecuteAgain"};
    const QStringList tables = {"InstallExecuteSequence", "InstallUISequence", "AdminExecuteSequence",
                                "AdminUISequence", "AdvertiseExecuteSequence"};
    QByteArray body = "<Product>";
    QMap<QString, QStringList> tagsOf;
    for (int i = 0; i < wixgen::kChildBindingCount; ++i) {
        const wixgen::ChildBinding &binding = wixgen::kChildBindings[i];
        // Dropping the four characters "TXML" turns the class name into the tag:
        // TXMLAdminUISequence gives AdminUISequence.
        const QString owner = QString::fromLatin1(binding.ownerClass).mid(4);
        const QString tag = QString::fromLatin1(binding.tag);
        // Custom and Show are children of these tables as well, but no standard actions with one
        // of the two shared classes.
        if (tables.contains(owner) && tag != "Custom" && tag != "Show")
            tagsOf[owner] << tag;
    }
    // Writes one element for each action the table lists, so the document covers every pairing of
    // action and sequence table.
    for (const QString &table : tables) {
        body += "<" + table.toUtf8() + ">";
        for (const QString &tag : tagsOf[table])
            body += "<" + tag.toUtf8() + " Sequence=\"1\"/>";
        body += "</" + table.toUtf8() + ">";
    }
    body += "</Product>";
    Bound b = bindWix(body);

    int seen = 0;
    QSet<QString> distinct;
    const IXMLNodeListPtr children = b.wix->Get_Product()->ChildNodes();
    // The children of Product are the sequence tables, and their children are the actions.
    for (int t = 0; t < children->Count(); ++t) {
        const IXMLNodeListPtr actions = children->Nodes(t)->ChildNodes();
        for (int i = 0; i < actions->Count(); ++i) {
            const IXMLNodePtr action = actions->Nodes(i);
            const QString expected = moduleActions.contains(action->NodeName()) ? "TXMLActionModuleSequenceType"
                                                                                 : "TXMLActionSequenceType";
            EXPECT_EQ(classOf(action), expected) << action->NodeName().toStdString() << " in "
                                                 << children->Nodes(t)->NodeName().toStdString();
            // Many actions occur in several tables; the set counts each tag once, while seen
            // counts every occurrence.
            distinct.insert(action->NodeName());
            ++seen;
        }
    }
    int total = 0;
    for (const QStringList &tags : tagsOf)
        total += int(tags.size());
    // Guards the loop above: if elements were lost on loading, fewer classes would be checked
    // without any other failure.
    EXPECT_EQ(seen, total);
    // The number of different action tags over the five tables. Adding an action to the element
    // table, or dropping one, means changing it here.
    EXPECT_EQ(distinct.size(), 74);

    IXMLProductPtr product = b.wix->Get_Product();
    IXMLActionSequenceTypeListPtr installFiles = product->Get_InstallExecuteSequence()->Get_Item(0)->Get_InstallFiles();
    EXPECT_EQ(installFiles->Get_Item(0)->Get_Sequence(), 1);
    EXPECT_EQ(product->Get_AdminExecuteSequence()->Get_Item(0)->Get_InstallFiles()->Get_Count(), 1);
    // The same tag gives the same list type in an execute table and in a UI table.
    EXPECT_EQ(product->Get_AdminUISequence()->Get_Item(0)->Get_InstallFiles()->Get_Count(), 1);
    IXMLActionModuleSequenceTypeListPtr launch = product->Get_AdminUISequence()->Get_Item(0)->Get_LaunchConditions();
    EXPECT_EQ(launch->Get_Count(), 1);
    // After is set through the class of the twelve, whose actions can be placed relative to
    // another action.
    launch->Get_Item(0)->Set_After("CostFinalize");
    EXPECT_EQ(launch->Get_Item(0)->Get_After(), QStringLiteral("CostFinalize"));
}

TEST(WixModel, SequenceListsCollectOneTagInDocumentOrder)
{
    Bound b = bindWix("<Product><InstallExecuteSequence><InstallFiles Sequence=\"1\"/><Custom Action=\"A\"/>"
                      "<InstallFiles Sequence=\"2\"/><RemoveFiles/></InstallExecuteSequence></Product>");
    IXMLInstallExecuteSequencePtr sequence = b.wix->Get_Product()->Get_InstallExecuteSequence()->Get_Item(0);
    IXMLActionSequenceTypeListPtr installFiles = sequence->Get_InstallFiles();
    EXPECT_EQ(installFiles->Get_Count(), 2);
    EXPECT_EQ(installFiles->Get_Item(1)->Get_Sequence(), 2);
    // The item class is shared by many tags, so the list itself has to remember that its new
    // elements are called InstallFiles.
    IXMLActionSequenceTypePtr third = installFiles->Add();
    EXPECT_EQ(third->NodeName(), QStringLiteral("InstallFiles"));
    // The new action goes behind RemoveFiles, in line with the rule that Add appends after the
    // last child.
    EXPECT_EQ(childNames(sequence), QStringList({"InstallFiles", "Custom", "InstallFiles", "RemoveFiles", "InstallFiles"}));
    EXPECT_EQ(installFiles->Get_Count(), 3);
    EXPECT_EQ(sequence->Get_RemoveFiles()->Get_Count(), 1);
    EXPECT_EQ(sequence->Get_Custom()->Get_Item(0)->Get_Action(), QStringLiteral("A"));
}

TEST(WixModel, CastsBetweenElementTypesFail)
{
    Bound b = bindWix("<Product><Component Id=\"C\"/></Product>");
    IXMLNodePtr node = b.wix->Get_Product()->ChildNodes()->Nodes(0);
    EXPECT_EQ(classOf(node), QStringLiteral("TXMLComponent"));
    EXPECT_TRUE(xmldom::as<IXMLComponent>(node));
    // A Component asked for as a Directory raises an error; the cast does not return a null
    // pointer.
    EXPECT_EQ(failure<EIntfCastError>([&] { xmldom::as<IXMLDirectory>(node); }),
              QStringLiteral("EIntfCastError: Interface not supported"));
    // Each type needs an id of its own, and so does a list as against its item type.
    EXPECT_NE(IXMLComponent::IID, IXMLDirectory::IID);
    EXPECT_NE(IXMLComponentList::IID, IXMLComponent::IID);
}

TEST(WixModel, BindingAfterTheRootWasSeenAsAPlainNode)
{
    IXMLDocumentPtr document = NewXMLDocument();
    document->LoadFromXML("<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\"><Product Id=\"P\">"
                          "<Directory Id=\"D\"/></Product></Wix>");
    // Reading the root before the binding creates it as a plain node, and the binding below has to
    // cope with that.
    IXMLNodePtr plain = document->DocumentElement();
    EXPECT_EQ(classOf(plain), QStringLiteral("TXMLNode"));
    // Elements below the root read plainly too, before the binding.
    IXMLNodePtr plainProduct = plain->ChildNodes()->Nodes(0);
    IXMLNodePtr plainDirectory = plainProduct->ChildNodes()->Nodes(0);
    EXPECT_EQ(plainDirectory->GetAttribute("Id").toString(), QStringLiteral("D"));
    // From here on the document hands out typed nodes, also for Product and Directory, which had
    // already been read plainly.
    IXMLWixPtr wix = BindWixDocument(document);
    EXPECT_EQ(wix->Get_Product()->Get_Id(), QStringLiteral("P"));
    EXPECT_EQ(classOf(wix->ChildNodes()->Nodes(0)), QStringLiteral("TXMLProduct"));
    EXPECT_EQ(wix->Get_Product()->Get_Directory()->Get_Item(0)->Get_Id(), QStringLiteral("D"));
    EXPECT_EQ(classOf(document->DocumentElement()), QStringLiteral("TXMLWix"));
    // Pointers taken before the binding remain usable: the old root and the old Product still
    // answer with their name and attributes.
    EXPECT_EQ(plain->LocalName(), QStringLiteral("Wix"));
    EXPECT_EQ(plainProduct->GetAttribute("Id").toString(), QStringLiteral("P"));
}
