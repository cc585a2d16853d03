// The build's first step: the production WiX source from the shipped template, with
// the product's version, the chosen input files and the optional extras.
#include "QVZ_PLXMain.h"

#include "QVZ_PLXMainStrings.h"

#include "SysUtils.h"
#include "vexaFileToolVersionHelpers.h"
#include "wixBinding.h"

#include <QFile>
#include <QFileInfo>

using builder::TextId;
using builder::text;

namespace {

// The model's getters add an attribute they do not find, which would leave Id="" or
// Property="" behind in the production source; the build reads only what is there.
// An element without the attribute matches no value.
bool HasAttributeValue(IXMLNode &element, const char *name, const QString &value)
{
    return element.HasAttribute(QLatin1String(name))
        && element.GetAttribute(QLatin1String(name)).toString() == value;
}

// The WiX preprocessor reads "$(" in any attribute as the start of a variable and
// "$$" as one '$'. A path or name taken from the user's input or the program folder
// is to stand as it is, so each '$' in it is doubled; otherwise "a$$b" would name the
// file in "a$b", and "a$(b)" would be refused or name another file.
QString PreprocessorLiteral(const QString &text)
{
    QString literal = text;
    return literal.replace(QLatin1Char('$'), QStringLiteral("$$"));
}

bool FileExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

struct AddedFile
{
    const char *id;
    const QString &path;
};

} // namespace

bool TBuildMSIThread::BuildWixSource()
{
    const bool extras = !fTLSettingsFile.isEmpty() || !fBrandFile.isEmpty();
    const QString helper = fBinDir + QStringLiteral("QVZInstallerHelper.exe");

    QStringList required{fQVZInstallerFName, fSetupConfigFName, helper};
    if (!fTLSettingsFile.isEmpty())
        required << fTLSettingsFile;
    if (!fBrandFile.isEmpty())
        required << fBrandFile;
    // A missing file is only reported here; the tools fail on it later.
    for (const QString &path : std::as_const(required)) {
        if (!FileExists(path))
            ReportError(text(TextId::SourceFileMissing, {path}));
    }

    // Both optional files, in the order they are added to each component.
    const AddedFile added[] = {{"TLConfig.ini", fTLSettingsFile}, {"Brand.ini", fBrandFile}};

    try {
        IXMLDocumentPtr document = NewXMLDocument();
        const QString templatePath = fBinDir + QStringLiteral("QVZTemplate.wxs");
        const QString productionPath = fBinDir + QStringLiteral("QVZProduction.wxs");
        document->LoadFromFile(templatePath);

        IXMLProductPtr product = BindWixDocument(document)->Get_Product();
        UpdateProductVersion(product, GetFileVersionString(fQVZInstallerFName, false));

        IXMLComponentListPtr components = FindInstallDirComponents(product->Get_Directory());
        if (!components)
            return false;

        bool mainFilesDone = false;
        bool removeFilesDone = false;
        for (int i = 0; i < components->Get_Count() && !(mainFilesDone && removeFilesDone); ++i) {
            IXMLComponentPtr component = components->Get_Item(i);
            if (HasAttributeValue(*component, "Id", QStringLiteral("MainFiles"))) {
                IXMLFile_ListPtr files = component->Get_File_();
                for (int f = 0; f < files->Get_Count(); ++f) {
                    IXMLFile_Ptr file = files->Get_Item(f);
                    if (HasAttributeValue(*file, "Id", QStringLiteral("QVZInst.exe")))
                        file->Set_Source(PreprocessorLiteral(fQVZInstallerFName));
                    else if (HasAttributeValue(*file, "Id", QStringLiteral("SConfig.ini")))
                        file->Set_Source(PreprocessorLiteral(fSetupConfigFName));
                    else if (HasAttributeValue(*file, "Id", QStringLiteral("InstHelp.exe")))
                        file->Set_Source(PreprocessorLiteral(helper));
                }
                for (const AddedFile &extra : added) {
                    if (extra.path.isEmpty())
                        continue;
                    IXMLFile_Ptr file = files->Add();
                    file->Set_Id(QLatin1String(extra.id));
                    file->Set_Name(PreprocessorLiteral(QFileInfo(extra.path).fileName()));
                    file->Set_DiskId(1);
                    file->Set_Source(PreprocessorLiteral(extra.path));
                }
                mainFilesDone = true;
            } else if (extras && HasAttributeValue(*component, "Id", QStringLiteral("RemoveFiles"))) {
                IXMLRemoveFileListPtr removals = component->Get_RemoveFile();
                for (const AddedFile &extra : added) {
                    if (extra.path.isEmpty())
                        continue;
                    IXMLRemoveFilePtr removal = removals->Add();
                    removal->Set_Id(QLatin1String(extra.id));
                    removal->Set_Name(PreprocessorLiteral(QFileInfo(extra.path).fileName()));
                    removal->Set_On(QStringLiteral("uninstall"));
                }
                removeFilesDone = true;
            }
        }

        document->SetOptions(document->Options() | doNodeAutoIndent);
        if (QFile::exists(productionPath))
            QFile::remove(productionPath);
        document->SaveToFile(productionPath);
        return true;
    } catch (const Exception &error) {
        ReportError(text(TextId::SourceErrorInClass, {QLatin1String(error.className()), error.message()}));
    } catch (const std::exception &error) {
        ReportError(text(TextId::SourceErrorInClass, {QStringLiteral("Exception"), QString::fromLocal8Bit(error.what())}));
    }
    return false;
}

IXMLComponentListPtr TBuildMSIThread::FindInstallDirComponents(const IXMLDirectoryListPtr &ADirectories)
{
    for (int i = 0; i < ADirectories->Get_Count(); ++i) {
        IXMLDirectoryPtr directory = ADirectories->Get_Item(i);
        IXMLDirectoryListPtr nested = directory->Get_Directory();
        if (nested->Get_Count() > 0) {
            if (IXMLComponentListPtr found = FindInstallDirComponents(nested))
                return found;
        }
        if (HasAttributeValue(*directory, "Id", QStringLiteral("INSTALLDIR")))
            return directory->Get_Component();
    }
    return nullptr;
}

void TBuildMSIThread::UpdateProductVersion(const IXMLProductPtr &AProduct, const QString &AVersion)
{
    AProduct->Set_Version(AVersion);
    if (!AProduct->HasAttribute(QStringLiteral("UpgradeCode")))
        return;
    const QString upgradeCode = AProduct->Get_UpgradeCode();

    IXMLUpgradeListPtr upgrades = AProduct->Get_Upgrade();
    for (int i = 0; i < upgrades->Get_Count(); ++i) {
        IXMLUpgradePtr upgrade = upgrades->Get_Item(i);
        if (!HasAttributeValue(*upgrade, "Id", upgradeCode))
            continue;
        IXMLUpgradeVersionListPtr versions = upgrade->Get_UpgradeVersion();
        for (int v = 0; v < versions->Get_Count(); ++v) {
            IXMLUpgradeVersionPtr version = versions->Get_Item(v);
            if (HasAttributeValue(*version, "Property", QStringLiteral("OLDERVERSIONBEINGUPGRADED"))) {
                version->Set_Maximum(AVersion);
                return;
            }
        }
        return;
    }
}
