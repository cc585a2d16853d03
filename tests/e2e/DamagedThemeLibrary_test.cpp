// A damaged theme library beside the program, or one that unpacks to too much: the
// program starts with its own pictures, shows its window and closes through Exit. A
// sound one is used whatever the row order of its bitmaps; where its pictures are too
// large, no Windows bitmaps at all, or bitmaps whose headers Qt's reader reads as
// other headers, the start says its pictures are not valid and goes on. Each start is a
// process of its own, a copy of the settings-start probe placed in a program folder as
// the program.
#include "FlippedBytes.h"
#include "PictureBytes.h"
#include "ProgramEnvironment.h"
#include "ResourceFileCheck.h"
#include "ResourceModuleBytes.h"
#include "TestFiles.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

#include <unistd.h>

namespace {

// A sound theme library: the program's own pictures, packed as a module; with
// SHAREONEBLOCK all of them naming the bytes of the first, as a module may.
QByteArray ownPicturesLibrary(bool shareOneBlock)
{
    std::vector<testfiles::ModuleResource> pictures;
    QByteArray shared;
    QDirIterator it(QStringLiteral(":/app/BITMAP"), QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray bytes = testfiles::readAll(path);
        if (shared.isEmpty())
            shared = bytes;
        pictures.push_back({QStringLiteral("BITMAP"), QFileInfo(path).fileName(), bytes});
        if (shareOneBlock)
            pictures.back().dataAt = 0;
    }
    return testfiles::resourceModule(std::move(pictures), shareOneBlock ? testfiles::dataBlock(shared) : QByteArray());
}

// The program's own pictures as a library, each one's bytes replaced by what AS makes
// of its name and bytes.
QByteArray ownPicturesReplaced(const std::function<QByteArray(const QString &, const QByteArray &)> &as)
{
    std::vector<testfiles::ModuleResource> pictures;
    QDirIterator it(QStringLiteral(":/app/BITMAP"), QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QFileInfo(path).fileName();
        pictures.push_back({QStringLiteral("BITMAP"), name, as(name, testfiles::readAll(path))});
    }
    return testfiles::resourceModule(std::move(pictures));
}

// The program's own pictures as a library, each header tab strip replaced by what
// TABAS makes of it.
QByteArray ownPicturesWithTabs(const std::function<QByteArray(const QImage &)> &tabAs)
{
    return ownPicturesReplaced([&](const QString &name, const QByteArray &bytes) {
        return name.startsWith(QLatin1String("WIZARD_HEADER_TAB")) ? tabAs(QImage::fromData(bytes)) : bytes;
    });
}

// The program's own pictures as a library, the one named NAME replaced by PICTURE.
QByteArray ownPicturesWith(const QString &name, const QByteArray &picture)
{
    return ownPicturesReplaced([&](const QString &each, const QByteArray &bytes) { return each == name ? picture : bytes; });
}

// A theme library holding PICTURE, one block, under every name of the program's own.
QByteArray everyPictureLibrary(const QByteArray &picture)
{
    std::vector<testfiles::ModuleResource> pictures;
    QDirIterator it(QStringLiteral(":/app/BITMAP"), QDir::Files);
    while (it.hasNext())
        pictures.push_back({QStringLiteral("BITMAP"), QFileInfo(it.next()).fileName(), {}, {}, 0});
    return testfiles::resourceModule(std::move(pictures), testfiles::dataBlock(picture));
}

// A whole Windows bitmap of one colour and a column more than a million pixels: its
// rows run-length encoded, a few kilobytes.
QByteArray pictureOverTheCap()
{
    QImage image(1025, 1024, QImage::Format_Indexed8);
    image.setColorTable({qRgb(0, 0x80, 0x80)});
    image.fill(0);
    return testfiles::windowsBitmap(image, {testfiles::BitmapLayout::info, 8, testfiles::BitmapLayout::rle8});
}

// An icon whose entry states 16 x 16 and holds a PNG of 5,000 x 5,000 of one bit a
// pixel: a few kilobytes, and 100 MB as Qt's decoders count it.
QByteArray iconUnderstatingItsPng()
{
    QImage png(5000, 5000, QImage::Format_Mono);
    png.fill(0);
    return testfiles::iconHoldingPng({16, 16}, testfiles::pngOf(png));
}

class DamagedThemeLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FRoot.isValid());
        FProgram = FRoot.path() + QStringLiteral("/Dispersa/");
        ASSERT_TRUE(QDir().mkpath(FProgram));
        // A hard link where the file system allows one: the probe is large.
        const QString exe = FProgram + QStringLiteral("dispersa");
        const QByteArray probe = QFile::encodeName(QStringLiteral(SETTINGS_START_PATH));
        if (::link(probe.constData(), QFile::encodeName(exe).constData()) != 0) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(SETTINGS_START_PATH), exe));
        }
        ASSERT_TRUE(QFile::copy(testpaths::stageDir() + QStringLiteral("HHCTRL.OCX"),
                                FProgram + QStringLiteral("HHCTRL.OCX")));
    }

    QString libraryPath() const { return FProgram + QStringLiteral("Quorvane.dll"); }

    void placeLibrary(const QByteArray &bytes) { ASSERT_TRUE(testfiles::writeFile(libraryPath(), bytes)); }

    // One start that closes through Exit; what it printed on standard output.
    QString start(QProcess::ExitStatus *status, int *exitCode, QString *errors)
    {
        QProcess child;
        const QProcessEnvironment e = e2e::isolatedProgramEnvironment(FRoot.path());
        child.setProcessEnvironment(e);
        child.start(FProgram + QStringLiteral("dispersa"), {});
        EXPECT_TRUE(child.waitForFinished(60000));
        *status = child.exitStatus();
        *exitCode = child.exitCode();
        *errors = QString::fromUtf8(child.readAllStandardError());
        return QString::fromUtf8(child.readAllStandardOutput());
    }

private:
    // Beside the probe, so the program can be a hard link to it.
    QTemporaryDir FRoot{QFileInfo(QStringLiteral(SETTINGS_START_PATH)).absolutePath()
                        + QStringLiteral("/damaged-theme-XXXXXX")};
    QString FProgram;
};

} // namespace

TEST_F(DamagedThemeLibrary, ALibraryThatCannotBeLoadedLeavesTheProgramItsOwnPictures)
{
    const QByteArray module = testfiles::readAll(testpaths::fixture(QStringLiteral("resources/test-module.rcc")));
    ASSERT_FALSE(module.isEmpty());
    // A progress-bar picture of zeros that packs small and states it unpacks to a byte
    // more than a module may hold: once it made the start slow and took gigabytes.
    const QByteArray unpacksTooLarge = testfiles::resourceModule(
        {{QStringLiteral("BITMAP"), QStringLiteral("PROGRESSS_CONTAINEREMPTY"),
          testfiles::zlibBlockOfZeros(qsizetype(winapi::kResourceModuleLimit) + 1),
          testfiles::ModuleResource::zlib}});
    // MESSAGE: what the start shows, once or more; nothing when empty.
    struct Case { const char *what; QByteArray library; bool loaded; const char *message = ""; };
    // Three bytes flipped with these seeds crashed the start inside the progress
    // bar's picture lookup when the library was registered unchecked.
    const Case cases[] = {
        {"a sound library", ownPicturesLibrary(false), true},
        {"a sound library whose pictures share one block", ownPicturesLibrary(true), true},
        {"flipped bytes, seed 1", testfiles::flipped(module, 1, 3), false},
        {"flipped bytes, seed 8", testfiles::flipped(module, 8, 3), false},
        {"flipped bytes, seed 21", testfiles::flipped(module, 21, 3), false},
        {"flipped bytes, seed 23", testfiles::flipped(module, 23, 3), false},
        {"cut off in its tree", module.left(module.size() - 10), false},
        {"a picture stating more than a module may hold", unpacksTooLarge, false},
        {"a file's data starting inside another's", testfiles::moduleWithABlockInsideAnother(), false},
        {"a sound library whose pictures state more than a million pixels", everyPictureLibrary(pictureOverTheCap()),
         true, "Bitmap image is not valid."},
        {"a sound library whose tab strips are stored top-down, 24 bits",
         ownPicturesWithTabs([](const QImage &tab) { return testfiles::topDownBmp(tab, 24); }), true},
        {"a sound library whose tab strips are stored top-down, 32 bits",
         ownPicturesWithTabs([](const QImage &tab) { return testfiles::topDownBmp(tab, 32); }), true},
        {"a sound library whose tab strips are run-length encoded, 8 bits",
         ownPicturesWithTabs([](const QImage &tab) {
             return testfiles::windowsBitmap(tab.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither),
                                             {testfiles::BitmapLayout::info, 8, testfiles::BitmapLayout::rle8});
         }),
         true},
        {"a sound library whose tab strips have V5 headers, 32 bits with alpha",
         ownPicturesWithTabs([](const QImage &tab) {
             return testfiles::windowsBitmap(tab, {testfiles::BitmapLayout::v5, 32, testfiles::BitmapLayout::bitfields});
         }),
         true},
        {"a sound library whose tab strips have V5 headers, 32 bits uncompressed stating an alpha mask",
         ownPicturesWithTabs([](const QImage &tab) {
             return testfiles::windowsBitmap(tab.convertToFormat(QImage::Format_ARGB32), {testfiles::BitmapLayout::v5, 32});
         }),
         true},
        // Read after tab strips with alpha, Qt's reader would take the progress picture's
        // colour masks from what those left in memory.
        {"a library whose progress picture's header states 200 bytes, laid out as a core header",
         ownPicturesReplaced([](const QString &name, const QByteArray &bytes) {
             if (name.startsWith(QLatin1String("WIZARD_HEADER_TAB")))
                 return testfiles::windowsBitmap(QImage::fromData(bytes).convertToFormat(QImage::Format_ARGB32),
                                                 {testfiles::BitmapLayout::v5, 32, testfiles::BitmapLayout::bitfields});
             return name == QLatin1String("PROGRESSS_CONTAINEREMPTY")
                 ? testfiles::coreBitmapStatingHeaderSize(200, qRgb(0, 0x80, 0x80))
                 : bytes;
         }),
         true, "Bitmap image is not valid."},
        {"a sound library whose tab strips have OS/2 core headers",
         ownPicturesWithTabs([](const QImage &tab) {
             return testfiles::windowsBitmap(tab, {testfiles::BitmapLayout::os2Core, 24});
         }),
         true},
        {"a sound library whose tab strips are GIFs larger than their headers state",
         ownPicturesWithTabs([](const QImage &) { return testfiles::onePixelGif({4000, 4000}, qRgb(0, 0, 0)); }), true,
         "Bitmap image is not valid."},
        {"a sound library whose tab strips are icons understating their PNGs",
         ownPicturesWithTabs([](const QImage &) { return iconUnderstatingItsPng(); }), true,
         "Bitmap image is not valid."},
        // A PNG reader would inflate and keep each text chunk, about 40 MB a chunk.
        {"a sound library with a PNG carrying compressed text among its progress pictures",
         ownPicturesWith(QStringLiteral("PROGRESSS_CONTAINEREMPTY"), testfiles::pngWithCompressedText(10, 7900000)), true,
         "Bitmap image is not valid."},
    };
    for (const Case &c : cases) {
        placeLibrary(c.library);
        QProcess::ExitStatus status = QProcess::CrashExit;
        int exitCode = -1;
        QString errors;
        const QString shown = start(&status, &exitCode, &errors);
        EXPECT_EQ(status, QProcess::NormalExit) << c.what << '\n' << errors.toStdString();
        EXPECT_EQ(exitCode, 0) << c.what << '\n' << errors.toStdString();
        EXPECT_TRUE(shown.contains(QLatin1String("\nclosed=1\n"))) << c.what << '\n' << shown.toStdString();
        const QLatin1String messageKey("message=");
        QStringList messages;
        for (const QString &line : shown.split(u'\n'))
            if (line.startsWith(messageKey))
                messages << line.mid(messageKey.size());
        messages.removeDuplicates();
        EXPECT_EQ(messages.join(u'|').toStdString(), c.message) << c.what << ": shown to the user\n" << shown.toStdString();
        const QString loaded = c.loaded ? libraryPath() : QString();
        EXPECT_TRUE(shown.contains(QStringLiteral("\nthemeLibrary=%1\n").arg(loaded)))
            << c.what << ": " << (c.loaded ? "loaded" : "the program's own pictures") << '\n' << shown.toStdString();
    }
}
