// A screen reader's press on a speed button or a link label: the call answers before
// the click, which follows from the event loop only while the control still exists and
// is enabled, both at the press and when the click runs.
#include "LinkLabel.h"
#include "QueuedCalls.h"
#include "SpeedButton.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QWidget>

#include <functional>

namespace {

// A control of one kind in WINDOW that counts its clicks in CLICKS.
struct Kind
{
    const char *name;
    std::function<QWidget *(QWidget *window, int &clicks)> make;
};

const Kind kKinds[] = {
    {"speed button",
     [](QWidget *window, int &clicks) -> QWidget * {
         auto *button = new TSpeedButton(window);
         button->setCaption(QStringLiteral("&Next"));
         button->OnClick = [&clicks](QObject *) { ++clicks; };
         return button;
     }},
    {"link label",
     [](QWidget *window, int &clicks) -> QWidget * {
         auto *label = new classlib::LinkLabel(window);
         label->setText(QStringLiteral("<a href=\"#\">Start Over</a>"));
         QObject::connect(label, &classlib::LinkLabel::clicked, [&clicks] { ++clicks; });
         return label;
     }},
};

void press(QWidget *control)
{
    QAccessible::queryAccessibleInterface(control)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
}

} // namespace

TEST(AccessiblePress, AnswersAtOnceAndClicksFromTheEventLoop)
{
    for (const Kind &kind : kKinds) {
        QWidget window;
        int clicks = 0;
        QWidget *control = kind.make(&window, clicks);
        press(control);
        EXPECT_EQ(clicks, 0) << kind.name << ": clicked inside the press";
        ASSERT_TRUE(testsupport::runQueuedCalls()) << kind.name;
        EXPECT_EQ(clicks, 1) << kind.name;
    }
}

TEST(AccessiblePress, DropsTheClickOfAControlDisabledOrGoneBeforeTheEventLoopRuns)
{
    using Change = std::function<void(QWidget *window, QWidget *control)>;
    const Change nothing = [](QWidget *, QWidget *) {};
    struct Case { const char *name; Change atPress; Change meanwhile; };
    const Case cases[] = {
        {"disabled", nothing, [](QWidget *, QWidget *control) { control->setEnabled(false); }},
        {"its window disabled", nothing, [](QWidget *window, QWidget *) { window->setEnabled(false); }},
        {"destroyed", nothing, [](QWidget *, QWidget *control) { delete control; }},
        // A disabled control refuses the press itself, whatever becomes of it later.
        {"disabled at the press, enabled again", [](QWidget *, QWidget *control) { control->setEnabled(false); },
         [](QWidget *, QWidget *control) { control->setEnabled(true); }},
        {"its window disabled at the press, enabled again", [](QWidget *window, QWidget *) { window->setEnabled(false); },
         [](QWidget *window, QWidget *) { window->setEnabled(true); }},
    };
    for (const Kind &kind : kKinds) {
        for (const Case &c : cases) {
            QWidget window;
            int clicks = 0;
            QWidget *control = kind.make(&window, clicks);
            c.atPress(&window, control);
            press(control);
            c.meanwhile(&window, control);
            ASSERT_TRUE(testsupport::runQueuedCalls()) << kind.name << ", " << c.name;
            EXPECT_EQ(clicks, 0) << kind.name << ", " << c.name;
        }
    }
}
