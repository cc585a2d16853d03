// A whole build through the worker and the staged WiX stand-ins, from a program
// folder laid out as installed to a package read back with libmsi and unpacked with
// msiextract; also with blanks, non-ASCII letters, double quotes and "$" in the names.
#include "../builder/BuilderTestSupport.h"

#include "MsiTables.h"
#include "PackageFiles.h"

#include <QEventLoop>
#include <QProcess>

#include <gtest/gtest.h>

using namespace buildertest;

namespace {

struct WorkerCase
{
    const char *name;
    const char *folder;       // the program folder below the temporary folder
    const char *setupFolder;  // the setup program's folder below the temporary folder
    const char *package;      // the package's path in the program folder
    bool extras;              // with the task settings and the branding copy
    // Another setup program's folder below the temporary folder, whose file must not
    // be the one packed, or nothing.
    const char *decoyFolder = nullptr;
};

// One build through the worker in a program folder with the staged program's files,
// and what the package holds.
void buildAndCheck(const WorkerCase &c)
{
    {
        ProgramFolder folder(QString::fromUtf8(c.folder));
        ASSERT_TRUE(folder.ok());
        const QString stage = testpaths::stageDir();
        for (const char *file : {"bin/QVZTemplate.wxs", "bin/QVZInstallerHelper.exe"})
            ASSERT_TRUE(e2e::copyInto(stage + QLatin1String(file), folder.binDir)) << file;
        for (const char *file : {"wix/candle.exe", "wix/light.exe"})
            ASSERT_TRUE(e2e::copyInto(stage + QLatin1String(file), folder.wixDir)) << file;
        const QString setupDir = folder.temp.path() + QLatin1Char('/') + QString::fromUtf8(c.setupFolder);
        ASSERT_TRUE(QDir().mkpath(setupDir));
        folder.setup = setupDir + QStringLiteral("/Tunewright \"Business\" Setup.exe");
        ASSERT_TRUE(writeFile(folder.setupConfig, "[Setup]\r\nRestart=0\r\n"));
        // A real setup program with its version resource, grown so that its bytes span
        // several cabinet blocks.
        ASSERT_TRUE(writeFile(folder.setup, readAll(testpaths::fixture(QStringLiteral("pe/tunewright-x86.exe")))
                                                + e2e::patternBytes(300000, 1)));
        if (c.decoyFolder) {
            // Another product's program, of another size and version, under the same name.
            const QString decoyDir = folder.temp.path() + QLatin1Char('/') + QString::fromUtf8(c.decoyFolder);
            ASSERT_TRUE(QDir().mkpath(decoyDir));
            ASSERT_TRUE(writeFile(decoyDir + QLatin1Char('/') + QFileInfo(folder.setup).fileName(),
                                  readAll(testpaths::fixture(QStringLiteral("pe/other-product.exe")))
                                      + e2e::patternBytes(200000, 3)));
        }
        if (c.extras) {
            folder.tasks = folder.binDir + QLatin1String(kTaskSettingsName);
            folder.brand = folder.binDir + QLatin1String(kBrandName);
            ASSERT_TRUE(writeFile(folder.tasks, "[TendloopTasks]\r\n"));
            ASSERT_TRUE(writeFile(folder.brand, e2e::patternBytes(5000, 2)));
        }
        folder.package = folder.root + QString::fromUtf8(c.package);
        RecordingReceiver receiver;
        auto worker = folder.worker(&receiver);

        QEventLoop loop;
        QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        worker->start();
        loop.exec();
        worker->wait();

        ASSERT_TRUE(worker->WasSuccessful()) << receiver.reports.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(receiver.errors(), QStringList());
        // The intermediate files are gone, unless the package was saved under the name of one.
        const QString debugFile = QFileInfo(folder.package).path() + QLatin1Char('/')
            + QFileInfo(folder.package).completeBaseName() + QStringLiteral(".wixpdb");
        for (const QString &intermediate : {folder.object, debugFile}) {
            if (intermediate != folder.package) {
                EXPECT_FALSE(QFileInfo::exists(intermediate)) << intermediate.toStdString();
            }
        }

        QList<QStringList> expectedFiles = {
            {"QVZInst.exe", "QVZInst.exe", folder.setup},
            {"SConfig.ini", "SetupConfig.ini", folder.setupConfig},
            {"InstHelp.exe", "QVZInstallerHelper.exe", folder.helper},
        };
        QList<QStringList> expectedRemoves;
        if (c.extras) {
            expectedFiles.append({"TLConfig.ini", kTaskSettingsName, folder.tasks});
            expectedFiles.append({"Brand.ini", kBrandName, folder.brand});
            // On uninstall (2), in the installation folder.
            expectedRemoves.append({"TLConfig.ini", "RemoveFiles", kTaskSettingsName, "INSTALLDIR", "2"});
            expectedRemoves.append({"Brand.ini", "RemoveFiles", kBrandName, "INSTALLDIR", "2"});
        }
        const testmsi::Table files = testmsi::readTable(folder.package, QStringLiteral("File"));
        ASSERT_TRUE(files.ok) << files.error.toStdString();
        EXPECT_EQ(files.rows.size(), expectedFiles.size());
        for (const QStringList &f : expectedFiles) {
            EXPECT_EQ(files.value(f.at(0), "Component_"), "MainFiles") << f.at(0).toStdString();
            EXPECT_EQ(files.value(f.at(0), "FileName"), f.at(1)) << f.at(0).toStdString();
            EXPECT_EQ(files.value(f.at(0), "FileSize"), QString::number(QFileInfo(f.at(2)).size()))
                << f.at(0).toStdString();
        }
        const testmsi::Table components = testmsi::readTable(folder.package, QStringLiteral("Component"));
        EXPECT_EQ(components.value("MainFiles", "Directory_"), "INSTALLDIR");
        const testmsi::Table removes = testmsi::readTable(folder.package, QStringLiteral("RemoveFile"));
        EXPECT_EQ(removes.rows.size(), expectedRemoves.size());
        for (const QStringList &r : expectedRemoves)
            EXPECT_EQ(removes.row(r.first()), r);

        const QString version = QStringLiteral("7.5.0.12");
        // The installer learns the packed program's version from the file itself.
        EXPECT_EQ(files.value("QVZInst.exe", "Version"), version);
        const testmsi::Table properties = testmsi::readTable(folder.package, QStringLiteral("Property"));
        EXPECT_EQ(properties.value("ProductVersion", "Value"), version);
        const testmsi::Table upgrade = testmsi::readTable(folder.package, QStringLiteral("Upgrade"));
        EXPECT_EQ(upgrade.value(properties.value("UpgradeCode", "Value"), "VersionMax"), version);

        const QMap<QString, QString> unpacked = e2e::extract(folder.package, folder.temp.path() + QStringLiteral("/unpacked"));
        EXPECT_EQ(unpacked.size(), expectedFiles.size());
        for (const QStringList &f : expectedFiles) {
            ASSERT_TRUE(unpacked.contains(f.at(1))) << f.at(1).toStdString();
            EXPECT_TRUE(readAll(unpacked.value(f.at(1))) == readAll(f.at(2))) << f.at(1).toStdString();
        }
    }
}

TEST(WorkerBuild, TheWorkerBuildsAPackageThatHoldsEveryInput)
{
    const WorkerCase builds[] = {
        {"main files only", "Program Files/Dispersa", "Setup files", "msi/QVZDist.msi", false},
        {"task settings and branding", "Program Files/Dispersa", "Setup files", "msi/QVZDist.msi", true},
        {"blanks and double quotes in the program's folder, non-ASCII letters elsewhere",
         "Tune \"wright\" Programs/Dispersa \"1\"", "Einrichtung für Büro", "msi/Paket \"Büro\" été.msi", true},
    };
    for (const WorkerCase &c : builds) {
        SCOPED_TRACE(c.name);
        buildAndCheck(c);
    }
}

TEST(WorkerBuild, AProgramFolderWithNonAsciiLettersBuildsToo)
{
    const WorkerCase c{"non-ASCII letters in the program's folder", "Programme für Büro/Dispersa Ünïcode",
                       "Setup files", "msi/QVZDist.msi", true};
    buildAndCheck(c);
}

// The paths reach the production source, whose preprocessor reads "$(" as a variable
// and "$$" as one '$': every one of them must still name the file chosen.
TEST(WorkerBuild, ADollarInAPathPacksTheChosenFiles)
{
    const WorkerCase builds[] = {
        {"a setup program under a$$b beside another under a$b", "Program Files/Dispersa", "a$$b",
         "msi/QVZDist.msi", true, "a$b"},
        {"a$(b) as the setup program's folder", "Program Files/Dispersa", "a$(b)", "msi/QVZDist.msi", true},
        {"a variable of the source's own folder in both folders", "x$(sys.SOURCEFILEDIR)y/Dispersa",
         "x$(sys.SOURCEFILEDIR)y", "msi/QVZDist.msi", true},
        {"prog$(x) as the program folder", "prog$(x)", "Setup files", "msi/QVZ$(x)Dist.msi", true},
        // Read in pairs from the left, three '$' not doubled name the folder with two.
        {"three $ ending the setup program's folder beside one with two, one ending the program folder",
         "Programs/Dispersa$", "Setup files$$$", "msi/QVZDist$.msi", true, "Setup files$$"},
    };
    for (const WorkerCase &c : builds) {
        SCOPED_TRACE(c.name);
        buildAndCheck(c);
    }
}

// The linker writes the package over the debug file of the same name; the clean-up
// after the link must leave it. (The staged linker refuses a package named like its
// input, the object file; the builder's tests cover that name with stand-in tools.)
TEST(WorkerBuild, APackageNamedLikeTheDebugFileIsKept)
{
    buildAndCheck({"named like the debug file", "Program Files/Dispersa", "Setup files", "msi/QVZDist.wixpdb", true});
}

} // namespace
