// The build's first step on small templates: the production source is the template
// with exactly the build's edits, the missing-file and failure reports, and what is
// left on disk when the step cannot save.
#include "BuilderTestSupport.h"

#include "wixBinding.h"

#include <gtest/gtest.h>

using namespace buildertest;

namespace {

// The tests fill %1 with the input's path and compare the whole text, so the two spaces between
// the sentences count.
const QString kMissing =
    QStringLiteral("An error occurred processing the deployment settings.  Source file \"%1\" does not exist.");
// The common start of a failure report. The tests append the exception's class name, a full stop,
// two spaces and the message.
const QString kErrorInClass = QStringLiteral("An error occurred processing the deployment settings.  Error in Class ");

struct SourceCase
{
    const char *name;
    const char *templateFile;  // below tests/fixtures/builder/
    const char *expectedFile;  // the template with the edits, inputs as @PLACEHOLDERS@
    bool tasks;
    bool brand;
    const char *setupFixture;
    const char *version;
    // Where the inputs lie when not where ProgramFolder puts them: the program folder
    // and the setup program below the temporary folder, the optional files' names.
    const char *programFolder = "Program Files/Dispersa";
    // Null keeps the path that ProgramFolder chose. A value needs a file name at its end, because
    // the folder to create is taken from what stands before it.
    const char *setupProgram = nullptr;
    const char *taskName = kTaskSettingsName;
    const char *brandName = kBrandName;
};

// The rows are filled by position and may stop early, so a new field belongs at the end of the
// struct with a default. Rows that share a template differ in the extras or the inputs:
// template-plain.wxs with neither extra, both, branding alone, a setup program without a version,
// and names full of '$'.
const SourceCase kSources[] = {
    {"neither extra", "template-plain.wxs", "expected-plain-neither.wxs", false, false, "pe/tunewright-x86.exe",
     "7.5.0.12"},
    {"both extras", "template-plain.wxs", "expected-plain-both.wxs", true, true, "pe/tunewright-x86.exe",
     "7.5.0.12"},
    {"branding only", "template-plain.wxs", "expected-plain-brand.wxs", false, true, "pe/tunewright-x86.exe",
     "7.5.0.12"},
    {"setup program without version information", "template-plain.wxs", "expected-plain-neither.wxs", false,
     false, "pe/no-version.exe", "0.0.0.0"},
    {"removal component before the main files", "template-remove-first.wxs", "expected-remove-first-both.wxs",
     true, true, "pe/tunewright-x86.exe", "7.5.0.12"},
    {"installation folder two levels deep", "template-nested.wxs", "expected-nested-neither.wxs", false, false,
     "pe/tunewright-x86.exe", "7.5.0.12"},
    {"several upgrade rules", "template-upgrades.wxs", "expected-upgrades-neither.wxs", false, false,
     "pe/tunewright-x86.exe", "7.5.0.12"},
    {"elements without Id or Property", "template-no-ids.wxs", "expected-no-ids-both.wxs", true, true,
     "pe/tunewright-x86.exe", "7.5.0.12"},
    {"product without upgrade code", "template-no-upgradecode.wxs", "expected-no-upgradecode-neither.wxs", false,
     false, "pe/tunewright-x86.exe", "7.5.0.12"},
    {"first rule of the upgrade code without an entry for older versions",
     "template-upgrade-first-without-older.wxs", "expected-upgrade-first-without-older-neither.wxs", false, false,
     "pe/tunewright-x86.exe", "7.5.0.12"},
    {"without extras every main-files component", "template-remove-first.wxs", "expected-remove-first-neither.wxs",
     false, false, "pe/tunewright-x86.exe", "7.5.0.12"},
    {"a $ in every path and name from outside", "template-plain.wxs", "expected-plain-both-dollars.wxs", true, true,
     "pe/tunewright-x86.exe", "7.5.0.12", "prog$(x) $$/Dispersa$", "a$$b/$(sys.SOURCEFILEDIR)/Setup$.exe",
     "Tend$loop$(x).ini", "$(var.Brand)$.brnd"},
};

// The case's program folder with its inputs, the optional files under the case's names.
void writeInputs(const SourceCase &c, ProgramFolder &folder)
{
    // The path is changed before folder.writeInputs runs, and its parents are made first:
    // a$$b/$(sys.SOURCEFILEDIR)/Setup$.exe lies two levels below the temporary folder.
    if (c.setupProgram) {
        folder.setup = folder.temp.path() + QLatin1Char('/') + QString::fromUtf8(c.setupProgram);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(folder.setup).path()));
    }
    ASSERT_TRUE(folder.writeInputs(c.tasks, c.brand, QLatin1String(c.setupFixture)));
    // The pairs hold pointers to the folder's own members, so a new name reaches both the worker
    // made later and expectedSource.
    for (auto [path, name] : {std::pair{&folder.tasks, c.taskName}, std::pair{&folder.brand, c.brandName}}) {
        const QString renamed = folder.binDir + QString::fromUtf8(name);
        // An extra that the case leaves out has an empty path. With a default name the target is
        // the file itself, and QFile::rename refuses a target that already exists, so both are
        // passed over.
        if (path->isEmpty() || *path == renamed)
            continue;
        // The member changes after the rename has succeeded, so it does not name a file that is
        // not there.
        ASSERT_TRUE(QFile::rename(*path, renamed));
        *path = renamed;
    }
}

// The case's expected source. The inputs' paths go in as they stand, so a fixture
// whose paths hold a '$' spells them out below @TEMP@, the temporary folder, with each
// '$' as the source must hold it.
QByteArray expectedSource(const SourceCase &c, const ProgramFolder &folder)
{
    QString text = QString::fromUtf8(readAll(testpaths::fixture(QStringLiteral("builder/") + QLatin1String(c.expectedFile))));
    // Paths are escaped because they stand in XML attributes: an & in a path is expected as &amp;.
    // The replacements run one after another over the same text, so a path put in early must not
    // contain a later placeholder such as @HELPER@.
    text.replace(QStringLiteral("@VERSION@"), QLatin1String(c.version))
        .replace(QStringLiteral("@TEMP@"), folder.temp.path().toHtmlEscaped())
        .replace(QStringLiteral("@SETUP@"), folder.setup.toHtmlEscaped())
        .replace(QStringLiteral("@CONFIG@"), folder.setupConfig.toHtmlEscaped())
        .replace(QStringLiteral("@HELPER@"), folder.helper.toHtmlEscaped())
        .replace(QStringLiteral("@TASKS@"), folder.tasks.toHtmlEscaped())
        .replace(QStringLiteral("@BRAND@"), folder.brand.toHtmlEscaped());
    return text.toUtf8();
}

TEST(BuildWixSource, TheProductionSourceIsTheTemplateWithExactlyTheBuildsEdits)
{
    for (const SourceCase &c : kSources) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so a production source saved by one row cannot satisfy the
        // next.
        ProgramFolder folder(QString::fromUtf8(c.programFolder));
        ASSERT_TRUE(folder.ok());
        // Every '$' in an expected source is the case's own.
        ASSERT_FALSE(folder.temp.path().contains(QLatin1Char('$'))) << folder.temp.path().toStdString();
        ASSERT_TRUE(folder.useTemplate(QLatin1String(c.templateFile)));
        writeInputs(c, folder);
        // A failed ASSERT inside writeInputs returns from that helper alone. Without this test the
        // case would go on with half of its inputs.
        if (::testing::Test::HasFatalFailure())
            return;
        // Declared ahead of the worker, which gets its address, so that it outlives the variable
        // holding the worker.
        RecordingReceiver receiver;
        auto worker = folder.worker(&receiver);

        EXPECT_TRUE(worker->BuildWixSource());
        EXPECT_EQ(receiver.reports, QStringList());
        // Both sides go through canonical, so whatever that evens out is not compared here; the
        // next test looks at the saved text itself. As std::string a mismatch is printed readably.
        EXPECT_EQ(wixtest::canonical(readAll(folder.production)).toStdString(),
                  wixtest::canonical(expectedSource(c, folder)).toStdString());
    }
}

TEST(BuildWixSource, TheSavedSourceIsIndentedWithTheAddedAttributesInTheirOrder)
{
    ProgramFolder folder;
    ASSERT_TRUE(folder.ok());
    ASSERT_TRUE(folder.useTemplate(QStringLiteral("template-plain.wxs")));
    ASSERT_TRUE(folder.writeInputs(true, false));
    // The step has to work without a receiver too. This test judges the saved file alone.
    auto worker = folder.worker(nullptr);
    ASSERT_TRUE(worker->BuildWixSource());

    const QString text = QString::fromUtf8(readAll(folder.production));
    // The line break and the spaces are what is checked, two spaces a level: Product at depth one
    // has two, Component at depth four has eight, File at depth five has ten.
    EXPECT_TRUE(text.contains(QStringLiteral("\n  <Product ")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n        <Component Id=\"RemoveFiles\"")));
    // The text fixes the order Id, Name, DiskId, Source, and the closing mark right after Source
    // rules out further attributes or children.
    EXPECT_TRUE(text.contains(QStringLiteral("\n          <File Id=\"TLConfig.ini\" Name=\"TendloopConfig.ini\" "
                                             "DiskId=\"1\" Source=\"%1\"/>\n")
                                  .arg(folder.tasks.toHtmlEscaped())))
        << text.toStdString();
    // The removal entry repeats the Id and Name of the File but has no Source.
    EXPECT_TRUE(text.contains(QStringLiteral("\n          <RemoveFile Id=\"TLConfig.ini\" Name=\"TendloopConfig.ini\" "
                                             "On=\"uninstall\"/>\n")))
        << text.toStdString();
}

TEST(BuildWixSource, EachMissingInputIsReportedInOrderAndTheSourceIsStillWritten)
{
    struct Case
    {
        const char *name;
        bool tasks;
        bool brand;
    };
    const Case cases[] = {{"without extras", false, false}, {"with both extras", true, true}, {"branding only", false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        ASSERT_TRUE(folder.ok());
        ASSERT_TRUE(folder.useTemplate(QStringLiteral("template-plain.wxs")));
        // The inputs are written first and deleted below, so the folder's paths are filled in
        // while nothing lies there any more.
        ASSERT_TRUE(folder.writeInputs(c.tasks, c.brand));
        QStringList expected;
        // The order of this list is the order in which the reports must come. Extras that were not
        // asked for have an empty path and add nothing: three reports without extras, four with
        // branding alone, five with both.
        for (const QString &path : {folder.setup, folder.setupConfig, folder.helper, folder.tasks, folder.brand}) {
            if (path.isEmpty())
                continue;
            ASSERT_TRUE(QFile::remove(path));
            expected << kMissing.arg(path);
        }
        RecordingReceiver receiver;
        auto worker = folder.worker(&receiver);

        // A missing input is reported but does not fail the step, so the answer stays true.
        EXPECT_TRUE(worker->BuildWixSource());
        EXPECT_EQ(receiver.errors(), expected);
        EXPECT_TRUE(QFileInfo::exists(folder.production));
    }
}

TEST(BuildWixSource, AFolderInPlaceOfAnInputCountsAsMissing)
{
    ProgramFolder folder;
    ASSERT_TRUE(folder.ok());
    ASSERT_TRUE(folder.useTemplate(QStringLiteral("template-plain.wxs")));
    ASSERT_TRUE(folder.writeInputs(false, false));
    // The file has to go before a folder can take its name. QFileInfo::exists answers true for a
    // folder as well, so a plain existence check would not give the report expected here.
    ASSERT_TRUE(QFile::remove(folder.setupConfig));
    ASSERT_TRUE(QDir().mkdir(folder.setupConfig));
    RecordingReceiver receiver;
    auto worker = folder.worker(&receiver);

    EXPECT_TRUE(worker->BuildWixSource());
    EXPECT_EQ(receiver.errors(), QStringList{kMissing.arg(folder.setupConfig)});
}

// What the step answers and reports when it cannot produce a source, and that an
// older production source then stays as it was.
TEST(BuildWixSource, AFailedStepReportsTheErrorsClassAndLeavesTheOlderSourceInPlace)
{
    // NoTemplate skips useTemplate, which leaves the program folder without a template to open.
    enum Setup { Fixture, NoTemplate };
    struct Case
    {
        const char *name;
        Setup setup;
        const char *templateFile;
        const char *report;  // the start of the report after "Error in Class ", or "" for none
    };
    // The report for the missing template is cut off at the opening quote, since the path that
    // follows differs from run to run. The last row expects false and no report at all.
    const Case cases[] = {
        {"template that cannot be parsed", Fixture, "template-malformed.wxs", "EDOMParseError.  "},
        {"template whose root is not Wix", Fixture, "template-not-wix.wxs", "EIntfCastError.  Interface not supported."},
        {"no template", NoTemplate, "", "EFOpenError.  Cannot open file \""},
        {"template without an installation folder", Fixture, "template-no-installdir.wxs", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        ASSERT_TRUE(folder.ok());
        // Both extras and the fixed inputs are present, so no missing-file report can mix with the
        // one failure counted below.
        ASSERT_TRUE(folder.writeInputs(true, true));
        if (c.setup == Fixture) {
            ASSERT_TRUE(folder.useTemplate(QLatin1String(c.templateFile)));
        }
        const QByteArray older = "<older build/>";
        // The older source is compared byte for byte at the end, which shows that the step neither
        // deleted nor emptied it before failing.
        ASSERT_TRUE(writeFile(folder.production, older));
        RecordingReceiver receiver;
        auto worker = folder.worker(&receiver);

        EXPECT_FALSE(worker->BuildWixSource());
        const QStringList errors = receiver.errors();
        if (*c.report) {
            // Fatal, because first() must not be called on an empty list.
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors.first().startsWith(kErrorInClass + QLatin1String(c.report))) << errors.first().toStdString();
            // The start was compared above; this covers the end of messages whose middle, such as
            // a path, is not in the table.
            EXPECT_TRUE(errors.first().endsWith(QLatin1Char('.')));
        } else {
            EXPECT_EQ(errors, QStringList());
        }
        EXPECT_EQ(readAll(folder.production), older);
    }
}

TEST(BuildWixSource, ASourceThatCannotBeSavedIsReported)
{
    ProgramFolder folder;
    ASSERT_TRUE(folder.ok());
    ASSERT_TRUE(folder.useTemplate(QStringLiteral("template-plain.wxs")));
    ASSERT_TRUE(folder.writeInputs(false, false));
    // A non-empty folder under the production source's name can be neither deleted
    // nor replaced.
    ASSERT_TRUE(QDir().mkpath(folder.production + QStringLiteral("/kept")));
    RecordingReceiver receiver;
    auto worker = folder.worker(&receiver);

    EXPECT_FALSE(worker->BuildWixSource());
    ASSERT_EQ(receiver.errors().size(), 1);
    EXPECT_TRUE(receiver.errors().first().startsWith(kErrorInClass + QStringLiteral("EFCreateError.  ")))
        << receiver.errors().first().toStdString();
    // The report alone would not show whether the step had cleared the folder on its way to
    // failing.
    EXPECT_TRUE(QFileInfo(folder.production + QStringLiteral("/kept")).isDir());
}

// Which INSTALLDIR wins when a source has several: nested directories are searched
// before their parent, earlier siblings' subtrees before later siblings.
TEST(FindInstallDirComponents, SearchesDepthFirstAndMatchesTheIdExactly)
{
    struct Case
    {
        const char *name;
        const char *directories;  // inside Product
        const char *found;        // Guid of the first component of the match, or "" for none
    };
    // In the second row the match lies two levels below A, yet it wins over the INSTALLDIR beside
    // A, because A's subtree is finished first. The third row differs from INSTALLDIR in case
    // alone and must not match.
    const Case cases[] = {
        {"nested before its parent",
         "<Directory Id='INSTALLDIR'><Component Guid='outer'/>"
         "<Directory Id='INSTALLDIR'><Component Guid='inner'/></Directory></Directory>",
         "inner"},
        {"earlier subtree before a later sibling",
         "<Directory Id='A'><Directory Id='B'><Directory Id='INSTALLDIR'><Component Guid='deep'/></Directory>"
         "</Directory></Directory><Directory Id='INSTALLDIR'><Component Guid='shallow'/></Directory>",
         "deep"},
        {"case differs", "<Directory Id='installdir'><Component Guid='lower'/></Directory>", ""},
        {"no Id anywhere", "<Directory><Directory><Component Guid='none'/></Directory></Directory>", ""},
        {"no directories", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IXMLDocumentPtr document = NewXMLDocument();
        document->LoadFromXML(QByteArray("<Wix xmlns='http://schemas.microsoft.com/wix/2006/wi'><Product>")
                              + c.directories + "</Product></Wix>");
        // Saved after loading, so that differences made by parsing and writing are in both texts
        // and only the search itself could change the result.
        const QByteArray before = document->SaveToXML();
        // The search is a static function, so it runs here on a bare document without a worker or
        // a program folder.
        IXMLComponentListPtr found =
            TBuildMSIThread::FindInstallDirComponents(BindWixDocument(document)->Get_Product()->Get_Directory());
        if (*c.found) {
            ASSERT_TRUE(found);
            // The Guid tells which of several directories with the same Id was chosen.
            EXPECT_EQ(found->Get_Item(0)->Get_Guid(), QLatin1String(c.found));
        } else {
            EXPECT_FALSE(found);
            // Looking leaves no empty Id behind.
            EXPECT_EQ(document->SaveToXML(), before);
        }
    }
}

} // namespace

// A bin folder whose writes fail part-way, as on a full disk: the step names the cause,
// and no empty or short source is left for the compiler.
#include "FailingWrites.h"

namespace {

// The parameter is the way in which writing is made to fail; the fixture itself holds no state.
class BuildWixSourceSave : public testing::TestWithParam<testsupport::FailingFolder::Way>
{
};
INSTANTIATE_FAILING_WRITES(BuildWixSourceSave);

TEST_P(BuildWixSourceSave, ASourceWhoseWriteFailsIsReportedWithTheCauseAndNotLeftBehind)
{
    ProgramFolder folder;
    ASSERT_TRUE(folder.ok());
    // Set up over the bin folder before the template and the inputs are written, and destroyed
    // before the program folder it works in.
    testsupport::FailingFolder bin(GetParam(), folder.binDir);
    // A way of failing that this machine cannot provide skips the case instead of failing it.
    if (!bin.ok())
        GTEST_SKIP() << bin.skipReason.toStdString();
    ASSERT_TRUE(folder.useTemplate(QStringLiteral("template-plain.wxs")));
    ASSERT_TRUE(folder.writeInputs(false, false));
    // No older source: deleting it would make room on the full disk.
    const QStringList inputs = bin.files();
    RecordingReceiver receiver;
    auto worker = folder.worker(&receiver);

    // Writing starts to fail after the template, the inputs and the worker are in place, so the
    // step's own save is what meets it.
    ASSERT_TRUE(bin.startFailing());
    // The answer is kept and checked later, so that the folder is usable again before any check
    // can leave the test.
    const bool built = worker->BuildWixSource();
    bin.stopFailing();

    EXPECT_FALSE(built);
    // Joining the list also checks the count, as a second report would add a line. The
    // two-argument arg() fills both places in one pass, so a %2 inside the path would stay as it
    // is.
    EXPECT_EQ(receiver.errors().join(u'\n').toStdString(),
              (kErrorInClass + QStringLiteral("EFCreateError.  Cannot create file \"%1\". %2.").arg(folder.production, bin.cause()))
                  .toStdString());
    // The same names as before the step: neither the production source nor a file under another
    // name remains.
    EXPECT_EQ(bin.files().join(u' ').toStdString(), inputs.join(u' ').toStdString());
}

} // namespace
