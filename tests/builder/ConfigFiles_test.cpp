// The files written for the deployed product, read back with the INI object: the
// installation settings, the task switches and the branding copy, around builds.
#include "WindowTestSupport.h"

#include "BuildLock.h"
#include "IniFiles.h"

using namespace windowtest;

namespace {

// Checks the configuration files at two levels. The first tests call the form's writers on a file
// in a temporary folder and read the result back, through the INI object or as raw bytes where the
// encoding matters. The later ones drive the window to its build page and inspect what the build
// left in the program's bin folder, including leftovers from an earlier build and files that
// cannot be written. Where a worker has started, finishBuild() comes before the form is reused or
// destroyed.
const QString kSettings = QStringLiteral("Settings");
const QString kTasks = QStringLiteral("TendloopTasks");
const QString kAdvanced = QStringLiteral("TendloopAdvancedOptions");
// The copy has this fixed name whatever the chosen source is called; "Partner.brnd" arrives in bin
// under it.
const QString kBrandCopy = QStringLiteral("ED8F147C-7306-416E-AE7D-86DBC731622A.brnd");

// Gives each test its own temporary folder, so the direct calls to the writers leave the program
// folder alone.
class ConfigFiles : public WindowTest
{
protected:
    // Only builds the path. A test that needs earlier content writes the file itself, and one test
    // relies on the file being absent.
    QString file(const QString &name) const { return FDir.path() + u'/' + name; }

private:
    QTemporaryDir FDir;
};

} // namespace

// The writer updates an existing file in place: it removes the two folder keys and leaves keys it
// does not know.
TEST_F(ConfigFiles, SetupSettingsWithBothOverridesOffHoldNoFolderKeys)
{
    makeForm();
    const QString path = file(QStringLiteral("SetupConfig.ini"));
    // Keys of an earlier write go when their override is off; other keys stay.
    ASSERT_TRUE(writeFile(path, "[Settings]\r\nInstallDir=D:\\Old\r\nStartFolder=Old\r\nKeep=1\r\n"));
    form->cbRestart->setChecked(true);
    form->cbGadget->setChecked(false);
    form->ddlConnectionType->setCurrentIndex(2);
    form->WriteSetupSettings(path);
    const TIniFile ini(path);
    // ReadSection lists keys in file order, so "Keep" comes first as the survivor of the seeded
    // file and the newly written keys follow it. InstallDir and StartFolder must be missing
    // altogether, not merely empty.
    EXPECT_EQ(ini.ReadSection(kSettings),
              (QStringList{"Keep", "OverrideInstallDir", "OverrideStartFolder", "Restart", "Gadget", "DesktopIcon",
                           "ConnectionType"}));
    EXPECT_EQ(ini.ReadString(kSettings, QStringLiteral("OverrideInstallDir"), {}), QStringLiteral("0"));
    EXPECT_EQ(ini.ReadString(kSettings, QStringLiteral("Restart"), {}), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString(kSettings, QStringLiteral("Gadget"), {}), QStringLiteral("0"));
    EXPECT_EQ(ini.ReadString(kSettings, QStringLiteral("DesktopIcon"), {}), QStringLiteral("1"));
    // The combo box's index is stored as it stands, so selecting index 2 above gives "2".
    EXPECT_EQ(ini.ReadString(kSettings, QStringLiteral("ConnectionType"), {}), QStringLiteral("2"));
}

// The folder texts go to the file untrimmed, and an empty selection is stored as the index -1
// rather than left out.
TEST_F(ConfigFiles, FolderTextsKeepTheirBlanksAndNoSelectionIsMinusOne)
{
    makeForm();
    const QString path = file(QStringLiteral("SetupConfig.ini"));
    form->cbOverrideInstallDir->setChecked(true);
    form->edtQVZInstallDir->setText(QStringLiteral("  D:\\Apps\\Tunewright  "));
    form->cbOverrideStartFolder->setChecked(true);
    form->edtQVZStartFolder->setText(QStringLiteral(" Caf\u00e9 Tools "));
    form->ddlConnectionType->setCurrentIndex(-1);
    form->WriteSetupSettings(path);
    const TIniFile ini(path);
    EXPECT_EQ(ini.ReadString(kSettings, QStringLiteral("InstallDir"), {}), QStringLiteral("  D:\\Apps\\Tunewright  "));
    EXPECT_EQ(ini.ReadString(kSettings, QStringLiteral("StartFolder"), {}), QStringLiteral(" Caf\u00e9 Tools "));
    EXPECT_EQ(ini.ReadString(kSettings, QStringLiteral("ConnectionType"), {}), QStringLiteral("-1"));
    // Reading back through the INI object cannot show which encoding is on disk, so the bytes are
    // checked directly. In code page 1252 the accented letter is the single byte E9; in UTF-8 it
    // would be C3 A9.
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_TRUE(raw.readAll().contains("Caf\xe9 Tools")) << "written in code page 1252";
}

// Calls the writer three times on the same file, so each step also has to clear what the previous
// one left.
TEST_F(ConfigFiles, TaskSectionIsErasedThenRewrittenInTableOrder)
{
    makeForm();
    const QString path = file(QStringLiteral("TendloopConfig.ini"));
    // The section header differs in case from kTasks, and the neighbouring section is there to
    // show that the erase stops at the end of its own section.
    ASSERT_TRUE(writeFile(path, "[tendlooptasks]\r\nStale=1\r\n[TendloopAdvancedOptions]\r\nCPULimit=40\r\n"));

    // Override off: the tasks go, the advanced section stays.
    form->WriteTaskSettings(path, false);
    {
        // The inner block ends this reader before the next write, so each check opens the file
        // anew.
        const TIniFile ini(path);
        EXPECT_FALSE(ini.SectionExists(kTasks));
        EXPECT_EQ(ini.ReadString(kAdvanced, QStringLiteral("CPULimit"), {}), QStringLiteral("40"));
    }

    // Override on with no task checked: 13 keys of "0".
    form->WriteTaskSettings(path, true);
    {
        const TIniFile ini(path);
        QStringList keys;
        // The expected keys come from the task table itself, so the comparison covers their order
        // as well as their number. A surviving "Stale" key would make the lists differ.
        for (const TTendloopTaskDef &task : TendloopTaskDefs)
            keys << QString::fromUtf16(task.Key);
        EXPECT_EQ(ini.ReadSection(kTasks), keys);
        for (const QString &key : keys)
            EXPECT_EQ(ini.ReadString(kTasks, key, {}), QStringLiteral("0"));
        EXPECT_EQ(ini.ReadString(kAdvanced, QStringLiteral("CPULimit"), {}), QStringLiteral("40"));
    }

    // Items 0 and 12 are the first and last of the 13 tasks, so a mapping from row to key that is
    // off by one would show at one of the ends.
    form->lbTendloopTasks->item(0)->setCheckState(Qt::Checked);
    form->lbTendloopTasks->item(12)->setCheckState(Qt::Checked);
    form->WriteTaskSettings(path, true);
    const TIniFile ini(path);
    // These keys are spelled out instead of taken from the table, so a reordered table would be
    // noticed here.
    EXPECT_EQ(ini.ReadString(kTasks, QStringLiteral("4B5FC274-8A5F-497F-8769-F9EC58850B92"), {}), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString(kTasks, QStringLiteral("447F9322-215E-4C58-AD85-0AE249143697"), {}), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString(kTasks, QStringLiteral("57FE2011-42CF-4CE7-AAF1-A7B67ED3A8E5"), {}), QStringLiteral("0"));

    // A file that does not exist is not made when no switches are written.
    const QString absent = file(QStringLiteral("absent.ini"));
    form->WriteTaskSettings(absent, false);
    EXPECT_FALSE(QFileInfo::exists(absent));
}

// The second build runs on the same form and the same folder, so anything the first one left
// behind would still be there to be packed.
TEST_F(ConfigFiles, TwoBuildsWithAndThenWithoutBrandingLeaveNoCopy)
{
    program.failingTool("candle.exe");
    QTemporaryDir source;
    const QString brand = source.path() + QStringLiteral("/Partner.brnd");
    ASSERT_TRUE(writeFile(brand, "branding bytes"));
    makeForm();
    form->cbIncludeBrandFile->setChecked(true);
    form->edtQVZBrandFile->setText(brand);
    form->cbOverrideTLDefaults->setChecked(true);
    toPage3();
    // The form keeps the paths of the optional files it wrote; further down, an empty path stands
    // for a file that this build leaves out.
    EXPECT_EQ(form->BrandFName(), program.bin(kBrandCopy));
    EXPECT_EQ(form->TLConfigFName(), program.bin(QStringLiteral("TendloopConfig.ini")));
    EXPECT_EQ(form->SetupConfigFName(), program.bin(QStringLiteral("SetupConfig.ini")));
    QFile copy(program.bin(kBrandCopy));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("branding bytes"));
    // Closed because the next build has to delete this file, and Windows can refuse to delete a
    // file that is still open.
    copy.close();
    finishBuild();

    form->lblStartOverClick();
    ASSERT_EQ(page(), 0);
    // The source path stays in its edit box, so clearing the check box alone has to turn the
    // branding off.
    form->cbIncludeBrandFile->setChecked(false);
    form->cbOverrideTLDefaults->setChecked(false);
    toPage3();
    EXPECT_TRUE(form->BrandFName().isEmpty());
    EXPECT_TRUE(form->TLConfigFName().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(program.bin(kBrandCopy)));
    // For the task settings only the section has to be gone; unlike the branding copy, the file
    // itself may remain.
    EXPECT_FALSE(TIniFile(program.bin(QStringLiteral("TendloopConfig.ini"))).SectionExists(kTasks));
    finishBuild();
}

// What an earlier "SetupConfig.ini" held never reaches the next package: the build
// deletes the file before writing it, so it holds only this build's keys, in code page
// 1252 as the deployed product reads it.
TEST_F(ConfigFiles, EachBuildWritesTheSetupSettingsAfresh)
{
    // Each case seeds the file with content that an update in place could carry over: a foreign
    // key, a foreign section or a foreign encoding.
    struct Case
    {
        const char *name;
        QByteArray before;
    };
    // The UTF-16 text needs its explicit length because it contains zero bytes: 2 bytes of byte
    // order mark plus 5 characters of 2 bytes each make 12.
    const Case cases[] = {
        {"a key no build writes", "[Settings]\r\nStale=1\r\nRestart=1\r\n"},
        {"another section", "[Other]\r\nKey=1\r\n"},
        {"stored as UTF-16", QByteArray("\xFF\xFE[\0S\0]\0\r\0\n\0", 12)},
    };
    program.failingTool("candle.exe");
    const QString path = program.bin(QStringLiteral("SetupConfig.ini"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(path, c.before));
        makeForm();
        toPage3();
        finishBuild();
        const TIniFile ini(path);
        EXPECT_EQ(ini.ReadSections(), QStringList{kSettings});
        // No "Keep" or "Stale" comes first here, and the folder keys are absent because a new form
        // starts with both overrides off.
        EXPECT_EQ(ini.ReadSection(kSettings),
                  (QStringList{"OverrideInstallDir", "OverrideStartFolder", "Restart", "Gadget", "DesktopIcon",
                               "ConnectionType"}));
        QFile raw(path);
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
        // The raw start of the file shows that no byte order mark and no two-byte characters
        // remain from the UTF-16 case.
        EXPECT_TRUE(raw.readAll().startsWith("[Settings]\r\n"));
        // The next case seeds the file again and makes a new form, so no settings pass from one
        // case to the next.
        form.reset();
    }
}

// A folder placed where a file should go makes the write fail. The failure must show on the result
// page at once, name the file and leave the window and the build lock free.
TEST_F(ConfigFiles, AFileThatCannotBeWrittenEndsTheBuildBeforeTheWorker)
{
    struct Case
    {
        const char *name;
        const char *blocked;   // below the program folder: made a folder, or the bin folder a file
        bool overrideTasks;
        bool includeBrand;
        const char *named;     // the file the details name, or null when the build goes on
    };
    // The two task settings cases block the same path and differ only in the override. When the
    // switches are not packed, failing to write that file does not stop the build. The branding
    // path ends in "/x" so that the copy's name becomes a folder with content, which a plain
    // delete cannot remove.
    const Case cases[] = {
        {"bin is a file", "bin", false, false, "bin/SetupConfig.ini"},
        {"setup settings", "bin/SetupConfig.ini", false, false, "bin/SetupConfig.ini"},
        {"packed task settings", "bin/TendloopConfig.ini", true, false, "bin/TendloopConfig.ini"},
        {"task settings not packed", "bin/TendloopConfig.ini", false, false, nullptr},
        {"branding copy", "bin/ED8F147C-7306-416E-AE7D-86DBC731622A.brnd/x", false, true,
         "bin/ED8F147C-7306-416E-AE7D-86DBC731622A.brnd"},
    };
    QTemporaryDir source;
    const QString brand = source.path() + QStringLiteral("/Partner.brnd");
    ASSERT_TRUE(writeFile(brand, "branding bytes"));
    for (const Case &c : cases) {
        ProgramFolder folder;
        folder.failingTool("candle.exe");
        // Points the application at this case's own folder before the form is made, so the
        // expected paths below lie inside it.
        Application->SetExeName(folder.exeName());
        const QString blocked = folder.path() + QLatin1String(c.blocked);
        if (QLatin1String(c.blocked) == QLatin1String("bin")) {
            QDir(blocked).removeRecursively();
            ASSERT_TRUE(writeFile(blocked, "not a folder"));
        } else {
            ASSERT_TRUE(QDir().mkpath(blocked));
        }
        makeForm();
        form->cbOverrideTLDefaults->setChecked(c.overrideTasks);
        form->cbIncludeBrandFile->setChecked(c.includeBrand);
        // The source is filled in for every case, so includeBrand alone decides whether the copy
        // is attempted.
        form->edtQVZBrandFile->setText(brand);
        toPage3(folder.path() + QStringLiteral("Out.msi"));
        if (c.named) {
            // No finishBuild() on this branch: without a worker the outcome is already on the page
            // when toPage3() returns.
            EXPECT_EQ(form->Builder(), nullptr) << c.name << ": no worker starts";
            EXPECT_EQ(form->lblBuildResult->text(), QStringLiteral("Build Failed")) << c.name;
            EXPECT_EQ(form->lblBuildDetails->text(),
                      QStringLiteral("An error occurred processing the deployment settings.  Could not write \"%1\".")
                          .arg(folder.path() + QLatin1String(c.named)))
                << c.name;
            // isVisibleTo asks whether the panel would show if the form did, so the form itself
            // need not be on screen.
            EXPECT_TRUE(form->pnlBuildPayloadComplete->isVisibleTo(form.get())) << c.name;
            EXPECT_FALSE(form->Locked()) << c.name;
            EXPECT_EQ(form->PageHelpContext(), 4) << c.name;
            // Taking the lock from outside proves that the failed build gave it up; a lock still
            // held would block a retry.
            builder::BuildLock nextBuild(folder.bin());
            EXPECT_TRUE(nextBuild.tryLock()) << c.name << ": the folder is free for the next build";
        } else {
            EXPECT_NE(form->Builder(), nullptr) << c.name << ": the worker runs";
            finishBuild();
        }
        // Destroys the form while its program folder still exists, since the local folder object
        // goes away at the end of the iteration.
        form.reset();
    }
}
