/*
 * Checks the helpers that disable groups of controls, work out the desktop's work area, switch a
 * window's system menu and deliver pending events. The TvexaDisableList tests queue objects with
 * Add, lock them with DoDisable and restore them with DoEnable, looking at real widgets and
 * actions after each step. Most desktop tests first install a made-up layout with
 * setDesktopLayout, which DesktopFixture removes again after each of them. The rest act on real
 * windows and objects and, like all code that creates widgets, need a running QApplication.
 */
#include "vexaVCLTools.h"
#include "vexaWindowTools.h"

#include "Desktop.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

TEST(DisableList, RestoresEachObjectsOwnStateAndKeepsDisabledOnesDisabled)
{
    // Owns both buttons as their parent. The list is declared later and so is destroyed first,
    // while the buttons still exist.
    QWidget form;
    auto *next = new QPushButton(QStringLiteral("Next"), &form);
    auto *back = new QPushButton(QStringLiteral("Back"), &form);
    back->setEnabled(false);
    QAction build(QStringLiteral("Build"));
    QAction help(QStringLiteral("Help"));
    help.setEnabled(false);

    TvexaDisableList list;
    // The element type is spelled out because buttons and actions have different pointer types,
    // from which none can be deduced.
    for (QObject *object : std::initializer_list<QObject *>{next, back, &build, &help})
        list.Add(object);
    EXPECT_TRUE(next->isEnabled()) << "adding disables nothing";

    list.DoDisable();
    EXPECT_TRUE(list.Disabled());
    EXPECT_FALSE(next->isEnabled());
    EXPECT_FALSE(back->isEnabled());
    EXPECT_FALSE(build.isEnabled());
    EXPECT_FALSE(help.isEnabled());

    list.DoEnable();
    EXPECT_FALSE(list.Disabled());
    EXPECT_TRUE(next->isEnabled());
    EXPECT_FALSE(back->isEnabled()) << "was disabled before";
    EXPECT_TRUE(build.isEnabled());
    EXPECT_FALSE(help.isEnabled()) << "was disabled before";
    // Nothing stays remembered after the restore, so the next lock starts afresh.
    EXPECT_EQ(list.DisabledCount(), 0u);
}

TEST(DisableList, OtherObjectsAndNullAreIgnored)
{
    QObject component;
    QTimer timer;
    TvexaDisableList list;
    list.Add(&component);
    list.Add(&timer);
    list.Add(nullptr);
    // Only widgets and actions can be disabled here; a plain QObject, a timer and null never reach
    // the queue.
    EXPECT_EQ(list.QueuedCount(), 0u);
    list.DoDisable();
    EXPECT_TRUE(list.Disabled()) << "set even when nothing was queued";
    EXPECT_EQ(list.DisabledCount(), 0u);
}

TEST(DisableList, ASecondDoDisableDiscardsTheQueue)
{
    QWidget form;
    auto *first = new QPushButton(&form);
    auto *later = new QPushButton(&form);
    TvexaDisableList list;
    list.Add(first);
    list.DoDisable();
    list.Add(later);
    // The list is already locked, so this call empties the queue without touching "later". The
    // entry for "first" is still remembered from the first call, which is why DoEnable below can
    // restore it.
    list.DoDisable();
    EXPECT_FALSE(first->isEnabled());
    EXPECT_TRUE(later->isEnabled()) << "queued while disabled: neither disabled nor remembered";
    EXPECT_EQ(list.QueuedCount(), 0u);
    list.DoEnable();
    EXPECT_TRUE(first->isEnabled());
    EXPECT_TRUE(later->isEnabled());
    // The discarded entry is not restored by a later lock either.
    later->setEnabled(false);
    list.DoDisable();
    list.DoEnable();
    EXPECT_FALSE(later->isEnabled());
}

TEST(DisableList, AnObjectAddedTwiceIsHandledPerEntryAndEnableWithoutDisableOnlyClearsTheFlag)
{
    QPushButton button;
    TvexaDisableList list;
    list.DoEnable();
    EXPECT_FALSE(list.Disabled());
    list.Add(&button);
    // The second entry may meet a button that the first has already disabled. If it recorded that
    // state and restored it last, the button would stay disabled, which the final check rules out.
    list.Add(&button);
    list.DoDisable();
    EXPECT_EQ(list.DisabledCount(), 2u);
    list.DoEnable();
    EXPECT_TRUE(button.isEnabled());
}

TEST(DisableList, AChildOfADisabledPanelGetsItsOwnStateBack)
{
    QWidget form;
    auto *panel = new QWidget(&form);
    // A Qt child reports itself disabled while its parent is, although its own setting is still
    // enabled.
    auto *button = new QPushButton(panel);
    panel->setEnabled(false);
    ASSERT_FALSE(button->isEnabled()) << "inherits the panel's state";
    TvexaDisableList list;
    // Queued while isEnabled() is false only because of the panel. A list that saved that answer
    // would leave the button disabled for good, even after the panel is enabled again below.
    list.Add(button);
    list.Add(panel);
    list.DoDisable();
    list.DoEnable();
    panel->setEnabled(true);
    EXPECT_TRUE(button->isEnabled()) << "its own Enabled was true all along";
}

TEST(DisableList, AnObjectDestroyedWhileDisabledIsSkipped)
{
    auto button = std::make_unique<QPushButton>();
    TvexaDisableList list;
    list.Add(button.get());
    list.DoDisable();
    // The list still holds an entry for the button, so DoEnable has to notice that the object is
    // gone before it uses it.
    button.reset();
    list.DoEnable();
    EXPECT_FALSE(list.Disabled());
}

namespace {

struct DesktopFixture : testing::Test
{
    // An empty optional takes the made-up layout away. gtest runs this even after a failed check,
    // so no layout leaks into the test that uses the real screen.
    void TearDown() override { winapi::setDesktopLayout(std::nullopt); }
};

} // namespace

TEST_F(DesktopFixture, WorkAreaForEachTaskbarEdge)
{
    const QRect screen(0, 0, 1024, 768);
    struct Case { const char *edge; QRect available; QRect taskbar; QRect work; };
    // The taskbar is the strip that the available area leaves free. For the left edge 1024 - 984 =
    // 40, so it is 40 wide at x 0 and the work area starts at x 40. For the bottom 768 - 728 = 40,
    // so it starts at y 728.
    const Case cases[] = {
        {"left, 40 wide", QRect(40, 0, 984, 768), QRect(0, 0, 40, 768), QRect(40, 0, 984, 768)},
        {"top", QRect(0, 30, 1024, 738), QRect(0, 0, 1024, 30), QRect(0, 30, 1024, 738)},
        {"right", QRect(0, 0, 964, 768), QRect(964, 0, 60, 768), QRect(0, 0, 964, 768)},
        {"bottom", QRect(0, 0, 1024, 728), QRect(0, 728, 1024, 40), QRect(0, 0, 1024, 728)},
    };
    for (const Case &c : cases) {
        winapi::setDesktopLayout(winapi::desktopLayoutFrom(screen, c.available));
        EXPECT_TRUE(IsTaskbarAlwaysVisible()) << c.edge;
        EXPECT_EQ(GetTaskbarRect(), c.taskbar) << c.edge;
        EXPECT_EQ(GetWorkArea(), c.work) << c.edge;
    }
}

TEST_F(DesktopFixture, WorkAreaOfAPrimaryScreenAwayFromTheOrigin)
{
    // The primary screen to the right of another one: its edges are its own, not the desktop's.
    const QRect screen(1920, 0, 1280, 1024);
    struct Case { const char *edge; QRect available; QRect work; };
    // The screen spans x 1920 to 3199. With the taskbar on the right, 1280 - 1220 = 60 columns are
    // taken from x 3140 on, and the work area still starts at 1920. Treating 0 as the screen's
    // left edge would get these rows wrong.
    const Case cases[] = {
        {"left, 40 wide", QRect(1960, 0, 1240, 1024), QRect(1960, 0, 1240, 1024)},
        {"top", QRect(1920, 30, 1280, 994), QRect(1920, 30, 1280, 994)},
        {"right", QRect(1920, 0, 1220, 1024), QRect(1920, 0, 1220, 1024)},
        {"bottom", QRect(1920, 0, 1280, 984), QRect(1920, 0, 1280, 984)},
        {"auto-hidden", screen, screen},
    };
    for (const Case &c : cases) {
        winapi::setDesktopLayout(winapi::desktopLayoutFrom(screen, c.available));
        EXPECT_EQ(GetWorkArea(), c.work) << c.edge;
    }
}

TEST_F(DesktopFixture, AnAutoHiddenTaskbarLeavesTheWholeScreen)
{
    // The available area equals the screen, so no strip is left that could be a visible taskbar.
    winapi::setDesktopLayout(winapi::desktopLayoutFrom(QRect(0, 0, 1280, 1024), QRect(0, 0, 1280, 1024)));
    EXPECT_FALSE(IsTaskbarAlwaysVisible());
    EXPECT_EQ(GetWorkArea(), QRect(0, 0, 1280, 1024));
    // A taskbar that says it hides itself is ignored even when it has a place.
    winapi::setDesktopLayout(winapi::DesktopLayout{QRect(0, 0, 800, 600), QRect(0, 0, 40, 600), true});
    EXPECT_EQ(GetWorkArea(), QRect(0, 0, 800, 600));
}

TEST_F(DesktopFixture, AWideTaskbarAtTheTopLeftCornerIsHorizontal)
{
    // A square taskbar counts as vertical; one wider than high as horizontal.
    winapi::setDesktopLayout(winapi::DesktopLayout{QRect(0, 0, 800, 600), QRect(0, 0, 50, 50), false});
    // 50 by 50 is not wider than high, so it takes columns: x starts at 50 and 800 - 50 = 750
    // remain.
    EXPECT_EQ(GetWorkArea(), QRect(50, 0, 750, 600));
    winapi::setDesktopLayout(winapi::DesktopLayout{QRect(0, 0, 800, 600), QRect(0, 0, 51, 50), false});
    // One pixel wider, it takes rows instead: y starts at 50 and 600 - 50 = 550 remain.
    EXPECT_EQ(GetWorkArea(), QRect(0, 50, 800, 550));
}

TEST_F(DesktopFixture, TheRealScreenGivesAWorkAreaInsideIt)
{
    // No layout is installed here, so the result depends on the machine and only its place inside
    // the screen can be checked.
    const QRect work = GetWorkArea();
    const QRect screen = QApplication::primaryScreen()->geometry();
    EXPECT_FALSE(work.isEmpty());
    EXPECT_TRUE(screen.contains(work));
}

TEST(ShowSystemMenu, TogglesOnlyTheSystemMenuAndItsButtons)
{
    // The stay-on-top flag has nothing to do with the system menu; it is there to show that
    // unrelated flags survive.
    QWidget window(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    window.show();
    const Qt::WindowFlags before = window.windowFlags();
    // The buttons that live in the system menu leave with it.
    const Qt::WindowFlags menu = Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint;

    ShowSystemMenu(&window, false);
    EXPECT_EQ(window.windowFlags() & menu, Qt::WindowFlags());
    EXPECT_EQ(window.windowFlags() & ~menu, before & ~menu);
    // Qt hides a window when its flags are changed, so a visible window has to be shown again
    // afterwards.
    EXPECT_TRUE(window.isVisible());

    ShowSystemMenu(&window, false);
    EXPECT_EQ(window.windowFlags() & ~menu, before & ~menu) << "twice off changes nothing more";

    ShowSystemMenu(&window, true);
    // Exact equality also means that no maximize button appears, since the window never had one.
    EXPECT_EQ(window.windowFlags(), before);
    EXPECT_TRUE(window.isVisible());
}

TEST(ShowSystemMenu, AWindowWithStandardDecorationsGetsThemBack)
{
    QWidget window;
    window.setWindowFlags(Qt::Window);
    ShowSystemMenu(&window, false);
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowSystemMenuHint));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowTitleHint));
    EXPECT_FALSE(window.isVisible()) << "a hidden window is not shown";
    ShowSystemMenu(&window, true);
    const Qt::WindowFlags standard = Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
        | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;
    // Compares just the standard bits, so further flags may be set.
    EXPECT_EQ(window.windowFlags() & standard, standard);
    ShowSystemMenu(nullptr, false);
}

TEST(PumpWindowMessages, DeliversPendingEvents)
{
    bool delivered = false;
    QObject receiver;
    // A queued call waits in the event queue of the receiver's thread, so "delivered" stays false
    // until events are processed, even though sender and receiver share a thread.
    QMetaObject::invokeMethod(&receiver, [&] { delivered = true; }, Qt::QueuedConnection);
    EXPECT_FALSE(delivered);
    PumpWindowMessages(nullptr);
    EXPECT_TRUE(delivered);
}
