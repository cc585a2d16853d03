// How much the WiX stand-ins cost over wixl alone: the same package for a generated
// setup program (200 MB, or DISPERSA_BENCH_SETUP_MB), once through candle.exe and
// light.exe as the builder runs them, once through one plain wixl call on an
// equivalent source. Each run reports its wall time and the peak resident memory of
// the programs it started (the stand-ins' figure includes the wixl they start).
//
//     build/tests/benchmarks/bench_wix_tools
#include "PayloadBytes.h"
#include "TemplateEdit.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <vector>

extern char **environ;

namespace {

struct Measured {
    int exitCode = -1;
    long peakKiB = 0;
};

// Runs a program (found on PATH when the name has no slash) and answers its exit code
// and the largest resident set among it and the children it waited for.
Measured run(const std::vector<QString> &argv)
{
    std::vector<QByteArray> storage;
    for (const QString &a : argv)
        storage.push_back(QFile::encodeName(a));
    std::vector<char *> args;
    for (QByteArray &a : storage)
        args.push_back(a.data());
    args.push_back(nullptr);
    Measured m;
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return m;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status))
        m.exitCode = WEXITSTATUS(status);
    m.peakKiB = usage.ru_maxrss;
    return m;
}

// One build folder shared by both benchmarks, made once.
struct Workbench {
    QTemporaryDir temp;
    QString binDir, wixDir, inputDir, production, plainSource, error;
    qint64 setupBytes = 0;

    Workbench()
    {
        const char *mb = std::getenv("DISPERSA_BENCH_SETUP_MB");
        setupBytes = qint64(mb && std::atoi(mb) > 0 ? std::atoi(mb) : 200) * 1024 * 1024;
        binDir = temp.path() + QStringLiteral("/Dispersa program/bin/");
        wixDir = QStringLiteral(DISPERSA_STAGE_DIR "/wix/");
        inputDir = temp.path() + QStringLiteral("/setup files/");
        QDir().mkpath(binDir);
        QDir().mkpath(inputDir);

        e2e::BuildInputs in;
        in.version = QStringLiteral("9.1.0.1200");
        in.setupProgram = inputDir + QStringLiteral("QVZInst.exe");
        in.setupConfig = inputDir + QStringLiteral("SetupConfig.ini");
        in.helper = inputDir + QStringLiteral("QVZInstallerHelper.exe");
        if (!writeSetupProgram(in.setupProgram) || !copy(QStringLiteral(DISPERSA_STAGE_DIR "/bin/QVZInstallerHelper.exe"), in.helper)) {
            error = QStringLiteral("cannot write the inputs");
            return;
        }
        QFile config(in.setupConfig);
        if (!config.open(QIODevice::WriteOnly) || config.write("[Setup]\r\n") < 0) {
            error = QStringLiteral("cannot write SetupConfig.ini");
            return;
        }
        config.close();

        production = binDir + QStringLiteral("QVZProduction.wxs");
        error = e2e::writeProductionSource(QStringLiteral(DISPERSA_STAGE_DIR "/bin/QVZTemplate.wxs"), production, in);
        if (!error.isEmpty())
            return;
        // wixl alone takes payload files only relative to its source: the same source
        // beside the inputs, with bare file names.
        QFile source(production);
        source.open(QIODevice::ReadOnly);
        QString text = QString::fromUtf8(source.readAll());
        text.replace(inputDir, QString());
        plainSource = inputDir + QStringLiteral("Plain.wxs");
        QFile plain(plainSource);
        if (!plain.open(QIODevice::WriteOnly) || plain.write(text.toUtf8()) < 0)
            error = QStringLiteral("cannot write the plain source");
    }

    bool writeSetupProgram(const QString &path) const
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && bench::writePayload(f, setupBytes);
    }

    static bool copy(const QString &from, const QString &to) { return QFile::copy(from, to); }
};

Workbench &workbench()
{
    static Workbench bench;
    return bench;
}

void report(benchmark::State &state, long peakKiB)
{
    state.counters["peak_MiB"] = double(peakKiB) / 1024.0;
    state.counters["setup_MB"] = double(workbench().setupBytes) / (1024.0 * 1024.0);
}

void BM_StandIns(benchmark::State &state)
{
    Workbench &w = workbench();
    if (!w.error.isEmpty()) {
        state.SkipWithError(w.error.toUtf8().constData());
        return;
    }
    const QString object = w.temp.path() + QStringLiteral("/QVZDistInst.wixobj");
    const QString package = w.temp.path() + QStringLiteral("/Stand-ins.msi");
    long peak = 0;
    for (auto _ : state) {
        const Measured candle = run({w.wixDir + "candle.exe", "-nologo", w.production, "-out", object});
        const Measured light = run({w.wixDir + "light.exe", "-nologo", object, "-out", package});
        if (candle.exitCode != 0 || light.exitCode != 0) {
            state.SkipWithError("the stand-ins failed");
            return;
        }
        peak = std::max({peak, candle.peakKiB, light.peakKiB});
    }
    report(state, peak);
}

void BM_PlainWixl(benchmark::State &state)
{
    Workbench &w = workbench();
    if (!w.error.isEmpty()) {
        state.SkipWithError(w.error.toUtf8().constData());
        return;
    }
    const QString package = w.temp.path() + QStringLiteral("/Plain.msi");
    long peak = 0;
    for (auto _ : state) {
        const Measured wixl = run({"wixl", "-o", package, w.plainSource});
        if (wixl.exitCode != 0) {
            state.SkipWithError("wixl failed");
            return;
        }
        peak = std::max(peak, wixl.peakKiB);
    }
    report(state, peak);
}

BENCHMARK(BM_StandIns)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_PlainWixl)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

} // namespace

BENCHMARK_MAIN();
