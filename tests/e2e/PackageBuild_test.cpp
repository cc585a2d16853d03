// From the shipped template to a package: the template edited as a build edits it,
// compiled and linked by the staged WiX tools, started hidden through
// RunProcessAndWait with the builder's command lines, then the package read back
// with libmsi and unpacked with msiextract.
#include "MsiTables.h"
#include "PackageFiles.h"
#include "TemplateEdit.h"
#include "TestPaths.h"
#include "vexaFileToolVersionHelpers.h"
#include "vexaFileTools.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using namespace e2e;

struct BuildCase {
    const char *name;
    bool taskSettings;
    bool brandFile;
    const char *setupFixture;  // below tests/fixtures/pe/
    const char *version;       // the fixture's file version, which the package must carry
    const char *languages;     // the languages of its version resource, as the File table lists them
};

const BuildCase kBuilds[] = {
    {"main files only", false, false, "tunewright-x86.exe", "7.5.0.12", "1033"},
    {"task settings and branding", true, true, "tunewright-x86.exe", "7.5.0.12", "1033"},
    {"branding only, setup program without version", false, true, "no-version.exe", "0.0.0.0", ""},
    {"setup program in three languages", false, false, "multi-language.exe", "7.5.0.12", "1031,1033,1036"},
};

const char kTaskSettingsName[] = "TendloopConfig.ini";
const char kBrandName[] = "ED8F147C-7306-416E-AE7D-86DBC731622A.brnd";

// A program folder laid out as installed, with the blanks a user's folders have,
// and the production source written from the shipped template.
struct ProgramFolder {
    QTemporaryDir temp;
    QString appDir, binDir, wixDir, msiDir, package;
    QString setupProgram;  // the file; the source names it as in.setupProgram
    e2e::BuildInputs in;

    void prepare(bool taskSettings, bool brandFile, const char *setupFixture = "tunewright-x86.exe")
    {
        ASSERT_TRUE(temp.isValid());
        // Every '$' in the source's paths is the setup folder's own.
        ASSERT_FALSE(temp.path().contains(QLatin1Char('$'))) << temp.path().toStdString();
        appDir = temp.path() + QStringLiteral("/Program Files & Co/Dispersa/");
        binDir = appDir + QStringLiteral("bin/");
        wixDir = appDir + QStringLiteral("wix/");
        msiDir = appDir + QStringLiteral("msi (output)/");
        const QString setupName = QStringLiteral("Tunewright Business Setup [7.3].exe");
        const QString inputDir = temp.path() + QStringLiteral("/Setup 'files' #7 $(x) $$/");
        setupProgram = inputDir + setupName;
        // In the source each '$' is doubled: the preprocessor reads "$(" as a variable
        // and "$$" as one '$'.
        in.setupProgram = temp.path() + QStringLiteral("/Setup 'files' #7 $$(x) $$$$/") + setupName;
        for (const QString &dir : {binDir, wixDir, msiDir, inputDir})
            ASSERT_TRUE(QDir().mkpath(dir));
        const QString stage = testpaths::stageDir();
        ASSERT_TRUE(copyInto(stage + QStringLiteral("bin/QVZTemplate.wxs"), binDir));
        ASSERT_TRUE(copyInto(stage + QStringLiteral("bin/QVZInstallerHelper.exe"), binDir));
        ASSERT_TRUE(copyInto(stage + QStringLiteral("wix/candle.exe"), wixDir));
        ASSERT_TRUE(copyInto(stage + QStringLiteral("wix/light.exe"), wixDir));

        in.setupConfig = binDir + QStringLiteral("SetupConfig.ini");
        in.helper = binDir + QStringLiteral("QVZInstallerHelper.exe");
        // A real setup program with its version resource, grown by an overlay so that
        // its bytes span several cabinet blocks.
        const QByteArray setup = readAll(testpaths::fixture(QStringLiteral("pe/") + QLatin1String(setupFixture)));
        ASSERT_FALSE(setup.isEmpty());
        ASSERT_TRUE(writeFile(setupProgram, setup + patternBytes(300000, 1)));
        in.version = GetFileVersionString(setupProgram, false);
        ASSERT_TRUE(writeFile(in.setupConfig, "[Setup]\r\nRestart=0\r\n"));
        if (taskSettings) {
            in.taskSettings = binDir + QLatin1String(kTaskSettingsName);
            ASSERT_TRUE(writeFile(in.taskSettings, "[TendloopTasks]\r\n"));
        }
        if (brandFile) {
            in.brandFile = binDir + QLatin1String(kBrandName);
            ASSERT_TRUE(writeFile(in.brandFile, patternBytes(5000, 2)));
        }
        ASSERT_EQ(e2e::writeProductionSource(binDir + QStringLiteral("QVZTemplate.wxs"),
                                             binDir + QStringLiteral("QVZProduction.wxs"), in),
                  QString());
        package = msiDir + QStringLiteral("QVZ Dist.msi");
    }

    int compile() const
    {
        const QString line = QStringLiteral("-nologo \"%1%2\" -out \"%3%4\"")
                                 .arg(binDir, QStringLiteral("QVZProduction.wxs"), wixDir,
                                      QStringLiteral("QVZDistInst.wixobj"));
        return RunProcessAndWait(wixDir + QStringLiteral("candle.exe"), line, 0);
    }

    int link() const
    {
        const QString line = QStringLiteral("-nologo \"%1QVZDistInst.wixobj\" -out \"%2\"").arg(wixDir, package);
        return RunProcessAndWait(wixDir + QStringLiteral("light.exe"), line, 0);
    }
};

TEST(PackageBuild, TheTemplateBecomesAPackageThatHoldsEveryInput)
{
    QStringList productCodes;
    for (const BuildCase &c : kBuilds) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        folder.prepare(c.taskSettings, c.brandFile, c.setupFixture);
        if (::testing::Test::HasFatalFailure())
            return;
        const e2e::BuildInputs &in = folder.in;
        const QString version = QLatin1String(c.version);
        ASSERT_EQ(in.version, version);
        const QString &package = folder.package;
        ASSERT_EQ(folder.compile(), 0);
        ASSERT_EQ(folder.link(), 0);
        EXPECT_TRUE(QFileInfo::exists(folder.msiDir + QStringLiteral("QVZ Dist.wixpdb")));

        // Files: the three main files, then the optional ones, with their plain names and sizes.
        QList<QStringList> expectedFiles = {
            {"QVZInst.exe", "QVZInst.exe", folder.setupProgram},
            {"SConfig.ini", "SetupConfig.ini", in.setupConfig},
            {"InstHelp.exe", "QVZInstallerHelper.exe", in.helper},
        };
        if (c.taskSettings)
            expectedFiles.append({"TLConfig.ini", kTaskSettingsName, in.taskSettings});
        if (c.brandFile)
            expectedFiles.append({"Brand.ini", kBrandName, in.brandFile});
        const testmsi::Table files = testmsi::readTable(package, QStringLiteral("File"));
        ASSERT_TRUE(files.ok) << files.error.toStdString();
        EXPECT_EQ(files.rows.size(), expectedFiles.size());
        const testmsi::Table hashes = testmsi::readTable(package, QStringLiteral("MsiFileHash"));
        for (const QStringList &f : expectedFiles) {
            SCOPED_TRACE(f.at(0).toStdString());
            EXPECT_EQ(files.value(f.at(0), "Component_"), "MainFiles");
            EXPECT_EQ(files.value(f.at(0), "FileName"), f.at(1));
            EXPECT_EQ(files.value(f.at(0), "FileSize"), QString::number(QFileInfo(f.at(2)).size()));
            // A program with a version resource is a versioned file to the installer,
            // which then compares versions instead of hashes when a copy is already there.
            const bool versioned = f.at(0) == QLatin1String("QVZInst.exe") && *c.languages;
            EXPECT_EQ(files.value(f.at(0), "Version"), versioned ? version : QString());
            EXPECT_EQ(files.value(f.at(0), "Language"), versioned ? QLatin1String(c.languages) : QString());
            EXPECT_EQ(hashes.row(f.at(0)).isEmpty(), versioned);
        }

        const testmsi::Table components = testmsi::readTable(package, QStringLiteral("Component"));
        for (const char *id : {"MainFiles", "RemoveFiles"}) {
            EXPECT_EQ(components.value(id, "Directory_"), "INSTALLDIR") << id;
            EXPECT_FALSE(components.value(id, "ComponentId").isEmpty()) << id;
        }

        QList<QStringList> expectedRemoves;
        if (c.taskSettings)
            expectedRemoves.append({"TLConfig.ini", "RemoveFiles", kTaskSettingsName, "INSTALLDIR", "2"});
        if (c.brandFile)
            expectedRemoves.append({"Brand.ini", "RemoveFiles", kBrandName, "INSTALLDIR", "2"});
        const testmsi::Table removes = testmsi::readTable(package, QStringLiteral("RemoveFile"));
        EXPECT_EQ(removes.rows.size(), expectedRemoves.size());
        for (const QStringList &r : expectedRemoves)
            EXPECT_EQ(removes.row(r.first()), r);

        const testmsi::Table properties = testmsi::readTable(package, QStringLiteral("Property"));
        EXPECT_EQ(properties.value("ProductVersion", "Value"), version);
        EXPECT_EQ(properties.value("ALLUSERS", "Value"), "1") << "installed per machine";
        productCodes << properties.value("ProductCode", "Value");
        const testmsi::Table media = testmsi::readTable(package, QStringLiteral("Media"));
        ASSERT_EQ(media.rows.size(), 1);
        EXPECT_TRUE(media.value("1", "Cabinet").startsWith(u'#')) << "cabinet embedded";
        const QString upgradeCode = properties.value("UpgradeCode", "Value");
        const testmsi::Table upgrade = testmsi::readTable(package, QStringLiteral("Upgrade"));
        ASSERT_EQ(upgrade.rows.size(), 1);
        EXPECT_EQ(upgrade.value(upgradeCode, "VersionMax"), version);
        EXPECT_EQ(upgrade.value(upgradeCode, "ActionProperty"), "OLDERVERSIONBEINGUPGRADED");

        // The helper runs deferred, without impersonation, from its installed file,
        // after the files are installed and before the installation is committed.
        const testmsi::Table actions = testmsi::readTable(package, QStringLiteral("CustomAction"));
        const int type = actions.value("RunInstallerHelper", "Type").toInt();
        EXPECT_EQ(type & 0x3f, 18);
        EXPECT_TRUE(type & 0x400) << "deferred";
        EXPECT_TRUE(type & 0x800) << "no impersonation";
        EXPECT_EQ(actions.value("RunInstallerHelper", "Source"), "InstHelp.exe");
        const testmsi::Table sequence = testmsi::readTable(package, QStringLiteral("InstallExecuteSequence"));
        auto at = [&](const char *action) { return sequence.value(action, "Sequence").toInt(); };
        EXPECT_GT(at("RunInstallerHelper"), at("InstallFiles"));
        EXPECT_LT(at("RunInstallerHelper"), at("InstallFinalize"));
        EXPECT_GT(at("RemoveExistingProducts"), at("InstallValidate"));
        EXPECT_LT(at("RemoveExistingProducts"), at("InstallInitialize"));

        // Unpacked, the package gives back every input byte for byte.
        const QMap<QString, QString> unpacked = extract(package, folder.temp.path() + QStringLiteral("/unpacked"));
        EXPECT_EQ(unpacked.size(), expectedFiles.size());
        for (const QStringList &f : expectedFiles) {
            ASSERT_TRUE(unpacked.contains(f.at(1))) << f.at(1).toStdString();
            EXPECT_TRUE(readAll(unpacked.value(f.at(1))) == readAll(f.at(2))) << f.at(1).toStdString();
        }
    }
    // Every build is a product of its own, so that it can replace the older ones.
    productCodes.removeDuplicates();
    EXPECT_EQ(productCodes.size(), std::size(kBuilds));
}

// A setup program that went missing after the source was written: the compile
// still succeeds, the link fails, and no package is left to pass for the result.
TEST(PackageBuild, AMissingInputFailsTheLinkAndLeavesNoPackage)
{
    ProgramFolder folder;
    folder.prepare(true, false);
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(QFile::remove(folder.setupProgram));
    EXPECT_EQ(folder.compile(), 0);
    EXPECT_EQ(folder.link(), 3);
    EXPECT_FALSE(QFileInfo::exists(folder.package));
    EXPECT_TRUE(QFileInfo::exists(folder.wixDir + QStringLiteral("QVZDistInst.wixobj")));
}

} // namespace
