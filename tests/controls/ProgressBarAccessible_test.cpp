// What a screen reader learns of the image progress bar: a progress bar whose value
// interface gives its position and range, read out in percent in steps of a hundredth
// of the range, or a busy bar with no value while the indeterminate block slides.
#include "ImageProgressBar.h"

#include "AccessibleEventRecorder.h"

#include <gtest/gtest.h>

#include <QAccessible>

namespace {

struct Values { int current; int minimum; int maximum; };

// Answers -1 three times when there is no value interface, which differs from the three zeros of a
// busy bar.
Values valuesOf(TImageProgressBar &bar)
{
    QAccessibleValueInterface *value = QAccessible::queryAccessibleInterface(&bar)->valueInterface();
    if (!value)
        return {-1, -1, -1};
    return {value->currentValue().toInt(), value->minimumValue().toInt(), value->maximumValue().toInt()};
}

} // namespace

TEST(ImageProgressBarAccessibility, IsANamedProgressBarWithItsRangeAndPosition)
{
    // The position is set last because it is clamped to the range in force: -7 would become 0 on
    // the default range of 0 to 100.
    struct Case { int min; int max; int position; Values seen; };
    const Case cases[] = {
        {0, 100, 0, {0, 0, 100}},
        {0, 100, 37, {37, 0, 100}},
        {10, 20, 20, {20, 10, 20}},
        {-10, -5, -7, {-7, -10, -5}},
    };
    for (const Case &c : cases) {
        TImageProgressBar bar;
        bar.setAccessibleName(QStringLiteral("Build progress"));
        bar.setMax(c.max);
        bar.setMin(c.min);
        bar.setPosition(c.position);
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&bar);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::ProgressBar);
        EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Build progress"));
        EXPECT_FALSE(a->state().busy);
        const Values v = valuesOf(bar);
        EXPECT_EQ(v.current, c.seen.current) << c.position;
        EXPECT_EQ(v.minimum, c.seen.minimum) << c.position;
        EXPECT_EQ(v.maximum, c.seen.maximum) << c.position;
        // Read only: a screen reader cannot move it, to either end of the range.
        for (int other : {c.min, c.max}) {
            // At least one of the two ends differs from the current position in every case, so a
            // write that got through would be noticed.
            a->valueInterface()->setCurrentValue(other);
            EXPECT_EQ(bar.Position(), c.position) << "set to " << other;
        }
    }
}

TEST(ImageProgressBarAccessibility, IndeterminateModeIsBusyWithoutAValueAndSendsNoValueEvents)
{
    TImageProgressBar bar;
    testsupport::AccessibleEventRecorder recorder;
    bar.setPosition(40);
    // One change of position sends exactly one event, and the event carries the new value.
    ASSERT_EQ(recorder.of(&bar, QAccessible::ValueChanged).size(), 1);
    EXPECT_EQ(recorder.of(&bar, QAccessible::ValueChanged).first().value.toInt(), 40);

    // Clearing the recorder before each change of mode lets the counts below cover that change
    // alone.
    recorder.events.clear();
    bar.setFakeProgress(true);
    const auto entered = recorder.of(&bar, QAccessible::StateChanged);
    ASSERT_EQ(entered.size(), 1);
    EXPECT_TRUE(entered.first().changed.busy);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&bar)->state().busy);
    // 150 steps are more than the 101 positions of the range, so the loop passes Max and wraps to
    // Min at least once, wherever it starts.
    for (int i = 0; i < 150; ++i)
        bar.setPosition(bar.Position() == bar.Max() ? bar.Min() : bar.Position() + 1);
    EXPECT_TRUE(recorder.of(&bar, QAccessible::ValueChanged).isEmpty()) << "the sliding block is no value";
    // The value interface stays in place while the bar is busy, but reads 0 for position and both
    // limits although the position keeps moving.
    const Values busy = valuesOf(bar);
    EXPECT_EQ(busy.current, 0);
    EXPECT_EQ(busy.minimum, 0);
    EXPECT_EQ(busy.maximum, 0);

    recorder.events.clear();
    bar.setFakeProgress(false);
    bar.setPosition(bar.Min());
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(&bar)->state().busy);
    ASSERT_EQ(recorder.of(&bar, QAccessible::StateChanged).size(), 1);
    // The number of value events on the way back is left open. What counts is that the last one
    // carries the position the bar ends on.
    ASSERT_FALSE(recorder.of(&bar, QAccessible::ValueChanged).isEmpty());
    EXPECT_EQ(recorder.of(&bar, QAccessible::ValueChanged).last().value.toInt(), 0);
    const Values after = valuesOf(bar);
    EXPECT_EQ(after.current, 0);
    EXPECT_EQ(after.minimum, 0);
    EXPECT_EQ(after.maximum, 100);
}

// The text is the distance from the minimum as a share of the range, cut to a whole number: -7 in
// -10..-5 is 3 of 5, so 60%, and 5 of 1000 is half a percent, so 0%. The step is the range divided
// by 100 and may be a fraction, as 3 / 100 = 0.03, although positions are whole numbers.
TEST(ImageProgressBarAccessibility, ReadsOutTheShareOfItsRangeInPercentWithAHundredthOfTheRangeAsItsStep)
{
    struct Case { int min; int max; int position; double step; const char *text; };
    const Case cases[] = {
        {0, 100, 0, 1, "0%"},
        {0, 100, 37, 1, "37%"},
        {0, 100, 100, 1, "100%"},
        {0, 3, 2, 0.03, "66%"},       // whole percents, cut short
        {0, 1000, 5, 10, "0%"},
        {10, 20, 15, 0.1, "50%"},     // of the range, not of the maximum
        {-10, -5, -7, 0.05, "60%"},
        {5, 5, 5, 0, "100%"},         // an empty range is full
    };
    // A new bar for each case, so no range or position carries over from the case before.
    for (const Case &c : cases) {
        TImageProgressBar bar;
        bar.setMax(c.max);
        bar.setMin(c.min);
        bar.setPosition(c.position);
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&bar);
        EXPECT_DOUBLE_EQ(a->valueInterface()->minimumStepSize().toDouble(), c.step) << c.min << ".." << c.max;
        EXPECT_EQ(a->text(QAccessible::Value), QLatin1String(c.text)) << c.min << ".." << c.max << " at " << c.position;
    }
}

TEST(ImageProgressBarAccessibility, ABusyBarHasNoValueTextAndNoStep)
{
    TImageProgressBar bar;
    bar.setPosition(40);
    bar.setFakeProgress(true);
    // The same interface is kept through both changes of mode, so it has to read the bar's state
    // at each query and not when it was made.
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&bar);
    // Both ends of the range are included, so neither "0%" nor "100%" may slip out while the bar
    // is busy.
    for (int position : {0, 40, 100}) {
        bar.setPosition(position);
        EXPECT_TRUE(a->text(QAccessible::Value).isEmpty()) << position;
        EXPECT_EQ(a->valueInterface()->minimumStepSize().toDouble(), 0) << position;
    }

    bar.setFakeProgress(false);
    bar.setPosition(bar.Min());
    // Text and step return with ordinary mode: the default range of 0 to 100 gives a step of 1.
    EXPECT_EQ(a->text(QAccessible::Value), QStringLiteral("0%"));
    EXPECT_EQ(a->valueInterface()->minimumStepSize().toDouble(), 1);
}
