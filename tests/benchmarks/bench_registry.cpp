// The registry store in a temporary folder: opening a key and reading a value, one
// durable write, a key tree made and deleted, and the locale selection of the start-up.
#include "RegistryStore.h"
#include "vexaLocaleInit.h"
#include "vexaRegistryTools.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Gives each benchmark function call a registry of its own in a temporary folder, seeded with the
// Locale value that BM_ReadRegString reads.
struct Store
{
    Store()
    {
        // The folder is named before the store is closed, so the next registry access opens the
        // store there.
        qputenv("DISPERSA_REGISTRY_DIR", dir.path().toLocal8Bit());
        winapi::closeRegistryStore();
        TvexaRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        reg.OpenKey(QStringLiteral("\\SOFTWARE\\vexa"), true);
        reg.WriteString(QStringLiteral("Locale"), QStringLiteral("French"));
    }
    // The destructor body runs before members are destroyed, so the store is closed while its
    // folder still exists.
    ~Store() { winapi::closeRegistryStore(); }
    QTemporaryDir dir;
};

void BM_ReadRegString(benchmark::State &state)
{
    Store store;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ReadRegString(QStringLiteral("SOFTWARE\\vexa"), QStringLiteral("Locale"), HKEY_LOCAL_MACHINE));
}
BENCHMARK(BM_ReadRegString);

void BM_WriteString(benchmark::State &state)
{
    Store store;
    TvexaRegistry reg;
    reg.OpenKey(QStringLiteral("Software\\Bench"), true);
    // Counting up makes each write in the loop store a different value from the one before.
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(reg.WriteString(QStringLiteral("Value"), QString::number(i++)));
}
BENCHMARK(BM_WriteString)->Unit(benchmark::kMillisecond);

void BM_CreateAndDeleteTree(benchmark::State &state)
{
    Store store;
    TvexaRegistry reg;
    for (auto _ : state) {
        // Ten branches, K0 to K9, each with a Leaf, so one iteration makes and deletes 21 keys
        // counting Tree itself.
        for (int i = 0; i < 10; ++i)
            reg.CreateKey(QStringLiteral("\\Software\\Tree\\K%1\\Leaf").arg(i));
        benchmark::DoNotOptimize(reg.DeleteKey(QStringLiteral("\\Software\\Tree")));
    }
}
BENCHMARK(BM_CreateAndDeleteTree)->Unit(benchmark::kMillisecond);

void BM_InitLocale(benchmark::State &state)
{
    Store store;
    // Set outside the loop, so only InitLocale is timed.
    common::setProgramFileName(QStringLiteral("/opt/vexa/dispersa"));
    for (auto _ : state)
        InitLocale();
}
BENCHMARK(BM_InitLocale)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Created before the benchmarks run and kept until they have finished.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
