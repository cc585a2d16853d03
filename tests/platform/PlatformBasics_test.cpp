/*
 * Checks the platform layer against fixture files and both a recorded and a real message box. The
 * executable-header reader gets whole, cut-off and out-of-range input, and a failure has to come
 * back as false or an empty value. One dialog test answers MessageDlg from a queue filled
 * beforehand; the other lets QtDialogService open its box and clicks it from a timer. The module
 * tests follow a handle from load through lookup to free.
 */
#include "Dialogs.h"
#include "PeImage.h"
#include "RecordingDialogService.h"
#include "ResourceModules.h"
#include "TestPaths.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using platform::PeImage;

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
        // This must stay an ASSERT, because the next check dereferences the optional.
        ASSERT_TRUE(resources.has_value()) << c.file;
        EXPECT_TRUE(image.rvaToOffset(resources->address, 16).has_value()) << c.file;
    }
}

TEST(PeImage, RejectsEveryTruncationOfTheHeadersWithoutReadingPastThem)
{
    QFile file(testpaths::fixture("pe/tunewright-x64.exe"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    PeImage reference;
    // The intact file has to load first, because its headersEnd() sets the limit of the loop; that
    // length itself is not tried.
    ASSERT_TRUE(reference.load(whole));
    // Every prefix shorter than the section table must fail cleanly.
    for (uint32_t length = 0; length < reference.headersEnd(); ++length) {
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
    // Starts two bytes before the end and asks for four, so the start is valid and only the end is
    // out of range.
    EXPECT_FALSE(image.bytesAt(uint64_t(image.data().size()) - 2, 4).has_value());
    // Offset plus length wraps round to 0 in 64 bits here, so a bounds check that only compared
    // the sum with the size would let it pass.
    EXPECT_FALSE(image.bytesAt(~uint64_t(0), 1).has_value());
}

TEST(Dialogs, VclFiltersBecomeQtFilters)
{
    struct Case { const char *vcl; const char *qt; };
    // A pattern already in the description is not added again, while "Pictures" gains its own,
    // with the semicolon turned into a space.
    const Case cases[] = {
        {"Executable (*.exe)|*.exe", "Executable (*.exe)"},
        {"MSI Package (*.msi)|*.msi|Any file (*.*)|*.*", "MSI Package (*.msi);;Any file (*.*)"},
        {"vexaImagePanelTheme Settings (*.thm)|*.thm", "vexaImagePanelTheme Settings (*.thm)"},
        {"Pictures|*.bmp;*.png", "Pictures (*.bmp *.png)"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::qtFilterFromVclFilter(QString::fromUtf8(c.vcl)), QString::fromUtf8(c.qt)) << c.vcl;
}

TEST(Dialogs, MessageDlgGoesThroughTheInstalledService)
{
    testsupport::RecordingDialogService dialogs;
    dialogs.messageAnswers.enqueue(mrYes);
    EXPECT_EQ(MessageDlg(QStringLiteral("Restore?"), mtConfirmation, msgButtons({mbYes, mbNo}), 5), mrYes);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Restore?"));
    EXPECT_EQ(dialogs.messages[0].type, mtConfirmation);
    EXPECT_TRUE(hasButton(dialogs.messages[0].buttons, mbNo));
    EXPECT_FALSE(hasButton(dialogs.messages[0].buttons, mbOK));
    EXPECT_EQ(dialogs.messages[0].helpContext, 5);
}

TEST(ResourceModules, LoadsFindsAndFreesAModule)
{
    const HMODULE module = platform::LoadResourceModule(testpaths::fixture("resources/test-module.rcc"));
    ASSERT_NE(module, HMODULE(0));
    EXPECT_EQ(platform::findResource(module, platform::kRtRcData, QStringLiteral("greeting")),
              QByteArray("hello from a module"));
    EXPECT_TRUE(platform::resourceExists(module, platform::kRtBitmap, QStringLiteral("SAMPLE")));
    EXPECT_FALSE(platform::findResource(module, platform::kRtRcData, QStringLiteral("MISSING")).has_value());
    // The module is still loaded here, yet its resources must not be found under handle 0.
    EXPECT_FALSE(platform::resourceExists(0, platform::kRtRcData, QStringLiteral("GREETING")));

    platform::FreeResourceModule(module);
    // The variable still holds the old handle value; after the free it must find nothing.
    EXPECT_FALSE(platform::findResource(module, platform::kRtRcData, QStringLiteral("GREETING")).has_value());
}

TEST(ResourceModules, MissingOrForeignFilesGiveNoModule)
{
    EXPECT_EQ(platform::LoadResourceModule(testpaths::fixture("resources/none.rcc")), HMODULE(0));
    EXPECT_EQ(platform::LoadResourceModule(testpaths::fixture("pe/stub.c")), HMODULE(0));
}

TEST(Dialogs, TheQtMessageBoxBreaksLinesWhereTheMessageHasCarriageReturns)
{
    struct Case { const char *text; const char *shown; };
    // In the second case \r\n gives one break and not two, the lone \r gives one, and the \n at
    // the end stays.
    const Case cases[] = {
        {"The folder is missing.\rCreate it?", "The folder is missing.\nCreate it?"},
        {"one\r\ntwo\rthree\n", "one\ntwo\nthree\n"},
        {"no break", "no break"},
    };
    for (const Case &c : cases) {
        QString shown;
        // Answers the box once it is up, whenever the event loop gets to it.
        QTimer answer;
        // showMessage does not return until the box is answered, so the click has to come from a
        // timer started beforehand. A tick that finds no visible box does nothing, and the next
        // one tries again 10 ms later.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible()) {
                    shown = box->text();
                    answer.stop();
                    box->button(QMessageBox::Ok)->click();
                }
        });
        answer.start(10);
        platform::QtDialogService service;
        platform::MessageRequest request;
        request.text = QString::fromUtf8(c.text);
        request.type = mtWarning;
        // The request names no buttons, so the click above relies on the default set having OK.
        EXPECT_EQ(service.showMessage(request), mrOk) << c.text;
        EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.text;
    }
}
