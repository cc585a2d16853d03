// Loading, binding and walking a large WiX source, beside libxml2's plain parse of the
// same file. Run by hand: build/tests/benchmarks/bench_wix
#include "WixWalk.h"
#include "wixBinding.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

namespace {

// A product of about 10 MB: folders of components with files, registry values,
// shortcuts and removal entries, and the sequence tables.
const QString &sourceFile()
{
    // Made on the first call and shared by all benchmarks here. The folder is declared before the
    // path because the path's initialiser uses it. Being static, it lasts until the program ends
    // and is then removed with the file.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath("large.wxs");
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                         "<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">\n"
                         "  <Product Id=\"*\" Name=\"Large\" Language=\"1033\" Version=\"1.0.0.0\" Manufacturer=\"M\""
                         " UpgradeCode=\"{11111111-2222-3333-4444-555555555555}\">\n"
                         "    <Package InstallerVersion=\"200\" Compressed=\"yes\"/>\n"
                         "    <Directory Id=\"TARGETDIR\" Name=\"SourceDir\">\n";
        int folder = 0;
        // The size is checked only between folders, so the last folder is always complete and the
        // file ends slightly above 10 MiB.
        while (xml.size() < 10 * 1024 * 1024) {
            const QByteArray f = QByteArray::number(folder++);
            xml += "      <Directory Id=\"D" + f + "\" Name=\"Folder" + f + "\">\n";
            for (int c = 0; c < 10; ++c) {
                // Folder 12 and component 3 give 12_3. The folder number never repeats, so the
                // identifiers built from this one are unique throughout the document.
                const QByteArray id = f + "_" + QByteArray::number(c);
                xml += "        <Component Id=\"C" + id + "\" Guid=\"{00000000-0000-0000-0000-" + id.rightJustified(12, '0')
                       + "}\" DiskId=\"1\">\n"
                         "          <File Id=\"F" + id + "\" Name=\"file" + id + ".dll\" Source=\"bin\\file" + id
                       + ".dll\" KeyPath=\"yes\"/>\n"
                         "          <RegistryValue Root=\"HKLM\" Key=\"Software\\Large\\" + id
                       + "\" Name=\"Path\" Type=\"string\" Value=\"[INSTALLDIR]\"/>\n"
                         "          <Shortcut Id=\"S" + id + "\" Name=\"Item " + id + "\" Directory=\"ProgramMenuFolder\"/>\n"
                         "          <RemoveFile Id=\"R" + id + "\" Name=\"*.log\" On=\"uninstall\"/>\n"
                         "        </Component>\n";
            }
            xml += "      </Directory>\n";
        }
        xml += "    </Directory>\n    <InstallExecuteSequence>\n      <RemoveExistingProducts After=\"InstallInitialize\"/>\n"
               "    </InstallExecuteSequence>\n  </Product>\n</Wix>\n";
        QFile out(file);
        // A short write counts as failure too. Stopping the program here keeps the benchmarks from
        // measuring a truncated document.
        if (!out.open(QIODevice::WriteOnly) || out.write(xml) != xml.size())
            qFatal("cannot write the benchmark source");
        return file;
    }();
    return path;
}

qint64 sourceSize()
{
    return QFileInfo(sourceFile()).size();
}

void BM_Libxml2PlainParse(benchmark::State &state)
{
    // This call creates the source if need be, which keeps its generation out of the timed loop.
    const QByteArray path = QFile::encodeName(sourceFile());
    for (auto _ : state) {
        // NOBLANKS drops whitespace-only text nodes, so the indentation adds nothing to the tree.
        // NONET forbids network access while parsing.
        xmlDoc *doc = xmlReadFile(path.constData(), nullptr, XML_PARSE_NOBLANKS | XML_PARSE_NONET);
        benchmark::DoNotOptimize(doc);
        // Freeing the tree is part of each timed pass, and without it every pass would leave a
        // whole document in memory.
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(state.iterations() * sourceSize());
}
BENCHMARK(BM_Libxml2PlainParse)->Unit(benchmark::kMillisecond);

// Covers the full path from file to visited elements. Subtracting the time of BM_LoadAndBindOnly
// gives roughly the cost of the walk alone.
void BM_LoadBindAndWalk(benchmark::State &state)
{
    int elements = 0;
    for (auto _ : state) {
        IXMLDocumentPtr document = NewXMLDocument();
        document->LoadFromFile(sourceFile());
        IXMLWixPtr wix = BindWixDocument(document);
        // Reset in each pass, so the counter reported after the loop is the number of elements in
        // one document and not a total over all passes.
        elements = 0;
        // The callback ignores the name and node it is given and only counts, which keeps its own
        // share of the time small.
        wixprobe::walkElements(wix, [&](const QString &, const IXMLNodePtr &) { ++elements; });
        benchmark::DoNotOptimize(elements);
    }
    state.SetBytesProcessed(state.iterations() * sourceSize());
    state.counters["elements"] = elements;
}
BENCHMARK(BM_LoadBindAndWalk)->Unit(benchmark::kMillisecond);

void BM_LoadAndBindOnly(benchmark::State &state)
{
    for (auto _ : state) {
        IXMLDocumentPtr document = NewXMLDocument();
        document->LoadFromFile(sourceFile());
        // Keeps the compiler from discarding the bound result, which nothing else uses.
        benchmark::DoNotOptimize(BindWixDocument(document));
    }
    state.SetBytesProcessed(state.iterations() * sourceSize());
}
BENCHMARK(BM_LoadAndBindOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
