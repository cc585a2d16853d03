// The PE reader's header checks and the resource modules.
#include "PeImage.h"
#include "ResourceModules.h"
#include "TestPaths.h"

#include <QFile>
#include <gtest/gtest.h>

using winapi::PeImage;
TEST(PeImage, ReadsHeadersOf32And64BitFiles)
{
    struct Case { const char *file; bool is64; uint16_t machine; };
    const Case cases[] = {
        {"pe/tunewright-x86.exe", false, 0x14C},
        {"pe/tunewright-x64.exe", true, 0x8664},
    };
    for (const Case &c : cases) {
        PeImage image;
        ASSERT_TRUE(image.loadFile(testpaths::fixture(c.file))) << c.file << image.errorString().toStdString();
        EXPECT_EQ(image.is64Bit(), c.is64) << c.file;
        EXPECT_EQ(image.machine(), c.machine) << c.file;
        const auto resources = image.dataDirectory(PeImage::dirResource);
        ASSERT_TRUE(resources.has_value()) << c.file;
        // The directory's address is relative to the loaded image, so it has to map to a place in
        // the file with room for the 16 bytes asked for.
        EXPECT_TRUE(image.rvaToOffset(resources->address, 16).has_value()) << c.file;
    }
}

TEST(PeImage, RejectsEveryTruncationOfTheHeadersWithoutReadingPastThem)
{
    QFile file(testpaths::fixture("pe/tunewright-x64.exe"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    // The whole file is loaded first because its headersEnd() bounds the loop below.
    PeImage reference;
    ASSERT_TRUE(reference.load(whole));
    // Every prefix shorter than the section table must fail cleanly.
    for (uint32_t length = 0; length < reference.headersEnd(); ++length) {
        // A fresh image for each length, from the empty file upwards, so no header or error text
        // of an earlier round can satisfy the checks.
        PeImage image;
        EXPECT_FALSE(image.load(whole.left(length))) << length;
        EXPECT_FALSE(image.errorString().isEmpty()) << length;
    }
}

TEST(PeImage, RvaOutsideEverySectionHasNoOffset)
{
    PeImage image;
    ASSERT_TRUE(image.loadFile(testpaths::fixture("pe/tunewright-x86.exe")));
    EXPECT_FALSE(image.rvaToOffset(0xFFFFFF00u, 4).has_value());
    // Starts inside the file but runs two bytes past its end.
    EXPECT_FALSE(image.bytesAt(uint64_t(image.data().size()) - 2, 4).has_value());
    // The largest offset plus a length of 1 wraps round to 0, so a bounds check that simply added
    // the two would let it through.
    EXPECT_FALSE(image.bytesAt(~uint64_t(0), 1).has_value());
}

TEST(ResourceModules, LoadsFindsAndFreesAModule)
{
    const HMODULE module = winapi::LoadResourceModule(testpaths::fixture("resources/test-module.rcc"));
    ASSERT_NE(module, HMODULE(0));
    EXPECT_EQ(winapi::findResource(module, winapi::kRtRcData, QStringLiteral("greeting")),
              QByteArray("hello from a module"));
    EXPECT_TRUE(winapi::resourceExists(module, winapi::kRtBitmap, QStringLiteral("SAMPLE")));
    // A resource that is not there gives no value, which a caller can tell from a resource with no
    // bytes.
    EXPECT_FALSE(winapi::findResource(module, winapi::kRtRcData, QStringLiteral("MISSING")).has_value());
    // 0 is what a failed load returns, so a lookup with it must find nothing, even while another
    // module is loaded.
    EXPECT_FALSE(winapi::resourceExists(0, winapi::kRtRcData, QStringLiteral("GREETING")));

    winapi::FreeResourceModule(module);
    // The old handle is still at hand after the release, but must no longer lead to the module's
    // data.
    EXPECT_FALSE(winapi::findResource(module, winapi::kRtRcData, QStringLiteral("GREETING")).has_value());
}

// Both failures return the same 0, so the result alone does not tell a caller which one it met.
TEST(ResourceModules, MissingOrForeignFilesGiveNoModule)
{
    EXPECT_EQ(winapi::LoadResourceModule(testpaths::fixture("resources/none.rcc")), HMODULE(0));
    EXPECT_EQ(winapi::LoadResourceModule(testpaths::fixture("pe/stub.c")), HMODULE(0));
}
