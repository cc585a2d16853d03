/*
 * Runs the kit-render program as a child process and checks the pictures it writes. Its path is
 * compiled in through KIT_RENDER_PATH; without that macro the file contains no tests. Both tests
 * go through runProbe and walk the table kShots, which must have one entry for each file the
 * program prints.
 */
#include "KitTestSupport.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef KIT_RENDER_PATH

namespace {

// A width of 0 means the width is not checked. The text flag marks pictures with a caption, which
// are compared differently at double scale.
struct Shot { const char *file; int width; int height; bool text; };
const Shot kShots[] = {
    {"header-page1.png", 656, 87, true},    {"header-page2.png", 656, 87, true},
    {"footer-page1.png", 656, 40, true},    {"footer-page2.png", 656, 40, true},
    {"button-up.png", 0, 26, true},         {"button-hot.png", 0, 26, true},
    {"button-down.png", 0, 26, true},       {"button-exclusive.png", 0, 26, true},
    {"button-disabled.png", 0, 26, true},   {"progress-0.png", 400, 10, false},
    {"progress-50.png", 400, 10, false},    {"progress-100.png", 400, 10, false},
    {"progress-indeterminate.png", 400, 10, false},
};

// Runs the probe into OUT with the screen scaled by SCALE; answers the files it printed.
QStringList runProbe(const QString &out, const char *scale)
{
    QProcess probe;
    // The child inherits the whole environment except for the scale, which is set even for 1, so a
    // scale factor in the caller's environment has no effect.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QLatin1String(scale));
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(KIT_RENDER_PATH), {out});
    // waitForFinished also answers false when the program could not start. ADD_FAILURE is used
    // because the ASSERT macros need a function returning void; the empty list then fails the
    // callers' count.
    if (!probe.waitForFinished(120000) || probe.exitCode() != 0) {
        ADD_FAILURE() << "kit-render at scale " << scale << ": " << probe.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromLocal8Bit(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(KitRenderProbe, WritesOnePictureOfEachPiece)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Only a path so far: the program has to create the directory itself.
    const QString out = dir.filePath(QStringLiteral("shots"));
    const QStringList printed = runProbe(out, "1");
    EXPECT_EQ(printed.size(), qsizetype(std::size(kShots)));
    for (const Shot &s : kShots) {
        const QImage image(QDir(out).filePath(QLatin1String(s.file)));
        ASSERT_FALSE(image.isNull()) << s.file;
        if (s.width) {
            EXPECT_EQ(image.width(), s.width) << s.file;
        }
        EXPECT_EQ(image.height(), s.height) << s.file;
    }

    QProcess usage;
    // Without an output directory the program must refuse with exit code 2.
    usage.start(QStringLiteral(KIT_RENDER_PATH), {});
    ASSERT_TRUE(usage.waitForFinished(120000));
    EXPECT_EQ(usage.exitCode(), 2);
}

TEST(KitRenderProbe, ScaledScreenGivesTwiceTheDetailNotTwiceThePixels)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir plain(dir.filePath(QStringLiteral("x1"))), scaled(dir.filePath(QStringLiteral("x2")));
    ASSERT_EQ(runProbe(plain.path(), "1").size(), qsizetype(std::size(kShots)));
    ASSERT_EQ(runProbe(scaled.path(), "2").size(), qsizetype(std::size(kShots)));
    for (const Shot &s : kShots) {
        const QImage once(plain.filePath(QLatin1String(s.file)));
        const QImage twice(scaled.filePath(QLatin1String(s.file)));
        ASSERT_FALSE(once.isNull()) << s.file;
        // Has to hold before the comparison, which reads a block of 2 x 2 pixels in the large
        // picture for each pixel of the small one.
        ASSERT_EQ(twice.size(), once.size() * 2) << s.file;
        // Pictures from resources may only be doubled; a caption drawn at full
        // resolution has detail no doubled picture has.
        const kittest::DoubledComparison c = kittest::compareWithDoubled(once, twice, s.text ? once.rect() : QRect());
        // For text the whole picture is the skipped area, so only finer detail is counted and must
        // appear in more than 20 logical pixels. Otherwise the area is empty and every pixel must
        // be an exact doubling.
        if (s.text)
            EXPECT_GT(c.finerInside, 20) << s.file;
        else
            EXPECT_EQ(c.differentOutside, 0) << s.file;
    }
}

#endif
