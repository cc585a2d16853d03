// The build probe on a program folder with recording WiX tools: its lines, its result
// line and its exit code.
#include "BuilderTestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace buildertest;

namespace {

// Runs the build probe as a separate process and compares its standard output and exit code with
// the expected ones. Each build case prepares its own program folder, passes its paths on the
// command line and reads the outcome through runProbe(). The exit code is 0 for a complete build,
// 1 for a failed one and 2 for a command line that is refused.
struct ProbeRun
{
    int exitCode = -1;
    QStringList lines;
};

ProbeRun runProbe(const QStringList &arguments)
{
    QProcess probe;
    probe.start(QStringLiteral(BUILD_PROBE_PATH), arguments);
    probe.waitForFinished(60000);
    ProbeRun run;
    // An exit code means something only after a normal exit, so a crash becomes -1, which no test
    // expects.
    run.exitCode = probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
    // Skipping empty parts drops the piece after the last line break: "a\nb\n" gives two lines,
    // not three. Blank lines in the output therefore go unnoticed.
    run.lines = QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return run;
}

TEST(BuildProbe, PrintsEachReportAndTheResult)
{
    struct Case
    {
        const char *name;
        bool fails;  // the setup program is missing and the link fails
    };
    for (const Case &c : {Case{"successful build", false}, Case{"failed build", true}}) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        ASSERT_TRUE(folder.ok());
        ASSERT_TRUE(folder.installRecordingTools());
        ASSERT_TRUE(folder.useTemplate(QStringLiteral("template-plain.wxs")));
        ASSERT_TRUE(folder.writeInputs(true, true));
        QStringList expected{QStringLiteral("Processing deployment settings...")};
        if (c.fails) {
            // A missing setup program is reported but does not stop the build, so the failing case
            // prints six lines: three steps, an error after the first and the third, and the
            // result.
            ASSERT_TRUE(QFile::remove(folder.setup));
            ASSERT_TRUE(setToolExitCode(folder.light(), 1));
            expected << QStringLiteral("An error occurred processing the deployment settings.  Source file \"%1\" "
                                       "does not exist.")
                            .arg(folder.setup);
        }
        expected << QStringLiteral("Compiling deployment information...")
                 << QStringLiteral("Creating Tunewright Business deployment platform...");
        if (c.fails)
            expected << QStringLiteral("An error occurred creating the Tunewright Business deployment platform.")
                     << QStringLiteral("Build Failed");
        else
            expected << QStringLiteral("Build Complete");

        const ProbeRun run = runProbe({folder.root, folder.setup, folder.setupConfig,
                                       folder.package, QStringLiteral("--tasks"), folder.tasks,
                                       QStringLiteral("--brand"), folder.brand});

        EXPECT_EQ(run.lines, expected);
        EXPECT_EQ(run.exitCode, c.fails ? 1 : 0);
        // The extras reached the source.
        EXPECT_TRUE(readAll(folder.production).contains("TendloopConfig.ini"));
    }
}

TEST(BuildProbe, RefusesAnIncompleteCommandLine)
{
    // In order: no arguments, three of the four required ones, an option without its value, and an
    // unknown option with one.
    for (const QStringList &arguments :
         {QStringList{}, QStringList{"dir", "setup", "config"}, QStringList{"dir", "setup", "config", "package", "--tasks"},
          QStringList{"dir", "setup", "config", "package", "--other", "x"}}) {
        const ProbeRun run = runProbe(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(' ').toStdString();
        // Only standard output is collected, so this says nothing about messages on standard
        // error.
        EXPECT_EQ(run.lines, QStringList());
    }
}

} // namespace
