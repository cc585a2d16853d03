// The road the build takes through a product template: load, bind, set the version
// and the upgrade rule, find the installation folder's components, point and add
// file entries, add removal entries, save indented, read back.
#include "TestPaths.h"
#include "WixTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace wixtest;

namespace {

// Depth first, nested directories before their parent.
IXMLComponentListPtr findInstallDirComponents(const IXMLDirectoryListPtr &directories)
{
    for (int i = 0; i < directories->Get_Count(); ++i) {
        IXMLDirectoryPtr directory = directories->Get_Item(i);
        // A nested search that finds nothing yields null, and the loop then goes on to test this
        // directory and its siblings.
        if (directory->Get_Directory()->Get_Count() > 0) {
            if (IXMLComponentListPtr nested = findInstallDirComponents(directory->Get_Directory()))
                return nested;
        }
        // Reached only when nothing below this directory matched, so with one INSTALLDIR inside
        // another the inner one's components are returned.
        if (directory->Get_Id() == QStringLiteral("INSTALLDIR"))
            return directory->Get_Component();
    }
    // Null means no match at this level or below; the recursive call goes on past it, and the test
    // asserts on it before using the list.
    return nullptr;
}

QStringList fileIds(const IXMLFile_ListPtr &files)
{
    QStringList ids;
    for (int i = 0; i < files->Get_Count(); ++i)
        ids << files->Get_Item(i)->Get_Id();
    return ids;
}

} // namespace

TEST(WixTemplateRoad, TheBuildsEditsLandInAnIndentedSourceThatReadsBack)
{
    QTemporaryDir dir;
    const QString production = dir.filePath("QVZProduction.wxs");
    {
        // The editing handles all live in this block and are gone at its end, so the checks after
        // it work from the saved file.
        IXMLDocumentPtr document = NewXMLDocument();
        document->LoadFromFile(testpaths::fixture("wix/road-template.wxs"));
        IXMLProductPtr product = BindWixDocument(document)->Get_Product();

        product->Set_Version("7.1.0.42");
        // The rule is picked by the product's own upgrade code, not by position. The checks at the
        // end expect it at index 1, with the rule at index 0 still holding 9.9.9.9.
        IXMLUpgradePtr upgrade = product->Get_Upgrade()->FindUpgradeById(product->Get_UpgradeCode());
        ASSERT_TRUE(upgrade);
        IXMLUpgradeVersionListPtr versions = upgrade->Get_UpgradeVersion();
        for (int i = 0; i < versions->Get_Count(); ++i) {
            // Only the first version entry with this property gets the new maximum; the loop stops
            // there.
            if (versions->Get_Item(i)->Get_Property_() == QStringLiteral("OLDERVERSIONBEINGUPGRADED")) {
                versions->Get_Item(i)->Set_Maximum("7.1.0.42");
                break;
            }
        }

        IXMLComponentListPtr components = findInstallDirComponents(product->Get_Directory());
        ASSERT_TRUE(components);
        // The count is fixed because the checks after reloading go by position: component 0 holds
        // the removal entry, component 1 the files.
        ASSERT_EQ(components->Get_Count(), 2);
        for (int i = 0; i < components->Get_Count(); ++i) {
            IXMLComponentPtr component = components->Get_Item(i);
            if (component->Get_Id() == QStringLiteral("MainFiles")) {
                IXMLFile_ListPtr files = component->Get_File_();
                for (int f = 0; f < files->Get_Count(); ++f) {
                    if (files->Get_Item(f)->Get_Id() == QStringLiteral("QVZInst.exe"))
                        files->Get_Item(f)->Set_Source("/in/QVZInst.exe");
                }
                // The attributes are set in the order in which the saved text is compared: Id,
                // Name, DiskId, Source. The new entry goes behind the three present ones, so it
                // reads back at index 3.
                IXMLFile_Ptr added = files->Add();
                added->Set_Id("TLConfig.ini");
                added->Set_Name("TendloopConfig.ini");
                added->Set_DiskId(1);
                added->Set_Source("/in/TendloopConfig.ini");
            } else if (component->Get_Id() == QStringLiteral("RemoveFiles")) {
                IXMLRemoveFilePtr removal = component->Get_RemoveFile()->Add();
                removal->Set_Id("TLConfig.ini");
                removal->Set_Name("TendloopConfig.ini");
                removal->Set_On("uninstall");
            }
        }
        // Must be set before the save; OR-ing it in leaves the document's other options as they
        // are.
        document->SetOptions(document->Options() | doNodeAutoIndent);
        document->SaveToFile(production);
    }

    QFile saved(production);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    EXPECT_EQ(text.count("xmlns="), 1);
    // Twelve spaces at two per level put this component six levels below the root, so nested
    // directories are indented too.
    EXPECT_TRUE(text.contains("\n            <Component Id=\"MainFiles\"")) << text.constData();
    EXPECT_TRUE(text.contains("<File Id=\"TLConfig.ini\" Name=\"TendloopConfig.ini\" DiskId=\"1\" "
                              "Source=\"/in/TendloopConfig.ini\"/>"))
        << text.constData();
    EXPECT_TRUE(text.contains("<RemoveFile Id=\"TLConfig.ini\" Name=\"TendloopConfig.ini\" On=\"uninstall\"/>"));
    EXPECT_TRUE(text.contains("<!-- the settings the installer reads -->"));

    IXMLDocumentPtr reread = LoadXMLDocument(production);
    IXMLProductPtr product = BindWixDocument(reread)->Get_Product();
    EXPECT_EQ(product->Get_Version(), QStringLiteral("7.1.0.42"));
    EXPECT_EQ(product->Get_Upgrade()->Get_Item(1)->Get_UpgradeVersion()->Get_Item(1)->Get_Maximum(),
              QStringLiteral("7.1.0.42"));
    EXPECT_EQ(product->Get_Upgrade()->Get_Item(0)->Get_UpgradeVersion()->Get_Item(0)->Get_Maximum(),
              QStringLiteral("9.9.9.9"));
    IXMLComponentListPtr components = findInstallDirComponents(product->Get_Directory());
    ASSERT_TRUE(components);
    IXMLFile_ListPtr files = components->Get_Item(1)->Get_File_();
    EXPECT_EQ(fileIds(files), QStringList({"QVZInst.exe", "SConfig.ini", "InstHelp.exe", "TLConfig.ini"}));
    EXPECT_EQ(files->Get_Item(0)->Get_Source(), QStringLiteral("/in/QVZInst.exe"));
    EXPECT_EQ(files->Get_Item(3)->Get_DiskId(), 1);
    EXPECT_EQ(components->Get_Item(0)->Get_RemoveFile()->Get_Item(0)->Get_On(), QStringLiteral("uninstall"));
}
