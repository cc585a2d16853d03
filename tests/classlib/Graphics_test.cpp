// Bitmaps from resource modules: a picture is weighed by the size its header states
// before it is decoded, and one of more than about a million pixels is refused as an
// undecodable one is, leaving the bitmap as it was.
#include "Graphics.h"

#include "ResourceModuleBytes.h"
#include "ResourceModules.h"
#include "SysUtils.h"
#include "TestFiles.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr QRgb kColour = 0xFF306090;

// A PNG of one colour, so even millions of pixels pack into a few kilobytes. FORMAT
// Mono or Indexed8 writes a palette PNG of one bit a pixel.
QByteArray oneColourPng(int width, int height, QImage::Format format)
{
    QImage image(width, height, format);
    if (format == QImage::Format_Mono || format == QImage::Format_Indexed8) {
        image.setColorTable({qRgb(0, 0, 0), kColour});
        image.fill(1);
    } else {
        image.fill(kColour);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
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

} // namespace

TEST(Graphics, APictureOfMoreThanAMillionPixelsIsNotDecoded)
{
    // What each picture loads as; no size: it is refused.
    struct Case { const char *name; QByteArray bytes; QSize loads; };
    const Case cases[] = {
        {"AT_THE_CAP", oneColourPng(1024, 1024, QImage::Format_RGB32), {1024, 1024}},
        {"A_COLUMN_OVER", oneColourPng(1025, 1024, QImage::Format_RGB32), {}},
        {"WIDE_AND_LOW", oneColourPng(4096, 256, QImage::Format_RGB32), {4096, 256}},
        {"ONE_BIT_AT_THE_CAP", oneColourPng(1024, 1024, QImage::Format_Indexed8), {1024, 1024}},
        // Small at one bit a pixel, but kept at four bytes a pixel once loaded.
        {"ONE_BIT_A_COLUMN_OVER", oneColourPng(1025, 1024, QImage::Format_Mono), {}},
        {"ONE_BIT_32_MILLION_PIXELS", oneColourPng(8192, 4096, QImage::Format_Mono), {}},
        // Refused as ever: no size to weigh, or a size and no pixels.
        {"NOT_A_PICTURE", QByteArray(64, 'x'), {}},
        {"A_HEADER_ALONE", oneColourPng(16, 16, QImage::Format_RGB32).left(33), {}},
    };
    std::vector<testfiles::ModuleResource> pictures;
    for (const Case &c : cases)
        pictures.push_back({winapi::kRtBitmap, QLatin1String(c.name), c.bytes});
    const LoadedModule module(testfiles::resourceModule(std::move(pictures)));
    ASSERT_NE(module.handle(), HMODULE(0));

    QImage earlier(3, 2, QImage::Format_RGB32);
    earlier.fill(Qt::red);
    for (const Case &c : cases) {
        TBitmap bitmap;
        bitmap.setImage(earlier);
        int changes = 0;
        bitmap.OnChange = [&] { ++changes; };
        if (c.loads.isValid()) {
            EXPECT_NO_THROW(bitmap.LoadFromResourceName(module.handle(), QLatin1String(c.name))) << c.name;
            EXPECT_EQ(bitmap.image().size(), c.loads) << c.name;
            EXPECT_EQ(bitmap.image().pixel(c.loads.width() - 1, c.loads.height() - 1), kColour) << c.name;
            EXPECT_EQ(changes, 1) << c.name;
            continue;
        }
        try {
            bitmap.LoadFromResourceName(module.handle(), QLatin1String(c.name));
            ADD_FAILURE() << c.name << ": loaded, " << bitmap.Width() << " x " << bitmap.Height();
        } catch (const EInvalidGraphic &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Bitmap image is not valid")) << c.name;
        }
        EXPECT_TRUE(bitmap.image() == earlier) << c.name << ": the earlier picture stays";
        EXPECT_EQ(changes, 0) << c.name;
    }
}
