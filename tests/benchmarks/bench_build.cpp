// What a whole build through the worker costs over wixl alone: the worker (source
// from the shipped template, candle.exe and light.exe from a program folder) on a
// setup program of 200 MB (or DISPERSA_BENCH_SETUP_MB), against one plain wixl call on
// the same production source, in one run. Prints the ratio of their wall times and
// this process's own peak memory after a 1 MB build and after the large one; the
// worker streams nothing itself, so the two must match (the WiX tools' memory is
// theirs, not this process's). Then the same large build through the real window
// (the large file packed as the branding file beside the fixtures' signed setup
// program), counting how many of its 15 ms animation ticks the window ran.
//
//     build/tests/benchmarks/bench_build
#include "PayloadBytes.h"
#include "ProcessRunner.h"
#include "QVZ_PLXMain.h"

#include "Authenticode.h"
#include "Desktop.h"
#include "Dialogs.h"
#include "Forms.h"
#include "vexaDigiSign.h"
#include "vexaLocaleTools.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

long selfPeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

bool copyFile(const QString &from, const QString &to)
{
    return QFile::copy(from, to) && QFile::setPermissions(to, QFile(from).permissions());
}

bool writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// A setup program: a real one with its version resource, grown to SIZE bytes.
bool writeSetupProgram(const QString &path, qint64 size)
{
    QFile source(QStringLiteral(DISPERSA_FIXTURES_DIR "/pe/tunewright-x86.exe"));
    QFile f(path);
    if (!source.open(QIODevice::ReadOnly) || !f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray head = source.readAll();
    return f.write(head) == head.size() && bench::writePayload(f, qMax<qint64>(0, size - head.size()));
}

// A program folder as installed, with every input in bin/ as the window writes them.
// No task settings or branding: their removal entries are beyond wixl alone, and
// the payload is what the benchmark is about.
struct ProgramFolder
{
    QTemporaryDir temp;
    QString binDir, wixDir, setup, setupConfig, package, error;

    explicit ProgramFolder(qint64 setupBytes)
    {
        const QString root = temp.path() + QStringLiteral("/Dispersa program/");
        binDir = root + QStringLiteral("bin/");
        wixDir = root + QStringLiteral("wix/");
        QDir().mkpath(binDir);
        QDir().mkpath(wixDir);
        const QString stage = QStringLiteral(DISPERSA_STAGE_DIR "/");
        setup = binDir + QStringLiteral("QVZInst.exe");
        setupConfig = binDir + QStringLiteral("SetupConfig.ini");
        package = root + QStringLiteral("QVZDist.msi");
        const bool ok = copyFile(stage + QStringLiteral("bin/QVZTemplate.wxs"), binDir + QStringLiteral("QVZTemplate.wxs"))
            && copyFile(stage + QStringLiteral("bin/QVZInstallerHelper.exe"), binDir + QStringLiteral("QVZInstallerHelper.exe"))
            && copyFile(stage + QStringLiteral("wix/candle.exe"), wixDir + QStringLiteral("candle.exe"))
            && copyFile(stage + QStringLiteral("wix/light.exe"), wixDir + QStringLiteral("light.exe"))
            && writeText(setupConfig, "[Setup]\r\nRestart=0\r\n") && writeSetupProgram(setup, setupBytes);
        if (!ok)
            error = QStringLiteral("cannot lay out the program folder");
    }

    // One build through the worker, on this thread, nobody listening.
    bool build() const
    {
        TBuildMSIThread worker(nullptr, binDir, wixDir, QString(), QString(), setupConfig, package, setup);
        worker.Execute();
        return worker.WasSuccessful();
    }
};

qint64 largeSetupMB()
{
    const char *mb = std::getenv("DISPERSA_BENCH_SETUP_MB");
    return mb && std::atoi(mb) > 0 ? std::atoi(mb) : 200;
}

// One program folder per size of setup program, made once; the worker's and wixl's
// runs on one size share it, so both see the same source.
ProgramFolder &folderFor(qint64 mb)
{
    static std::map<qint64, std::unique_ptr<ProgramFolder>> folders;
    std::unique_ptr<ProgramFolder> &folder = folders[mb];
    if (!folder)
        folder = std::make_unique<ProgramFolder>(mb * 1024 * 1024);
    return *folder;
}

std::map<std::string, double> gSeconds;  // mean wall time per benchmark
std::map<std::string, long> gPeakKiB;    // this process's peak after each benchmark

template <class F>
void measure(benchmark::State &state, const std::string &name, F &&run)
{
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = run();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok) {
            state.SkipWithError((name + " failed").c_str());
            return;
        }
    }
    gSeconds[name] = seconds / double(state.iterations());
    gPeakKiB[name] = selfPeakKiB();
    state.counters["self_peak_MiB"] = double(gPeakKiB[name]) / 1024.0;
}

std::string workerName(qint64 mb)
{
    return "worker " + std::to_string(mb) + " MB";
}

void BM_Worker(benchmark::State &state, qint64 mb)
{
    ProgramFolder &folder = folderFor(mb);
    if (!folder.error.isEmpty()) {
        state.SkipWithError(folder.error.toUtf8().constData());
        return;
    }
    measure(state, workerName(mb), [&] { return folder.build(); });
}

void BM_PlainWixl(benchmark::State &state, qint64 mb)
{
    ProgramFolder &folder = folderFor(mb);
    // The worker's production source, with the inputs named relative to it, which is
    // how wixl alone finds them.
    QFile production(folder.binDir + QStringLiteral("QVZProduction.wxs"));
    const QString plain = folder.binDir + QStringLiteral("Plain.wxs");
    if (!production.open(QIODevice::ReadOnly)
        || !writeText(plain, QString::fromUtf8(production.readAll()).replace(folder.binDir, QString()).toUtf8())) {
        state.SkipWithError("no production source: the worker's run comes first");
        return;
    }
    const QString package = folder.binDir + QStringLiteral("Plain.msi");
    measure(state, "wixl", [&] { return winapi::runAndWait(QStringLiteral("wixl"), {QStringLiteral("-o"), package, plain}, true) == 0; });
}


// The window's side of a large build: the real window from page 0 to the result, the
// package carrying a branding file of the large size, while the window's 15 ms
// animation timer is counted against the ticks the build's time would hold.
struct WindowRun
{
    int ticks = 0;
    double seconds = 0;
    bool ok = false;
};

class AnswerSave : public classlib::DialogService
{
public:
    explicit AnswerSave(QString package) : FPackage(std::move(package)) {}
    int showMessage(const classlib::MessageRequest &request) override
    {
        std::fprintf(stderr, "bench_build: message: %s\n", qPrintable(request.text));
        return mrOk;
    }
    classlib::FileDialogAnswer showFileDialog(const classlib::FileDialogRequest &) override { return {true, FPackage}; }

private:
    QString FPackage;
};

WindowRun buildThroughWindow(qint64 brandBytes)
{
    WindowRun run;
    QTemporaryDir temp;
    const QString root = temp.path() + QStringLiteral("/program/");
    const QString stage = QStringLiteral(DISPERSA_STAGE_DIR "/");
    QDir().mkpath(root + QStringLiteral("bin"));
    QDir().mkpath(root + QStringLiteral("wix"));
    const QString brand = temp.path() + QStringLiteral("/Partner.brnd");
    QFile brandFile(brand);
    if (!copyFile(stage + QStringLiteral("bin/QVZTemplate.wxs"), root + QStringLiteral("bin/QVZTemplate.wxs"))
        || !copyFile(stage + QStringLiteral("bin/QVZInstallerHelper.exe"), root + QStringLiteral("bin/QVZInstallerHelper.exe"))
        || !copyFile(stage + QStringLiteral("wix/candle.exe"), root + QStringLiteral("wix/candle.exe"))
        || !copyFile(stage + QStringLiteral("wix/light.exe"), root + QStringLiteral("wix/light.exe"))
        || !brandFile.open(QIODevice::WriteOnly) || !bench::writePayload(brandFile, brandBytes))
        return run;
    brandFile.close();
    if (!CultureInfo)
        CreateCultureInfo();
    common::BindTrustFunctions();
    winapi::setTrustFolder(QStringLiteral(DISPERSA_FIXTURES_DIR "/signing/trust"));
    Application->SetExeName(root + QStringLiteral("dispersa"));
    AnswerSave dialogs(root + QStringLiteral("QVZDist.msi"));
    classlib::setDialogService(&dialogs);
    {
        TForm1 form;
        QObject::connect(form.tmCylon, &QTimer::timeout, [&run] { ++run.ticks; });
        form.edtQVZInstaller->setText(QStringLiteral(DISPERSA_FIXTURES_DIR "/signing/sha256.exe"));
        form.cbIncludeBrandFile->setChecked(true);
        form.edtQVZBrandFile->setText(brand);
        form.btnNext->Click();
        form.btnNext->Click();
        // The files are written on arrival at the last page; the worker runs from
        // its return on.
        form.btnNext->Click();
        const auto start = std::chrono::steady_clock::now();
        while (form.Builder())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        run.ok = form.lblBuildResult->text() == QStringLiteral("Build Complete");
    }
    classlib::setDialogService(nullptr);
    Application->SetExeName(QString());
    return run;
}

WindowRun gWindowRun;

void BM_Window(benchmark::State &state, qint64 mb)
{
    for (auto _ : state) {
        gWindowRun = buildThroughWindow(mb * 1024 * 1024);
        if (!gWindowRun.ok) {
            state.SkipWithError("the build through the window failed");
            return;
        }
    }
    state.counters["animation_ticks"] = gWindowRun.ticks;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A small build first: the process's peak after it is what the large one must not exceed.
    const qint64 large = largeSetupMB();
    for (const qint64 mb : {qint64(1), large}) {
        benchmark::RegisterBenchmark(("BM_Worker/" + std::to_string(mb) + "MB").c_str(), BM_Worker, mb)
            ->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
    }
    benchmark::RegisterBenchmark(("BM_PlainWixl/" + std::to_string(large) + "MB").c_str(), BM_PlainWixl, large)
        ->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
    benchmark::RegisterBenchmark(("BM_Window/" + std::to_string(large) + "MB").c_str(), BM_Window, large)
        ->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const std::string worker = workerName(large);
    if (gSeconds.count(worker) && gSeconds.count("wixl") && gSeconds["wixl"] > 0)
        std::printf("worker / wixl wall time: %.3f (aim: 1.10 or less)\n", gSeconds[worker] / gSeconds["wixl"]);
    for (const qint64 mb : {qint64(1), large}) {
        if (gPeakKiB.count(workerName(mb)))
            std::printf("own peak memory after the %lld MB build: %.1f MiB\n", static_cast<long long>(mb),
                        double(gPeakKiB[workerName(mb)]) / 1024.0);
    }
    if (gWindowRun.ok && gWindowRun.seconds > 0) {
        const double possible = gWindowRun.seconds / 0.015;
        std::printf("window animation ticks during the %lld MB build: %d of %.0f (%.0f%%; aim: 90%% or more)\n",
                    static_cast<long long>(large), gWindowRun.ticks, possible, 100.0 * gWindowRun.ticks / possible);
    }
    return 0;
}
