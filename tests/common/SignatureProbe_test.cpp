/*
 * Runs the program at SIGNATURE_PROBE_PATH as a child process and checks its output and exit code
 * for signed, cut, missing and unnamed files. Both tests go through runProbe, which turns one run
 * into a ProbeRun holding the exit facts and the output split into lines. The tests then compare
 * those lines, the first of which is the verdict. Without the SIGNATURE_PROBE_PATH macro nothing
 * below is compiled.
 */
#include "TestPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef SIGNATURE_PROBE_PATH

namespace {

// The defaults describe a run that ended badly, so a field left unset cannot pass for a normal
// exit with code 0.
struct ProbeRun
{
    bool finished = false;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int exitCode = -1;
    QStringList lines;
};

ProbeRun runProbe(const QStringList &arguments)
{
    QProcess probe;
    probe.start(QStringLiteral(SIGNATURE_PROBE_PATH), arguments);
    ProbeRun run;
    // Waits at most 120000 ms, two minutes, so a hanging probe gives finished == false instead of
    // blocking the tests. A program that cannot be started ends up the same way. The exit values
    // read below mean something only when finished is true.
    run.finished = probe.waitForFinished(120000);
    if (!run.finished)
        probe.kill();
    run.exitStatus = probe.exitStatus();
    run.exitCode = probe.exitCode();
    // Dropping empty parts removes the piece after the last newline: "untrusted\n" gives one line,
    // not two. Leading spaces stay, and the counter-signer check needs them.
    run.lines = QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    return run;
}

QString trustFolder()
{
    return testpaths::fixture(QStringLiteral("signing/trust"));
}

} // namespace

TEST(SignatureProbe, PrintsTheVerdictThenEachSignerWithItsCounterSignersIndented)
{
    const ProbeRun run = runProbe(
        {QStringLiteral("--trust"), trustFolder(), testpaths::fixture(QStringLiteral("signing/expired-timestamped.exe"))});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    const QStringList expected{
        QStringLiteral("trusted"),
        QStringLiteral("signer \"vexa technologies, LLC\"; issuer \"Dispersa Test Code Signing CA, Dispersa Test\"; "
                       "serial 10 06; time 2020-06-01T12:00:00Z; hash 2.16.840.1.101.3.4.2.1; "
                       "signature 1.2.840.113549.1.1.1; chain \"vexa technologies, LLC\" < "
                       "\"Dispersa Test Code Signing CA\" < \"Dispersa Test Root CA\""),
        QStringLiteral("  counter-signer \"Dispersa Test Time-Stamping Authority\"; issuer \"Dispersa Test Root CA, "
                       "Dispersa Test\"; serial 10 07; time 2020-06-01T12:00:00Z; hash 2.16.840.1.101.3.4.2.1; "
                       "signature 1.2.840.113549.1.1.1; chain \"Dispersa Test Time-Stamping Authority\" < "
                       "\"Dispersa Test Root CA\""),
    };
    EXPECT_EQ(run.lines, expected);

    // Without the test root the same file is untrusted and lists nobody.
    const ProbeRun untrusted = runProbe({testpaths::fixture(QStringLiteral("signing/expired-timestamped.exe"))});
    EXPECT_EQ(untrusted.exitCode, 0);
    EXPECT_EQ(untrusted.lines, QStringList{QStringLiteral("untrusted")});

    // Without a file to check the exit code is 2, even when a trust folder is given. An untrusted
    // file still exits with 0.
    EXPECT_EQ(runProbe({}).exitCode, 2);
    EXPECT_EQ(runProbe({QStringLiteral("--trust"), trustFolder()}).exitCode, 2);
}

TEST(SignatureProbe, AnswersEveryDamagedOrForeignFileWithAVerdict)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList files;
    for (const char *folder : {"signing", "pe"})
        for (const QFileInfo &info : QDir(testpaths::fixture(QLatin1String(folder))).entryInfoList(QDir::Files))
            files << info.filePath();
    // Cuts of a signed file at every part of its certificate table.
    QFile source(testpaths::fixture(QStringLiteral("signing/timestamped.exe")));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    // The casts give all elements of the braced list one type, without which it cannot be deduced.
    // The source must be longer than 4000 bytes for every cut to be positive.
    for (const qsizetype cut : {qsizetype(2), qsizetype(64), bytes.size() / 2, bytes.size() - 4000,
                                bytes.size() - 900, bytes.size() - 1}) {
        const QString path = dir.filePath(QStringLiteral("cut-%1.exe").arg(cut));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The QFile goes out of scope at the end of each pass, which flushes and closes the cut
        // before the probe reads it.
        file.write(bytes.left(cut));
        files << path;
    }
    // A missing file, a folder and an empty name are still arguments, so each must get a verdict
    // and exit code 0, not the 2 of a missing argument.
    files << dir.filePath(QStringLiteral("missing.exe")) << dir.path() << QString();

    for (const QString &file : files) {
        const ProbeRun run = runProbe({QStringLiteral("--trust"), trustFolder(), file});
        ASSERT_TRUE(run.finished) << file.toStdString();
        EXPECT_EQ(run.exitStatus, QProcess::NormalExit) << file.toStdString();
        EXPECT_EQ(run.exitCode, 0) << file.toStdString();
        // Stops here on empty output, because front() below needs at least one line.
        ASSERT_FALSE(run.lines.isEmpty()) << file.toStdString();
        EXPECT_TRUE(run.lines.front() == u"trusted" || run.lines.front() == u"untrusted") << file.toStdString();
        // Signers are listed only for a trusted file.
        EXPECT_EQ(run.lines.size() > 1, run.lines.front() == u"trusted") << file.toStdString();
    }
}

#endif
