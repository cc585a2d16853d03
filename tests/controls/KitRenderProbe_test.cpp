#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef KIT_RENDER_PATH

TEST(KitRenderProbe, WritesOnePictureOfEachPiece)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("shots"));
    QProcess probe;
    probe.start(QStringLiteral(KIT_RENDER_PATH), {out});
    ASSERT_TRUE(probe.waitForFinished(120000));
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();

    struct Shot { const char *file; int width; int height; };
    const Shot shots[] = {
        {"header-page1.png", 656, 87},      {"header-page2.png", 656, 87},   {"footer-page1.png", 656, 40},
        {"footer-page2.png", 656, 40},      {"button-up.png", 0, 26},        {"button-hot.png", 0, 26},
        {"button-down.png", 0, 26},         {"button-exclusive.png", 0, 26}, {"button-disabled.png", 0, 26},
        {"progress-0.png", 400, 10},        {"progress-50.png", 400, 10},    {"progress-100.png", 400, 10},
        {"progress-indeterminate.png", 400, 10},
    };
    const QStringList printed = QString::fromLocal8Bit(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(printed.size(), qsizetype(std::size(shots)));
    for (const Shot &s : shots) {
        const QImage image(QDir(out).filePath(QLatin1String(s.file)));
        ASSERT_FALSE(image.isNull()) << s.file;
        if (s.width) {
            EXPECT_EQ(image.width(), s.width) << s.file;
        }
        EXPECT_EQ(image.height(), s.height) << s.file;
    }

    QProcess usage;
    usage.start(QStringLiteral(KIT_RENDER_PATH), {});
    ASSERT_TRUE(usage.waitForFinished(120000));
    EXPECT_EQ(usage.exitCode(), 2);
}

#endif
