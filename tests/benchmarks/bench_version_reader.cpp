// How long reading a file's version and splitting a command line take.
#include "vexaFileToolVersionHelpers.h"

#include "ProcessRunner.h"
#include "VersionResource.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QString fixture(const char *name)
{
    return QStringLiteral(DISPERSA_FIXTURES_DIR "/pe/") + QLatin1String(name);
}

void BM_GetFileVersionString(benchmark::State &state)
{
    // Built before the loop, so that only the version lookup is timed.
    const QString file = fixture("multi-language.exe");
    for (auto _ : state)
        benchmark::DoNotOptimize(GetFileVersionString(file, false));
}
BENCHMARK(BM_GetFileVersionString);

void BM_ProductNameAndDescription(benchmark::State &state)
{
    const QString file = fixture("tunewright-x64.exe");
    for (auto _ : state) {
        // Constructed anew in each pass, so the timing covers opening the file's version data as
        // well as the two lookups.
        const TJclFileVersionInfo info(file);
        benchmark::DoNotOptimize(info.ProductName());
        benchmark::DoNotOptimize(info.FileDescription());
    }
}
BENCHMARK(BM_ProductNameAndDescription);

// A large setup program: the reader loads the whole file, so its size shows here.
void BM_VersionOfALargeFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/large.exe");
    QFile source(fixture("tunewright-x86.exe"));
    source.open(QIODevice::ReadOnly);
    QByteArray bytes = source.readAll();
    // The argument counts MiB: 64 << 20 adds 67,108,864 zero bytes behind the executable.
    bytes.append(QByteArray(qsizetype(state.range(0)) << 20, '\0')); // appended data, as installers carry
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
    // The buffered bytes must reach the disk before the reader opens the file by its path.
    out.close();
    for (auto _ : state)
        benchmark::DoNotOptimize(GetFileVersionString(path, false));
    // Counts the complete file, executable and appended data together, for each pass.
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}
// The three sizes show how the time grows with the file while the version data in it stays the
// same.
BENCHMARK(BM_VersionOfALargeFile)->Arg(1)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_SplitCommandLine(benchmark::State &state)
{
    // Both quoted paths contain a space, so the splitter has to honour the quotes to keep each one
    // whole.
    const QString line = QStringLiteral(
        "-nologo \"/home/admin/Dispersa Builds/bin/QVZProduction.wxs\" -out \"/home/admin/Dispersa Builds/wix/QVZDistInst.wixobj\"");
    for (auto _ : state)
        benchmark::DoNotOptimize(winapi::splitCommandLineArguments(line));
}
BENCHMARK(BM_SplitCommandLine);

} // namespace

BENCHMARK_MAIN();
