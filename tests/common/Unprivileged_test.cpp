// The shared way to run a check without root's privileges really drops them: a check
// that a folder cannot be written means nothing when it runs as root.
#include "Unprivileged.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

TEST(Unprivileged, ARerunTestCannotWriteAFolderWithoutWritePermission)
{
    RUN_THIS_TEST_UNPRIVILEGED();
    EXPECT_NE(::geteuid(), 0u);
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString locked = temp.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QFile file(locked + QStringLiteral("/new"));
    EXPECT_FALSE(file.open(QIODevice::WriteOnly));
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(Unprivileged, AProgramRunsAsAnotherUserThanRootAndSeesOnlyWhatIsHandedOver)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString target = temp.filePath(QStringLiteral("written"));
    const testsupport::UnprivilegedRun denied =
        testsupport::runAsUnprivileged(QStringLiteral("touch"), {target});
    if (!denied.ran())
        GTEST_SKIP() << denied.skipReason.toStdString();
    if (!testsupport::isUnprivileged()) {
        // The temporary folder is root's own: nobody may not write into it...
        EXPECT_NE(denied.exitCode, 0);
        EXPECT_FALSE(QFile::exists(target));
        ASSERT_TRUE(testsupport::handOver(temp.path()));
    }
    // ...until it is handed over.
    const testsupport::UnprivilegedRun id = testsupport::runAsUnprivileged(QStringLiteral("id"), {QStringLiteral("-u")});
    EXPECT_EQ(id.exitCode, 0);
    EXPECT_NE(id.output.trimmed(), "0");
    EXPECT_EQ(testsupport::runAsUnprivileged(QStringLiteral("touch"), {target}).exitCode, 0);
    EXPECT_TRUE(QFile::exists(target));
}
