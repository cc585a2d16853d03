/*
 * Checks that a plain widget, once shown, reports itself visible.
 */
#include <gtest/gtest.h>

#include <QWidget>

TEST(Skeleton, WidgetsWorkOffscreen)
{
    QWidget w;
    w.setWindowTitle(QStringLiteral("QVZ - Dispersa"));
    w.show();
    EXPECT_TRUE(w.isVisible());
}
