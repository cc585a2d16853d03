// What opening the help window costs for a crafted help file: the staged control
// called as the program calls it (contents requested, then every window closed), on
// a one-topic file and on one whose contents nest 20,000 lists deep beside an index
// of 5,000 entries as deep. Reports the time and the process's peak memory, and
// prints how far the resident memory rose above what the process held before while
// each file's window first opened; then times the reader alone on the deep file's
// contents and index.
//
//     build/tests/benchmarks/bench_help
#include "ChmFile.h"
#include "HtmlHelpControl.h"
#include "ProcessStatus.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QLibrary>

#include <cstdio>
#include <string>

namespace {

const QString kFixtures = QStringLiteral(DISPERSA_FIXTURES_DIR "/help/");

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); 0 when it cannot be read.
qint64 statusKiB(const char *field)
{
    return testsupport::ownStatusKiB(field).value_or(0);
}

HtmlHelpWFunction gHtmlHelpW = nullptr;

void *call(const QString &file, unsigned command)
{
    return gHtmlHelpW(nullptr, file.isNull() ? nullptr : reinterpret_cast<const char16_t *>(file.utf16()),
                      command, 0);
}

// How far the resident memory rises above what the process held before while FILE's
// help window opens; -1 where it cannot be measured.
double windowPeakRiseMiB(const QString &file)
{
    const qint64 before = statusKiB("VmRSS");
    if (!gHtmlHelpW || !testsupport::resetPeakResident() || !call(file, htmlhelp::DisplayToc))
        return -1;
    QCoreApplication::processEvents();
    const qint64 peak = statusKiB("VmHWM");
    call(QString(), htmlhelp::CloseAll);
    return double(peak - before) / 1024.0;
}

void BM_OpenHelpWindow(benchmark::State &state, const char *fileName)
{
    const QString file = kFixtures + QString::fromLatin1(fileName);
    if (!gHtmlHelpW) {
        state.SkipWithError("the staged HHCTRL.OCX cannot be loaded");
        return;
    }
    for (auto _ : state) {
        if (!call(file, htmlhelp::DisplayToc)) {
            state.SkipWithError("the help window did not open");
            return;
        }
        QCoreApplication::processEvents();
        call(QString(), htmlhelp::CloseAll);
    }
    state.counters["process_peak_MiB"] = double(statusKiB("VmHWM")) / 1024.0;
}

void BM_ReadDeepContentsAndIndex(benchmark::State &state)
{
    const htmlhelp::ChmFile file(kFixtures + QStringLiteral("deep-contents.chm"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(file.contents());
        benchmark::DoNotOptimize(file.index());
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLibrary control(QStringLiteral(DISPERSA_STAGE_DIR "/HHCTRL.OCX"));
    if (control.load())
        gHtmlHelpW = reinterpret_cast<HtmlHelpWFunction>(control.resolve("HtmlHelpW"));
    // The small file first, so the deep file's figure leaves out what any first help
    // window costs; both before the benchmarks, whose freed memory would be reused.
    const double smallRise = windowPeakRiseMiB(kFixtures + QStringLiteral("sound.chm"));
    const double deepRise = windowPeakRiseMiB(kFixtures + QStringLiteral("deep-contents.chm"));
    for (const char *fileName : {"sound.chm", "deep-contents.chm"}) {
        benchmark::RegisterBenchmark((std::string("BM_OpenHelpWindow/") + fileName).c_str(), BM_OpenHelpWindow,
                                     fileName)
            ->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    benchmark::RegisterBenchmark("BM_ReadDeepContentsAndIndex", BM_ReadDeepContentsAndIndex)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("peak memory rise while the first help window opens (sound.chm): %.1f MiB\n", smallRise);
    std::printf("peak memory rise while the deep file's help window opens: %.1f MiB\n", deepRise);
    return 0;
}
