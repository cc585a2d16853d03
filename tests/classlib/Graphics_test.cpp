// Bitmaps from resource modules: Windows bitmaps alone, in every layout, each read as
// Qt's BMP reader reads its headers and weighed by the size they state before it is
// decoded. One of more than about a million pixels, one whose header is of a size that
// reader reads as another, one whose bytes end before the pixel data its headers state,
// and data of any other format are refused as an undecodable one is, leaving the bitmap
// as it was; pixels a run-length stream leaves unset are palette index 0, and a picture
// keeps the alpha it was decoded with. Whatever the bytes state, reading them holds no
// more than the cap's order.
#include "BitmapReader.h"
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

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using testfiles::BitmapLayout;

constexpr QRgb kColour = 0xFF306090;
constexpr QRgb kOtherColour = 0xFFC08020;
// Index 0 of every palette here: what a run-length stream's unset pixels show.
constexpr QRgb kIndexZero = 0xFF10E040;
// Colours a picture with alpha keeps as they are, alpha and all.
constexpr QRgb kTranslucent = 0x80306090;
constexpr QRgb kOtherTranslucent = 0x40C08020;

// A picture of WIDTH x HEIGHT whose rows above the middle are TOP and the others
// BOTTOM, in FORMAT: RGB32 of those colours, Mono with them as its two colours, or
// Indexed8 with kIndexZero, kColour and kOtherColour as its palette.
QImage twoTone(int width, int height, QImage::Format format, QRgb top = kColour, QRgb bottom = kColour)
{
    QImage image(width, height, format);
    const auto fillRows = [&](int from, int to, QRgb colour, uint index) {
        for (int y = from; y < to; ++y) {
            if (format == QImage::Format_Mono)
                std::memset(image.scanLine(y), index ? 0xFF : 0x00, size_t(image.bytesPerLine()));
            else if (format == QImage::Format_Indexed8)
                std::memset(image.scanLine(y), int(index), size_t(image.bytesPerLine()));
            else
                std::fill_n(reinterpret_cast<QRgb *>(image.scanLine(y)), width, colour);
        }
    };
    if (format == QImage::Format_Mono) {
        image.setColorTable({top, bottom});
        fillRows(0, height / 2, top, 0);
        fillRows(height / 2, height, bottom, 1);
    } else {
        image.setColorTable({kIndexZero, kColour, kOtherColour});
        const auto indexOf = [](QRgb colour) { return colour == kColour ? 1u : 2u; };
        fillRows(0, height / 2, top, indexOf(top));
        fillRows(height / 2, height, bottom, indexOf(bottom));
    }
    return image;
}

// A bitmap of one colour stored as an RLE8 stream, which keeps even millions of pixels
// to a few kilobytes.
QByteArray runLengthBitmap(int width, int height, bool topDown = false)
{
    return testfiles::windowsBitmap(twoTone(width, height, QImage::Format_Indexed8),
                                    {BitmapLayout::info, 8, BitmapLayout::rle8, topDown});
}

// A bitmap of one colour at one bit a pixel: small, but kept at four bytes a pixel once
// loaded.
QByteArray oneBitBitmap(int width, int height, bool topDown = false)
{
    return testfiles::windowsBitmap(twoTone(width, height, QImage::Format_Mono), {BitmapLayout::info, 1, BitmapLayout::none, topDown});
}

// A strip of 1,000 x 24, as the program's widest tab strip, upper half kColour and lower
// half kOtherColour, in LAYOUT: rows read the wrong way round show. Depths of 8 bits
// and less index a palette.
QByteArray strip(const BitmapLayout &layout)
{
    const QImage::Format format = layout.bitsPerPixel == 1 ? QImage::Format_Mono
        : layout.bitsPerPixel <= 8                         ? QImage::Format_Indexed8
                                                           : QImage::Format_RGB32;
    return testfiles::windowsBitmap(twoTone(1000, 24, format, kColour, kOtherColour), layout);
}

// BYTES with the 32-bit little-endian VALUE at AT.
QByteArray withFieldAt(QByteArray bytes, int at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (8 * i));
    return bytes;
}

// BMP with its pixel data offset set to OFFSET.
QByteArray withPixelOffset(const QByteArray &bmp, quint32 offset) { return withFieldAt(bmp, 10, offset); }

// BMP, a bitmap with an information header of 40 bytes and a whole palette, with its
// palette cut to its first COLOURS entries, as its colours-used field then states, and
// its pixel data right after them.
QByteArray withColoursUsed(const QByteArray &bmp, quint32 colours)
{
    constexpr int kPaletteAt = 14 + 40;
    const int pixelsAt = kPaletteAt + int(colours) * 4;
    const QByteArray cut = bmp.left(pixelsAt) + bmp.mid(testfiles::pixelOffsetOf(bmp));
    return withFieldAt(withPixelOffset(withFieldAt(cut, 46, colours), quint32(pixelsAt)), 2, quint32(cut.size()));
}

// An RLE8 strip whose stream ends (end of bitmap) before its first pixel.
QByteArray runLengthEndingAtOnce()
{
    const QByteArray whole = strip({BitmapLayout::info, 8, BitmapLayout::rle8});
    return whole.left(testfiles::pixelOffsetOf(whole)) + QByteArray::fromHex("0001");
}

// An RLE8 strip whose bytes run out once the rows of its lower half, stored first, are
// drawn.
QByteArray runLengthCutAfterItsLowerHalf()
{
    const BitmapLayout rle8{BitmapLayout::info, 8, BitmapLayout::rle8};
    const QByteArray whole = strip(rle8);
    const QByteArray lowerHalf = testfiles::windowsBitmap(twoTone(1000, 12, QImage::Format_Indexed8, kOtherColour, kOtherColour), rle8);
    return whole.left(testfiles::pixelOffsetOf(whole)) + lowerHalf.mid(testfiles::pixelOffsetOf(lowerHalf)).chopped(2);
}

// A run-length strip of BITS whose stream ends where its first run of literal pixels,
// 255 of them, was to begin.
QByteArray runLengthRunningOutInALiteralRun(int bits)
{
    const QByteArray whole = strip({BitmapLayout::info, bits, bits == 4 ? BitmapLayout::rle4 : BitmapLayout::rle8});
    return whole.left(testfiles::pixelOffsetOf(whole)) + QByteArray::fromHex("00FF");
}

// An RLE8 strip cut right after its palette, with GAP zero bytes behind, and its pixel
// offset PAST the end of what is left.
QByteArray runLengthOffsetAfterItsEnd(int gap, int past)
{
    const QByteArray whole = strip({BitmapLayout::info, 8, BitmapLayout::rle8});
    const QByteArray cut = whole.left(testfiles::pixelOffsetOf(whole)) + QByteArray(gap, '\0');
    return withPixelOffset(cut, quint32(cut.size() + past));
}

// A PNG of one colour. FORMAT RGBA64 writes one of 16 bits a channel.
QByteArray oneColourPng(int width, int height, QImage::Format format)
{
    QImage image(width, height, format);
    image.fill(kColour);
    return testfiles::pngOf(image);
}

QByteArray onePixelGif(QSize canvas) { return testfiles::onePixelGif(canvas, kColour); }

// An icon whose entry states 16 x 16 and holds a PNG of 5,000 x 5,000: about 100 MB once
// decoded. Made once; its pixels take that much while it is written.
const QByteArray &iconUnderstatingItsPng()
{
    static const QByteArray icon = testfiles::iconHoldingPng({16, 16}, oneColourPng(5000, 5000, QImage::Format_RGB32));
    return icon;
}

// A 1 x 1 PNG carrying compressed text chunks of 8 MB each once inflated, as a PNG
// reader inflates and keeps them.
QByteArray pngWithCompressedText(int chunks)
{
    return testfiles::pngWithCompressedText(chunks, 7900000);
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
// with (none: it is refused), the colour of every row above its middle and of the rest.
struct PictureCase
{
    const char *name;
    QByteArray bytes;
    QSize loads;
    QRgb upperRows = kColour;
    QRgb lowerRows = kColour;
};

QByteArray moduleOf(const std::vector<PictureCase> &cases)
{
    std::vector<testfiles::ModuleResource> pictures;
    for (const PictureCase &c : cases)
        pictures.push_back({winapi::kRtBitmap, QLatin1String(c.name), c.bytes});
    return testfiles::resourceModule(std::move(pictures));
}

// The first pixel of IMAGE, as "x, y is colour", that is not what picture C states for
// its row; with OPAQUE, alpha aside. Empty when there is none.
std::string firstPixelNotAsStated(const QImage &image, const PictureCase &c, bool opaque)
{
    const QRgb ignored = opaque ? 0xFF000000u : 0u;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb expected = (y < image.height() / 2 ? c.upperRows : c.lowerRows) | ignored;
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) | ignored) != expected) {
                char text[96];
                std::snprintf(text, sizeof text, "pixel %d, %d is %08x, not %08x", x, y, image.pixel(x, y) | ignored, expected);
                return text;
            }
        }
    }
    return {};
}

// Loads picture C of MODULE into a bitmap holding EARLIER and checks what it became,
// pixel by pixel, and the picture the reader decoded, alpha and all. A row ends at its
// first refusal, wrong size or wrong pixel, so one fault shows once.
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
        ASSERT_EQ(firstPixelNotAsStated(bitmap.image(), c, true), "");
        EXPECT_EQ(changes, 1);
        const QImage decoded = classlib::readWindowsBitmap(c.bytes);
        ASSERT_EQ(decoded.size(), c.loads);
        EXPECT_EQ(firstPixelNotAsStated(decoded, c, false), "") << "as decoded";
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

// How many pictures of CASES in MODULE do not load with their sizes, each named on
// standard error: a process of its own has no other way to say.
int picturesNotLoadingAsStated(HMODULE module, const std::vector<PictureCase> &cases)
{
    int failures = 0;
    for (const PictureCase &c : cases) {
        TBitmap bitmap;
        try {
            bitmap.LoadFromResourceName(module, QLatin1String(c.name));
        } catch (const Exception &) {
        }
        if (bitmap.image().size() != c.loads) {
            std::fprintf(stderr, "%s: %d x %d\n", c.name, bitmap.Width(), bitmap.Height());
            ++failures;
        }
    }
    return failures;
}

// Loads WARMUP, so that whatever Qt loads on a first read is loaded, then HEAVY,
// pictures whose reading would hold far more than the cap if nothing bounded it, and
// answers whether every one was refused and the peak resident set grew by at most
// LIMITKB. What it measured goes to standard error. The module and its folder are gone
// on return.
int heavyPicturesHeldToTheCapsOrder(const std::vector<PictureCase> &warmUp, const std::vector<PictureCase> &heavy,
                                    long limitKB)
{
    std::vector<PictureCase> all = warmUp;
    all.insert(all.end(), heavy.begin(), heavy.end());
    const LoadedModule module(moduleOf(all));
    int failures = picturesNotLoadingAsStated(module.handle(), warmUp);
    // Making the pictures freed memory that a read could reuse without raising the
    // peak: hand it back first, so every page a read takes counts.
    ::malloc_trim(0);
    if (!testsupport::resetPeakResident()) {
        std::fprintf(stderr, "the peak resident set cannot be reset\n");
        return 1;
    }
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
    return failures == 0 && before > 0 && growth <= limitKB ? 0 : 1;
}

// The same in a process of its own, which ends with that answer as its exit code once
// the module's folder is gone.
[[noreturn]] void measuredInAProcessOfItsOwn(const std::vector<PictureCase> &warmUp,
                                             const std::vector<PictureCase> &heavy, long limitKB)
{
    qunsetenv("QT_IMAGEIO_MAXALLOC"); // it would take the place of the program's limit
    const int exitCode = heavyPicturesHeldToTheCapsOrder(warmUp, heavy, limitKB);
    std::_Exit(exitCode);
}

// In a process of its own whose decoders' limit the environment sets to 1 MB: ends
// with 0 when every picture of CASES loads with its size, once the module's folder is
// gone.
[[noreturn]] void loadedUnderAOneMegabyteLimit(const std::vector<PictureCase> &cases)
{
    qputenv("QT_IMAGEIO_MAXALLOC", "1"); // read once, at the first decode
    int failures = 0;
    {
        const LoadedModule module(moduleOf(cases));
        failures = picturesNotLoadingAsStated(module.handle(), cases);
    }
    std::_Exit(failures == 0 ? 0 : 1);
}

} // namespace

TEST(Graphics, EveryBitmapLayoutWithinAMillionPixelsLoadsWholeAndNothingElse)
{
    const BitmapLayout rle8{BitmapLayout::info, 8, BitmapLayout::rle8};
    const BitmapLayout twentyFourBits{BitmapLayout::info, 24};
    const QByteArray whole24 = strip(twentyFourBits);
    const int rowOf24 = (1000 * 3 + 3) & ~3;
    // The pixel rows of WHOLE24 start right after its headers: an offset of 0 starts
    // them there too.
    const QByteArray offsetZero = withPixelOffset(whole24, 0);
    const QByteArray bitfields = strip({BitmapLayout::info, 16, BitmapLayout::bitfields});
    const QByteArray os2Bitfields = strip({BitmapLayout::os2Info, 16, BitmapLayout::bitfields});
    // Offsets pointing at the colour masks, which the reader reads all the same: the rows
    // start after them.
    const QByteArray bitfieldsMasksLeftOut = withPixelOffset(bitfields, 14 + 40);
    const QByteArray os2BitfieldsMasksLeftOut = withPixelOffset(os2Bitfields, 14 + 64);
    const QByteArray topDown24 = strip({BitmapLayout::info, 24, BitmapLayout::none, true});
    const QByteArray wholeRle8 = strip(rle8);
    const QByteArray width999 = testfiles::windowsBitmap(twoTone(999, 24, QImage::Format_RGB32), twentyFourBits);
    const std::vector<PictureCase> cases = {
        // Every layout the bitmap reader takes, rows read the wrong way round showing.
        {"TWENTY_FOUR_BITS", whole24, {1000, 24}, kColour, kOtherColour},
        {"TOP_DOWN_24_BITS", topDown24, {1000, 24}, kColour, kOtherColour},
        {"TOP_DOWN_32_BITS", strip({BitmapLayout::info, 32, BitmapLayout::none, true}), {1000, 24}, kColour, kOtherColour},
        {"ONE_BIT", strip({BitmapLayout::info, 1}), {1000, 24}, kColour, kOtherColour},
        {"FOUR_BITS", strip({BitmapLayout::info, 4}), {1000, 24}, kColour, kOtherColour},
        {"EIGHT_BITS", strip({BitmapLayout::info, 8}), {1000, 24}, kColour, kOtherColour},
        {"EIGHT_BITS_OF_THREE_COLOURS", withColoursUsed(strip({BitmapLayout::info, 8}), 3), {1000, 24}, kColour, kOtherColour},
        {"RLE4", strip({BitmapLayout::info, 4, BitmapLayout::rle4}), {1000, 24}, kColour, kOtherColour},
        {"RLE8", wholeRle8, {1000, 24}, kColour, kOtherColour},
        {"SIXTEEN_BITS", strip({BitmapLayout::info, 16}), {1000, 24}, kColour, kOtherColour},
        {"SIXTEEN_BITS_BITFIELDS", bitfields, {1000, 24}, kColour, kOtherColour},
        {"BITFIELDS_ITS_OFFSET_LEAVING_THE_MASKS_OUT", bitfieldsMasksLeftOut, {1000, 24}, kColour, kOtherColour},
        {"OS2_INFO_16_BITS_BITFIELDS", os2Bitfields, {1000, 24}, kColour, kOtherColour},
        {"OS2_INFO_ITS_OFFSET_LEAVING_THE_MASKS_OUT", os2BitfieldsMasksLeftOut, {1000, 24}, kColour, kOtherColour},
        {"V4_24_BITS", strip({BitmapLayout::v4, 24}), {1000, 24}, kColour, kOtherColour},
        {"V5_32_BITS_WITH_ALPHA", strip({BitmapLayout::v5, 32, BitmapLayout::bitfields}), {1000, 24}, kColour, kOtherColour},
        // Uncompressed, yet stating an alpha mask, which the reader decodes with: right
        // after another V5 bitmap with alpha, nothing of that one's header shows.
        {"V5_32_BITS_STATING_AN_ALPHA_MASK",
         testfiles::windowsBitmap(twoTone(1000, 24, QImage::Format_ARGB32, kTranslucent, kOtherTranslucent), {BitmapLayout::v5, 32}),
         {1000, 24}, kTranslucent, kOtherTranslucent},
        {"OS2_CORE_24_BITS", strip({BitmapLayout::os2Core, 24}), {1000, 24}, kColour, kOtherColour},
        {"OS2_CORE_8_BITS", strip({BitmapLayout::os2Core, 8}), {1000, 24}, kColour, kOtherColour},
        // A core header's sizes are 16 bits, which the reader takes as signed.
        {"OS2_CORE_32767_HIGH", testfiles::windowsBitmap(twoTone(2, 32767, QImage::Format_RGB32, kColour, kOtherColour), {BitmapLayout::os2Core, 24}),
         {2, 32767}, kColour, kOtherColour},
        {"OS2_CORE_40000_HIGH", testfiles::windowsBitmap(twoTone(2, 40000, QImage::Format_RGB32, kColour, kOtherColour), {BitmapLayout::os2Core, 24}), {}},
        // A header size the reader reads as a core header, taking any larger header's
        // fields from memory it never wrote.
        {"A_HEADER_OF_52_BYTES", testfiles::coreBitmapStatingHeaderSize(52, kColour), {}},
        {"A_HEADER_OF_56_BYTES", testfiles::coreBitmapStatingHeaderSize(56, kColour), {}},
        {"A_HEADER_OF_109_BYTES", testfiles::coreBitmapStatingHeaderSize(109, kColour), {}},
        {"A_HEADER_OF_200_BYTES", testfiles::coreBitmapStatingHeaderSize(200, kColour), {}},
        {"AN_OFFSET_INTO_ITS_HEADERS", offsetZero, {1000, 24}, kColour, kOtherColour},
        // The cap: a million pixels, and not one more, whatever the depth.
        {"AT_THE_CAP", runLengthBitmap(1024, 1024), {1024, 1024}},
        {"A_COLUMN_OVER", runLengthBitmap(1025, 1024), {}},
        {"A_PIXEL_OVER", runLengthBitmap(61681, 17), {}}, // 1,048,577 pixels
        {"TOP_DOWN_A_COLUMN_OVER", oneBitBitmap(1025, 1024, true), {}},
        {"WIDE_AND_LOW", runLengthBitmap(4096, 256), {4096, 256}},
        {"ONE_BIT_AT_THE_CAP", oneBitBitmap(1024, 1024), {1024, 1024}},
        {"ONE_BIT_A_COLUMN_OVER", oneBitBitmap(1025, 1024), {}},
        {"ONE_BIT_32_MILLION_PIXELS", oneBitBitmap(8192, 4096), {}},
        // Pixel rows shorter than the header states; a run-length stream that stops
        // early leaves index 0 where it stopped.
        {"CUT_AFTER_ITS_FIRST_ROW", whole24.left(testfiles::pixelOffsetOf(whole24) + rowOf24), {}},
        {"CUT_BY_ONE_BYTE", whole24.chopped(1), {}},
        {"TOP_DOWN_CUT_AFTER_ITS_FIRST_ROW", topDown24.left(testfiles::pixelOffsetOf(topDown24) + rowOf24), {}},
        {"999_WIDE_CUT_BY_THE_PADDING_OF_ITS_ROWS_AND_MORE", width999.chopped(40), {}}, // 24 rows of 3 bytes' padding
        {"AN_OFFSET_INTO_ITS_HEADERS_CUT_BY_ONE_BYTE", offsetZero.chopped(1), {}},
        {"BITFIELDS_CUT_AFTER_ITS_FIRST_ROW", bitfields.left(testfiles::pixelOffsetOf(bitfields) + 1000 * 2), {}},
        {"BITFIELDS_LEAVING_THE_MASKS_OUT_CUT_BY_12_BYTES", bitfieldsMasksLeftOut.chopped(12), {}},
        {"OS2_INFO_LEAVING_THE_MASKS_OUT_CUT_BY_12_BYTES", os2BitfieldsMasksLeftOut.chopped(12), {}},
        {"RLE8_ENDING_AT_ONCE", runLengthEndingAtOnce(), {1000, 24}, kIndexZero, kIndexZero},
        {"RLE8_RUNNING_OUT_AFTER_ITS_LOWER_HALF", runLengthCutAfterItsLowerHalf(), {1000, 24}, kIndexZero, kOtherColour},
        {"RLE4_RUNNING_OUT_IN_A_LITERAL_RUN", runLengthRunningOutInALiteralRun(4), {1000, 24}, kIndexZero, kIndexZero},
        {"RLE8_RUNNING_OUT_IN_A_LITERAL_RUN", runLengthRunningOutInALiteralRun(8), {1000, 24}, kIndexZero, kIndexZero},
        // A stream may be empty; the bytes before it may not run short.
        {"RLE8_ITS_OFFSET_AT_ITS_END", runLengthOffsetAfterItsEnd(2, 0), {1000, 24}, kIndexZero, kIndexZero},
        {"RLE8_ITS_OFFSET_PAST_ITS_END", runLengthOffsetAfterItsEnd(2, 1), {}},
        {"RLE8_ENDING_WITH_ITS_PALETTE", runLengthOffsetAfterItsEnd(0, 0), {}},
        {"RLE8_ONE_PALETTE_ENTRY_SHORT", wholeRle8.left(testfiles::pixelOffsetOf(wholeRle8) - 4), {}},
        // Any other format, however sound, and however much it would take.
        {"A_PNG", oneColourPng(16, 16, QImage::Format_RGB32), {}},
        {"A_PNG_OF_SIXTEEN_BITS_A_CHANNEL", oneColourPng(1024, 1024, QImage::Format_RGBA64), {}},
        {"A_PNG_WITH_COMPRESSED_TEXT", pngWithCompressedText(1), {}},
        {"A_GIF", onePixelGif({1, 1}), {}},
        {"AN_ICON", testfiles::iconHoldingPng({16, 16}, oneColourPng(16, 16, QImage::Format_ARGB32)), {}},
        {"A_GIF_CANVAS_BEYOND_ITS_PICTURE", onePixelGif({4000, 4000}), {}},
        {"AN_ICON_UNDERSTATING_ITS_PNG", iconUnderstatingItsPng(), {}},
        // No picture at all, or a bitmap's headers and no pixels.
        {"NOT_A_PICTURE", QByteArray(64, 'x'), {}},
        {"A_HEADER_ALONE", whole24.left(54), {}},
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
    // Without a reset the peak would be the one making the pictures reached, and the
    // bound would bound nothing.
    if (!testsupport::peakResidentCanBeReset())
        GTEST_SKIP() << "the peak resident set cannot be reset here (/proc/self/clear_refs is not writable)";
    // Measured in a process of its own, started afresh, so this one's earlier tests and
    // a variable it inherits do not count.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<PictureCase> warmUp = {
        {"TWENTY_FOUR_BITS", strip({BitmapLayout::info, 24}), {1000, 24}},
        {"RLE8", strip({BitmapLayout::info, 8, BitmapLayout::rle8}), {1000, 24}},
        {"ONE_BIT", strip({BitmapLayout::info, 1}), {1000, 24}},
    };
    // A PNG reader would keep 40 MB a text chunk, outside any limit on pixels; the
    // GIF and the icon state little and take 64 MB and 100 MB once decoded; the bitmaps
    // are whole RLE8 streams of a few kilobytes each, and 2 MiB and 16 MiB as the reader
    // holds them, the second stored top-down, so that it states a negative height.
    const std::vector<PictureCase> heavy = {
        {"A_PNG_WITH_COMPRESSED_TEXT", pngWithCompressedText(3), {}},
        {"A_GIF_CANVAS_BEYOND_ITS_PICTURE", onePixelGif({4000, 4000}), {}},
        {"AN_ICON_UNDERSTATING_ITS_PNG", iconUnderstatingItsPng(), {}},
        {"A_BITMAP_TWICE_THE_CAP", runLengthBitmap(2048, 1024), {}},
        {"A_TOP_DOWN_BITMAP_FAR_OVER_THE_CAP", runLengthBitmap(4096, 4096, true), {}},
    };
    // Every fault these bounds stop makes one of the pictures add 16 MB or more.
    // AddressSanitizer keeps freed memory in quarantine and pads each block, which adds
    // about 2.5 MB of its own.
#if defined(__SANITIZE_ADDRESS__)
    constexpr long kGrowthLimitKB = 4 * 1024;
#else
    constexpr long kGrowthLimitKB = 2 * 1024;
#endif
    EXPECT_EXIT(measuredInAProcessOfItsOwn(warmUp, heavy, kGrowthLimitKB), ::testing::ExitedWithCode(0), "");
}

TEST(Graphics, ABitmapWithinTheCapLoadsWhateverDecoderLimitTheEnvironmentSets)
{
    // The variable is read once a process, so it is set in a process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<PictureCase> cases = {
        {"AT_THE_CAP_24_BITS", testfiles::windowsBitmap(twoTone(1024, 1024, QImage::Format_RGB32), {BitmapLayout::info, 24}),
         {1024, 1024}},
        {"AT_THE_CAP_RLE8", runLengthBitmap(1024, 1024), {1024, 1024}},
        // Decoded with its alpha, though the reader states no alpha for it.
        {"AT_THE_CAP_32_BITS_STATING_AN_ALPHA_MASK",
         testfiles::windowsBitmap(twoTone(1024, 1024, QImage::Format_ARGB32, kTranslucent, kOtherTranslucent), {BitmapLayout::v5, 32}),
         {1024, 1024}},
    };
    EXPECT_EXIT(loadedUnderAOneMegabyteLimit(cases), ::testing::ExitedWithCode(0), "");
}
