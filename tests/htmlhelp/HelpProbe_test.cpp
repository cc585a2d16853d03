// The help probe: two lines for a context the file maps, an error and exit code 1 for
// anything else.
#include "HelpFileFixture.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

namespace {

// Runs the help probe as a separate process and judges it by its exit code, standard output and
// standard error. A test hands a help file and a context to runProbe, which waits for the process
// to end and returns the three results as a ProbeRun. The expected values come from the fixture's
// tables, or from a local table for damaged and missing files. Success is exit code 0 with topic
// and title on standard output; failure is exit code 1, an empty output and a message on standard
// error.
struct ProbeRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

ProbeRun runProbe(const QString &file, const QString &context)
{
    QProcess probe;
    probe.start(QStringLiteral(HELP_PROBE_PATH), {file, context});
    probe.waitForFinished(60000);
    ProbeRun run;
    // A crash maps to -1, which is neither 0 nor 1, so it can't pass for a success or for an
    // ordinary refusal.
    run.exitCode = probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
    run.out = QString::fromUtf8(probe.readAllStandardOutput());
    run.err = QString::fromUtf8(probe.readAllStandardError());
    return run;
}

} // namespace

TEST(HelpProbe, PrintsTheTopicAndTitleOfEveryContext)
{
    for (const auto &c : helptest::kContexts) {
        SCOPED_TRACE(c.context);
        const ProbeRun run = runProbe(helptest::stagedHelpFile(), QString::number(c.context));
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, QStringLiteral("%1\n%2\n").arg(QString::fromLatin1(c.topic), QString::fromUtf8(c.title)));
        EXPECT_TRUE(run.err.isEmpty());
    }
}

TEST(HelpProbe, UnmappedContextsAndUnreadableFilesExitWithAnError)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString truncated = dir.filePath(QStringLiteral("truncated.chm"));
    // The first 4000 bytes keep the start of a real help file, so the reader gets past the check
    // that turns down text.chm and stops where the data runs out.
    ASSERT_TRUE(helptest::writeAll(truncated, helptest::readAll(helptest::stagedHelpFile()).left(4000)));
    const QString text = dir.filePath(QStringLiteral("text.chm"));
    ASSERT_TRUE(helptest::writeAll(text, "<html><title>not compiled</title></html>"));

    const struct {
        QString file;
        const char *context;
        const char *message;
    } cases[] = {
        {helptest::stagedHelpFile(), "9", "maps no topic to help context 9"},
        {helptest::stagedHelpFile(), "0", "maps no topic to help context 0"},
        {dir.filePath(QStringLiteral("missing.chm")), "1", "no such help file"},
        {dir.path(), "1", "no such help file"},
        {truncated, "1", "the file ends"},
        {text, "1", "not a compiled help file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        const ProbeRun run = runProbe(c.file, QString::fromLatin1(c.context));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.out.isEmpty());
        // The message is matched as a part of the output, so the probe may put other text around
        // it.
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.message))) << run.err.toStdString();
    }
}

// The crafted files: a hostile one gives the reader's error and exit 1, never a crash
// of the probe; a sound one, however deep its contents, gives its topic.
TEST(HelpProbe, CraftedFilesGiveTheirTopicOrAnError)
{
    for (const auto &c : helptest::kCraftedFiles) {
        SCOPED_TRACE(c.name);
        const ProbeRun run = runProbe(helptest::craftedFile(c.name), QStringLiteral("1"));
        if (c.error) {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(run.out.isEmpty());
            EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.error))) << run.err.toStdString();
        } else {
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            EXPECT_EQ(run.out, QStringLiteral("/t1.htm\nFirst Topic\n"));
        }
    }
}
