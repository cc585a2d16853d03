// The dialog service: filters, the installed service and Qt's message box.
#include "Dialogs.h"
#include "RecordingDialogService.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
TEST(Dialogs, VclFiltersBecomeQtFilters)
{
    struct Case { const char *vcl; const char *qt; };
    // A pattern the description already shows is not added again, while "Pictures|*.bmp;*.png"
    // gains it, with the semicolon turned into a space.
    const Case cases[] = {
        {"Executable (*.exe)|*.exe", "Executable (*.exe)"},
        {"MSI Package (*.msi)|*.msi|Any file (*.*)|*.*", "MSI Package (*.msi);;Any file (*.*)"},
        {"vexaImagePanelTheme Settings (*.thm)|*.thm", "vexaImagePanelTheme Settings (*.thm)"},
        {"Pictures|*.bmp;*.png", "Pictures (*.bmp *.png)"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(classlib::qtFilterFromVclFilter(QString::fromUtf8(c.vcl)), QString::fromUtf8(c.qt)) << c.vcl;
}

TEST(Dialogs, MessageDlgGoesThroughTheInstalledService)
{
    testsupport::RecordingDialogService dialogs;
    // Queued before the call, since MessageDlg returns this answer.
    dialogs.messageAnswers.enqueue(mrYes);
    EXPECT_EQ(MessageDlg(QStringLiteral("Restore?"), mtConfirmation, msgButtons({mbYes, mbNo}), 5), mrYes);
    // Stops the test here if nothing was recorded, as the lines below index the first message.
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Restore?"));
    EXPECT_EQ(dialogs.messages[0].type, mtConfirmation);
    EXPECT_TRUE(hasButton(dialogs.messages[0].buttons, mbNo));
    EXPECT_FALSE(hasButton(dialogs.messages[0].buttons, mbOK));
    EXPECT_EQ(dialogs.messages[0].helpContext, 5);
}

TEST(Dialogs, TheQtMessageBoxBreaksLinesWhereTheMessageHasCarriageReturns)
{
    struct Case { const char *text; const char *shown; };
    // A carriage return with its line feed counts as one break, so the second text shows three
    // breaks, not four.
    const Case cases[] = {
        {"The folder is missing.\rCreate it?", "The folder is missing.\nCreate it?"},
        {"one\r\ntwo\rthree\n", "one\ntwo\nthree\n"},
        {"no break", "no break"},
    };
    for (const Case &c : cases) {
        QString shown;
        // Answers the box once it is up, whenever the event loop gets to it.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible()) {
                    shown = box->text();
                    // The timer repeats every 10 ms until it finds a visible box; stopped before
                    // the click, it cannot answer twice.
                    answer.stop();
                    box->button(QMessageBox::Ok)->click();
                }
        });
        answer.start(10);
        classlib::QtDialogService service;
        // The buttons stay at their default, which has to include OK for the click above to find
        // one.
        classlib::MessageRequest request;
        request.text = QString::fromUtf8(c.text);
        request.type = mtWarning;
        EXPECT_EQ(service.showMessage(request), mrOk) << c.text;
        EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.text;
    }
}
