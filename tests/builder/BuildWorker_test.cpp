// The worker's thread body: its reports in order and on the receiver's thread while
// the worker waits, cancelling, the closing reports on every path, and a build with
// nobody listening.
#include "BuilderTestSupport.h"

#include "SysUtils.h"

#include <QEventLoop>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace buildertest;

namespace {

// Runs the build worker on recording tools and compares the reports that reach the receiver, the
// thread they run on and the result. Build prepares the folder, the receiver and the worker;
// runToEnd() starts the worker and keeps this thread's event loop turning, which the worker needs
// because it waits for each report to be carried out here. The expected lists are put together
// from the opening reports, the steps reached and the closing reports. Faults and receiver
// callbacks must be set up before the worker starts.
const QString kProcessing = QStringLiteral("UpdateProgress(0, 0, 100, Processing deployment settings..., 0)");
const QString kCompiling = QStringLiteral("UpdateProgress(0, 0, 100, Compiling deployment information..., 0)");
const QString kCreating =
    QStringLiteral("UpdateProgress(0, 0, 100, Creating Tunewright Business deployment platform..., 0)");
// Three entries, the first update included; the counts in the test with throwing reports start
// from this.
const QStringList kOpening{QStringLiteral("BeginProgress(0)"), QStringLiteral("StartIndeterminate"), kProcessing};
const QStringList kClosing{QStringLiteral("StopIndeterminate"), QStringLiteral("EndProgress(0)")};

// Starts the worker and runs this thread's event loop until the worker's end
// notification arrives here.
void runToEnd(TBuildMSIThread &worker)
{
    QEventLoop loop;
    // Connected before the start so that a quick worker cannot end unnoticed. The queued quit
    // waits in the event queue until the loop runs, whereas a quit() before exec() would be lost.
    QObject::connect(&worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker.start();
    loop.exec();
    // The finished signal is sent while the thread is still winding down; waiting makes it certain
    // that the worker can be destroyed afterwards.
    worker.wait();
}

// A program folder ready for a build with recording tools.
struct Build
{
    // Members are destroyed in reverse order, so the worker goes before the receiver it reports to
    // and the folder it works in.
    ProgramFolder folder;
    RecordingReceiver receiver;
    std::unique_ptr<TBuildMSIThread> worker;

    // An empty template name leaves the folder without a template, for a test that supplies it
    // during the build.
    explicit Build(bool withReceiver = true, const char *templateFile = "template-plain.wxs")
    {
        ok = folder.ok() && folder.installRecordingTools() && folder.writeInputs(true, true)
            && (!*templateFile || folder.useTemplate(QLatin1String(templateFile)));
        // The worker is made even when the preparation failed, so each test checks ok before it
        // goes on.
        worker = folder.worker(withReceiver ? &receiver : nullptr);
    }
    bool ok = false;
};

TEST(BuildWorker, ReportsEveryStepInOrderOnTheReceiversThread)
{
    enum Variant { Succeeds, MissingInputAndFailedLink, NoInstallDir };
    struct Case
    {
        const char *name;
        Variant variant;
        bool successful;
    };
    const Case cases[] = {
        {"a build that succeeds", Succeeds, true},
        {"a missing setup program and a failed link", MissingInputAndFailedLink, false},
        {"a template without an installation folder", NoInstallDir, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The template without an installation folder ends the build after the first update, with
        // no error event: five reports in all, against seven for the build that succeeds and nine
        // for the one with two errors.
        Build b(true, c.variant == NoInstallDir ? "template-no-installdir.wxs" : "template-plain.wxs");
        ASSERT_TRUE(b.ok);
        QStringList expected = kOpening;
        if (c.variant == MissingInputAndFailedLink) {
            ASSERT_TRUE(QFile::remove(b.folder.setup));
            ASSERT_TRUE(setToolExitCode(b.folder.light(), 1));
            expected << QStringLiteral("Error: An error occurred processing the deployment settings.  "
                                       "Source file \"%1\" does not exist.")
                            .arg(b.folder.setup)
                     << kCompiling << kCreating
                     << QStringLiteral("Error: An error occurred creating the Tunewright Business deployment platform.");
        } else if (c.variant == Succeeds) {
            expected << kCompiling << kCreating;
        }
        expected << kClosing;

        runToEnd(*b.worker);

        EXPECT_EQ(b.receiver.reports, expected);
        EXPECT_EQ(b.worker->WasSuccessful(), c.successful);
        for (QThread *thread : std::as_const(b.receiver.threads))
            EXPECT_EQ(thread, QThread::currentThread());
    }
}

// Each report runs while the worker waits for it: what the receiver does in a report
// is in place before the worker's next step, and EndProgress runs before the end
// notification, with the result already set.
TEST(BuildWorker, WaitsForEachReportToRunBeforeItGoesOn)
{
    Build b(true, "");
    ASSERT_TRUE(b.ok);
    bool finishedSeen = false;
    // With the receiver as context the lambda runs on this thread. It is connected before
    // runToEnd() connects its quit, so it has run by the time the loop ends.
    QObject::connect(b.worker.get(), &QThread::finished, &b.receiver, [&] { finishedSeen = true; });
    // The template appears only while the first update runs.
    b.receiver.onUpdate = [&](const QString &caption, WordBool &) {
        if (caption == QLatin1String("Processing deployment settings...")) {
            // If the worker did not wait for this report, it could look for the template before it
            // was there.
            EXPECT_TRUE(b.folder.useTemplate(QStringLiteral("template-plain.wxs")));
        } else if (caption == QLatin1String("Creating Tunewright Business deployment platform...")) {
            // The linker was set to fail before the start and is repaired only here, so success
            // shows that the worker waited. The object file is written so that its removal after
            // the link can be seen.
            EXPECT_TRUE(setToolExitCode(b.folder.light(), 0) && writeFile(b.folder.object, "object"));
        }
    };
    // Both flags start with the opposite of what is expected, so an EndProgress that never came
    // would fail the test.
    bool successAtEnd = false;
    bool finishedAtEnd = true;
    b.receiver.onEnd = [&] {
        successAtEnd = b.worker->WasSuccessful();
        finishedAtEnd = finishedSeen;
    };
    ASSERT_TRUE(setToolExitCode(b.folder.light(), 1));

    runToEnd(*b.worker);

    EXPECT_EQ(b.receiver.errors(), QStringList());
    EXPECT_TRUE(successAtEnd);
    EXPECT_FALSE(finishedAtEnd);
    EXPECT_TRUE(finishedSeen);
    EXPECT_FALSE(QFileInfo::exists(b.folder.object)) << "deleted after the link";
}

TEST(BuildWorker, ACancelStopsTheWorkerBeforeItsNextStepWithoutAnError)
{
    struct Case
    {
        const char *cancelOn;
        QStringList reports;
        bool sourceWritten;
        bool candleRuns;
    };
    // Each update comes before its step. Cancelling the first leaves no source, cancelling the
    // second leaves a source but no compiler run, and cancelling the third comes after the
    // compiler and before the linker.
    const Case cases[] = {
        {"Processing deployment settings...", kOpening + kClosing, false, false},
        {"Compiling deployment information...", kOpening + QStringList{kCompiling} + kClosing, true, false},
        {"Creating Tunewright Business deployment platform...",
         kOpening + QStringList{kCompiling, kCreating} + kClosing, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cancelOn);
        Build b;
        ASSERT_TRUE(b.ok);
        b.receiver.onUpdate = [&](const QString &caption, WordBool &cancel) {
            // The flag is passed by reference, and the worker reads it once the report has
            // returned.
            if (caption == QLatin1String(c.cancelOn))
                cancel = 1;
        };

        runToEnd(*b.worker);

        EXPECT_EQ(b.receiver.reports, c.reports);
        EXPECT_FALSE(b.worker->WasSuccessful());
        EXPECT_EQ(QFileInfo::exists(b.folder.production), c.sourceWritten);
        EXPECT_EQ(toolRan(b.folder.candle()), c.candleRuns);
        EXPECT_FALSE(toolRan(b.folder.light()));
    }
}

// A report that throws ends the build, and the closing reports still arrive, whether
// the worker runs on its own thread or is called on the receiver's.
TEST(BuildWorker, TheClosingReportsArriveAlsoWhenAStepThrows)
{
    enum Thrower { OnProcessing, OnCompiling, InErrorEvent, ForeignException };
    struct Case
    {
        const char *name;
        Thrower thrower;
        int reportsBeforeClosing;  // of the opening reports and the ones after them
    };
    // A report is recorded even if it then throws. The first update is the third report; the
    // compiler's update or an error event after it is the fourth.
    const Case cases[] = {
        {"the first update", OnProcessing, 3},
        {"the compiler's update", OnCompiling, 4},
        {"the error event", InErrorEvent, 4},
        {"an exception of another kind", ForeignException, 4},
    };
    for (const bool threaded : {true, false}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (threaded ? ", own thread" : ", called directly"));
            Build b;
            ASSERT_TRUE(b.ok);
            if (c.thrower == InErrorEvent) {
                // The missing file gives the worker an error to report, without which the throwing
                // error event would not be reached.
                ASSERT_TRUE(QFile::remove(b.folder.helper));
            }
            b.receiver.onUpdate = [&](const QString &caption, WordBool &) {
                if (c.thrower == OnProcessing && caption.startsWith(QLatin1String("Processing")))
                    throw EConvertError(QStringLiteral("from the receiver"));
                if (c.thrower == OnCompiling && caption.startsWith(QLatin1String("Compiling")))
                    throw EConvertError(QStringLiteral("from the receiver"));
                if (c.thrower == ForeignException && caption.startsWith(QLatin1String("Compiling")))
                    throw std::runtime_error("from the receiver");
            };
            b.receiver.onError = [&](const QString &) {
                if (c.thrower == InErrorEvent)
                    throw EConvertError(QStringLiteral("from the receiver"));
            };

            if (threaded)
                runToEnd(*b.worker);
            else
                b.worker->Execute();

            ASSERT_EQ(b.receiver.reports.size(), c.reportsBeforeClosing + 2) << b.receiver.reports.join('\n').toStdString();
            // The size was asserted first, so what follows the counted reports is exactly the two
            // closing ones.
            EXPECT_EQ(b.receiver.reports.mid(c.reportsBeforeClosing), kClosing);
            EXPECT_FALSE(b.worker->WasSuccessful());
            EXPECT_FALSE(toolRan(b.folder.light()));
            for (QThread *thread : std::as_const(b.receiver.threads))
                EXPECT_EQ(thread, QThread::currentThread());
        }
    }
}

TEST(BuildWorker, WithoutReceiverOrErrorEventItBuildsSilently)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing build" : "successful build");
        Build b(false);
        ASSERT_TRUE(b.ok);
        if (fails) {
            // Two faults give the worker an error to report both before and during the tools' run,
            // with nobody to take it.
            ASSERT_TRUE(QFile::remove(b.folder.setup));
            ASSERT_TRUE(setToolExitCode(b.folder.candle(), 2));
        }

        runToEnd(*b.worker);

        EXPECT_EQ(b.worker->WasSuccessful(), !fails);
        // The source is written before the compiler runs, so it exists in both cases, while the
        // linker runs only after a compiler that succeeded.
        EXPECT_TRUE(QFileInfo::exists(b.folder.production));
        EXPECT_EQ(toolRan(b.folder.light()), !fails);
    }
}

// A receiver that is no QObject is called on the thread that made the worker.
class PlainReceiver : public IToolProgress
{
public:
    QList<QThread *> threads;
    void BeginProgress(std::int32_t) override { threads << QThread::currentThread(); }
    // The cancel flag is left untouched, so the build runs to its end.
    void UpdateProgress(std::int32_t, std::int32_t, std::int32_t, const QString &, WordBool &) override
    {
        threads << QThread::currentThread();
    }
    void EndProgress(std::int32_t) override { threads << QThread::currentThread(); }
    void StartIndeterminate() override { threads << QThread::currentThread(); }
    void StopIndeterminate() override { threads << QThread::currentThread(); }
};

TEST(BuildWorker, AReceiverThatIsNoQObjectRunsOnTheWorkersCreatorsThread)
{
    // Only the folder of this Build is used; its own worker is never started.
    Build b(false);
    ASSERT_TRUE(b.ok);
    PlainReceiver receiver;
    TBuildMSIThread worker(&receiver, b.folder.binDir, b.folder.wixDir, b.folder.tasks, b.folder.brand,
                           b.folder.setupConfig, b.folder.package, b.folder.setup);

    runToEnd(worker);

    EXPECT_TRUE(worker.WasSuccessful());
    // Seven calls: BeginProgress, StartIndeterminate, three updates, StopIndeterminate and
    // EndProgress.
    EXPECT_EQ(receiver.threads, QList<QThread *>(7, QThread::currentThread()));
}

TEST(BuildWorker, IsMadeWithoutRunningAndReportsThroughTheProgressInterface)
{
    Build b;
    ASSERT_TRUE(b.ok);
    // Making the worker must not start it, because callers connect to its signals first, as
    // runToEnd() does.
    EXPECT_FALSE(b.worker->isRunning());
    EXPECT_TRUE(b.receiver.reports.isEmpty());
    EXPECT_EQ(IToolProgress::IID, QUuid(QStringLiteral("{7E629382-4FF9-47D8-9D94-257C6BD201C9}")));
}

} // namespace
