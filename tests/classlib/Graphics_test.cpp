// Bitmaps from resource modules: a picture is weighed by the size its header states
// before it is decoded, and one of more than about a million pixels is refused as an
// undecodable one is, leaving the bitmap as it was; whatever a header states, the
// decode itself holds no more than the cap's order. Every form of a picture within the
// cap loads, a top-down bitmap among them.
#include "Graphics.h"

#include "PictureBytes.h"
#include "ProcessStatus.h"
#include "ResourceModuleBytes.h"
#include "ResourceModules.h"
#include "SysUtils.h"
#include "TestFiles.h"

#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr QRgb kColour = 0xFF306090;
constexpr QRgb kOtherColour = 0xFFC08020;

// A PNG of one colour, so even millions of pixels pack into a few kilobytes. FORMAT
// Mono writes a palette PNG of one bit a pixel, Indexed8 one of eight bits, RGBA64 one
// of 16 bits a channel.
QByteArray oneColourPng(int width, int height, QImage::Format format)
{
    QImage image(width, height, format);
    if (format == QImage::Format_Mono || format == QImage::Format_Indexed8) {
        image.setColorTable({qRgb(0, 0, 0), kColour});
        image.fill(1);
    } else {
        image.fill(kColour);
    }
    return testfiles::pngOf(image);
}

// A strip of 1,000 x 24, as the program's widest tab strip, whose upper half is TOP
// and lower half BOTTOM, stored top-down at DEPTH bits a pixel: rows read the wrong way
// round show.
QByteArray topDownStrip(int depth, QRgb top, QRgb bottom)
{
    QImage image(1000, 24, QImage::Format_RGB32);
    image.fill(top);
    for (int y = image.height() / 2; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, bottom);
    return testfiles::topDownBmp(image, depth);
}

QByteArray onePixelGif(QSize canvas) { return testfiles::onePixelGif(canvas, kColour); }

// An icon whose entry states 16 x 16 and holds a PNG of 5,000 x 5,000: about 100 MB once
// decoded. Made once; its pixels take that much while it is written.
const QByteArray &iconUnderstatingItsPng()
{
    static const QByteArray icon = testfiles::iconHoldingPng({16, 16}, oneColourPng(5000, 5000, QImage::Format_RGB32));
    return icon;
}

// A module loaded from a file of its own, freed and removed with this object.
class LoadedModule
{
public:
    explicit LoadedModule(const QByteArray &bytes)
    {
        const QString path = FDir.filePath(QStringLiteral("Quorvane.dll"));
        if (FDir.isValid() && testfiles::writeFile(path, bytes))
            FModule = winapi::LoadResourceModule(path);
    }
    ~LoadedModule() { winapi::FreeResourceModule(FModule); }
    LoadedModule(const LoadedModule &) = delete;
    LoadedModule &operator=(const LoadedModule &) = delete;

    HMODULE handle() const { return FModule; }

private:
    QTemporaryDir FDir;
    HMODULE FModule = 0;
};

// One picture of a table: its name in the module, its bytes, and the size it loads
// with (none: it is refused), its first row's colour and its last row's.
struct PictureCase
{
    const char *name;
    QByteArray bytes;
    QSize loads;
    QRgb firstRow = kColour;
    QRgb lastRow = kColour;
};

QByteArray moduleOf(const std::vector<PictureCase> &cases)
{
    std::vector<testfiles::ModuleResource> pictures;
    for (const PictureCase &c : cases)
        pictures.push_back({winapi::kRtBitmap, QLatin1String(c.name), c.bytes});
    return testfiles::resourceModule(std::move(pictures));
}

// Loads picture C of MODULE into a bitmap holding EARLIER and checks what it became.
// A row ends at its first refusal or wrong size, so one fault shows once.
void expectLoadsAsStated(HMODULE module, const PictureCase &c, const QImage &earlier)
{
    SCOPED_TRACE(c.name);
    TBitmap bitmap;
    bitmap.setImage(earlier);
    int changes = 0;
    bitmap.OnChange = [&] { ++changes; };
    if (c.loads.isValid()) {
        try {
            bitmap.LoadFromResourceName(module, QLatin1String(c.name));
        } catch (const Exception &e) {
            FAIL() << "refused: " << e.message().toStdString();
        }
        ASSERT_EQ(bitmap.image().size(), c.loads);
        EXPECT_EQ(bitmap.image().pixel(0, 0), c.firstRow) << "the first row";
        EXPECT_EQ(bitmap.image().pixel(c.loads.width() - 1, c.loads.height() - 1), c.lastRow) << "the last row";
        EXPECT_EQ(changes, 1);
        return;
    }
    try {
        bitmap.LoadFromResourceName(module, QLatin1String(c.name));
        ADD_FAILURE() << "loaded, " << bitmap.Width() << " x " << bitmap.Height();
    } catch (const EInvalidGraphic &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Bitmap image is not valid"));
    }
    EXPECT_TRUE(bitmap.image() == earlier) << "the earlier picture stays";
    EXPECT_EQ(changes, 0);
}

// This process's peak resident set since it last was reset, in KiB; -1 when the
// kernel does not say. Only since this program was started: getrusage would also count
// what the process held before its exec, a copy of the test program that forked it.
long peakResidentKilobytes()
{
    return long(testsupport::ownStatusKiB("VmHWM").value_or(-1));
}

// Run in a process of its own: decodes small pictures of each kind first, so that Qt's
// image plug-ins are loaded, then pictures whose decode would hold far more than the
// cap if nothing bounded it, and ends with 0 when the peak resident set grew by at most
// LIMITKB. What it measured goes to standard error.
[[noreturn]] void decodeHeldToTheCapsOrder(const std::vector<PictureCase> &warmUp,
                                           const std::vector<PictureCase> &heavy, long limitKB)
{
    qunsetenv("QT_IMAGEIO_MAXALLOC"); // it would take the place of the program's limit
    std::vector<PictureCase> all = warmUp;
    all.insert(all.end(), heavy.begin(), heavy.end());
    const LoadedModule module(moduleOf(all));
    int failures = 0;
    for (const PictureCase &c : warmUp) {
        TBitmap bitmap;
        try {
            bitmap.LoadFromResourceName(module.handle(), QLatin1String(c.name));
        } catch (const Exception &) {
            std::fprintf(stderr, "%s: not loaded\n", c.name);
            ++failures;
        }
    }
    // Making the pictures freed memory that a decode could reuse without raising the
    // peak: hand it back first, so every page a decode takes counts.
    ::malloc_trim(0);
    if (!testsupport::resetPeakResident())
        std::fprintf(stderr, "the peak resident set cannot be reset; measured from the earlier peak\n");
    const long before = peakResidentKilobytes();
    long growth = 0;
    for (const PictureCase &c : heavy) {
        TBitmap bitmap;
        try {
            bitmap.LoadFromResourceName(module.handle(), QLatin1String(c.name));
            std::fprintf(stderr, "%s: loaded, %d x %d\n", c.name, bitmap.Width(), bitmap.Height());
            ++failures;
        } catch (const EInvalidGraphic &) {
        }
        growth = peakResidentKilobytes() - before;
        std::fprintf(stderr, "%s: peak resident set %ld KB above the start\n", c.name, growth);
    }
    std::_Exit(failures == 0 && before > 0 && growth <= limitKB ? 0 : 1);
}

} // namespace

TEST(Graphics, EveryPictureFormWithinAMillionPixelsLoadsAndNoneBeyond)
{
    const std::vector<PictureCase> cases = {
        {"AT_THE_CAP", oneColourPng(1024, 1024, QImage::Format_RGB32), {1024, 1024}},
        {"A_COLUMN_OVER", oneColourPng(1025, 1024, QImage::Format_RGB32), {}},
        {"A_PIXEL_OVER", oneColourPng(61681, 17, QImage::Format_RGB32), {}}, // 1,048,577 pixels
        {"WIDE_AND_LOW", oneColourPng(4096, 256, QImage::Format_RGB32), {4096, 256}},
        // Eight bytes a pixel while it is decoded: twice the cap, and still within it.
        {"SIXTEEN_BITS_A_CHANNEL_AT_THE_CAP", oneColourPng(1024, 1024, QImage::Format_RGBA64), {1024, 1024}},
        {"ONE_BIT_AT_THE_CAP", oneColourPng(1024, 1024, QImage::Format_Mono), {1024, 1024}},
        // Small at one bit a pixel, but kept at four bytes a pixel once loaded.
        {"ONE_BIT_A_COLUMN_OVER", oneColourPng(1025, 1024, QImage::Format_Mono), {}},
        {"ONE_BIT_32_MILLION_PIXELS", oneColourPng(8192, 4096, QImage::Format_Mono), {}},
        // A negative height in the header: rows stored from the top, as Windows allows.
        {"TOP_DOWN_24_BITS", topDownStrip(24, kColour, kOtherColour), {1000, 24}, kColour, kOtherColour},
        {"TOP_DOWN_32_BITS", topDownStrip(32, kOtherColour, kColour), {1000, 24}, kOtherColour, kColour},
        {"A_GIF", onePixelGif({1, 1}), {1, 1}},
        {"AN_ICON", testfiles::iconHoldingPng({16, 16}, oneColourPng(16, 16, QImage::Format_ARGB32)), {16, 16}},
        // Headers that state one pixel and sixteen by sixteen for far more.
        {"A_GIF_CANVAS_BEYOND_ITS_PICTURE", onePixelGif({4000, 4000}), {}},
        {"AN_ICON_UNDERSTATING_ITS_PNG", iconUnderstatingItsPng(), {}},
        // Refused as ever: no size to weigh, or a size and no pixels.
        {"NOT_A_PICTURE", QByteArray(64, 'x'), {}},
        {"A_HEADER_ALONE", oneColourPng(16, 16, QImage::Format_RGB32).left(33), {}},
    };
    const LoadedModule module(moduleOf(cases));
    ASSERT_NE(module.handle(), HMODULE(0));

    // The decoders' limit is the process's: each load puts back the one it found.
    const int limitFound = QImageReader::allocationLimit();
    QImage earlier(3, 2, QImage::Format_RGB32);
    earlier.fill(Qt::red);
    for (const PictureCase &c : cases) {
        expectLoadsAsStated(module.handle(), c, earlier);
        EXPECT_EQ(QImageReader::allocationLimit(), limitFound) << c.name;
    }
}

TEST(Graphics, DecodingAPictureHoldsNoMoreThanTheCapsOrderWhateverItsHeaderStates)
{
    // Measured in a process of its own, started afresh, so this one's earlier tests and
    // a variable it inherits do not count.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<PictureCase> warmUp = {
        {"A_GIF", onePixelGif({1, 1}), {1, 1}},
        {"AN_ICON", testfiles::iconHoldingPng({16, 16}, oneColourPng(16, 16, QImage::Format_ARGB32)), {16, 16}},
        {"A_PNG", oneColourPng(16, 16, QImage::Format_RGB32), {16, 16}},
    };
    // 64 MB, 100 MB, just over 8 MiB and 8 MiB once decoded: the first three bounded by
    // the decoders' limit, the last, which that limit lets through, by its header's size.
    const std::vector<PictureCase> heavy = {
        {"A_GIF_CANVAS_BEYOND_ITS_PICTURE", onePixelGif({4000, 4000}), {}},
        {"AN_ICON_UNDERSTATING_ITS_PNG", iconUnderstatingItsPng(), {}},
        {"AN_ICON_UNDERSTATING_ITS_PNG_BY_LESS",
         testfiles::iconHoldingPng({16, 16}, oneColourPng(1449, 1449, QImage::Format_RGB32)), {}},
        {"TWICE_THE_CAP", oneColourPng(2048, 1024, QImage::Format_RGB32), {}},
    };
    // Every fault these bounds stop adds 8 MB or more. AddressSanitizer keeps freed
    // memory in quarantine and pads each block, which adds about 2.5 MB of its own.
#if defined(__SANITIZE_ADDRESS__)
    constexpr long kGrowthLimitKB = 4 * 1024;
#else
    constexpr long kGrowthLimitKB = 2 * 1024;
#endif
    EXPECT_EXIT(decodeHeldToTheCapsOrder(warmUp, heavy, kGrowthLimitKB), ::testing::ExitedWithCode(0), "");
}
