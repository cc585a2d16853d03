/*
 * Checks the image progress bar from two sides: the arithmetic of range, position and percent, and
 * the pixels it paints. Repaints are counted by a subclass that overrides Invalidate. For
 * painting, dress gives each part a picture of its own colour, and expectRow renders the bar and
 * samples single pixels, so a colour tells which part was drawn there.
 */
#include "ImageProgressBar.h"
#include "KitTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Counts the repaints the bar asks for.
class CountingBar : public TImageProgressBar
{
public:
    // Tests set this back to 0 after preparing the bar, so that repaints caused by the preparation
    // do not count.
    int repaints = 0;

protected:
    void Invalidate() override
    {
        ++repaints;
        TImageProgressBar::Invalidate();
    }
};

// No expected pixel has the colour kFace, so a sampled spot left unpainted by the pictures fails.
const TColor kEmpty = clSilver, kLeftEmpty = clGray, kRightEmpty = clBlack, kFilled = clBlue, kLeftFilled = clNavy,
             kRightFilled = clTeal, kBarEdge = clYellow, kFace = clWhite;

void give(TPicture *picture, int width, TColor color)
{
    QImage image(width, 10, QImage::Format_RGB32);
    image.fill(toQColor(color));
    picture->Bitmap().setImage(image);
}

// The edges are 2 pixels wide on a bar of 100, which leaves 96 inner pixels, x 2 to 97, for the
// filling.
void dress(TImageProgressBar &bar)
{
    bar.resize(100, 10);
    bar.setColor(kFace);
    give(bar.PicContainerEmpty(), 1, kEmpty);
    give(bar.PicContainerLeftEdgeEmpty(), 2, kLeftEmpty);
    give(bar.PicContainerRightEdgeEmpty(), 2, kRightEmpty);
    give(bar.PicContainerFilled(), 1, kFilled);
    give(bar.PicContainerLeftEdgeFilled(), 2, kLeftFilled);
    give(bar.PicContainerRightEdgeFilled(), 2, kRightFilled);
    give(bar.PicBarRightEdge(), 1, kBarEdge);
}

struct Pixel { int x; TColor color; };

// Row 5 is the middle of the 10 pixel high bar, and one rendering serves all pixels of a call.
void expectRow(TImageProgressBar &bar, std::initializer_list<Pixel> pixels, const char *what)
{
    const QImage shot = kittest::render(&bar);
    for (const Pixel &p : pixels)
        EXPECT_EQ(shot.pixel(p.x, 5), kittest::rgbOf(p.color)) << what << ", x " << p.x;
}

} // namespace

TEST(ImageProgressBar, RangeAndPositionClampEachOther)
{
    // The steps share one bar, and each starts from what the last one left. Max 20 pulls the
    // position from 33 down to 20; Min 30 then lies above Max and pushes both Max and position up
    // to 30. An empty range counts as 100 percent.
    struct Step { const char *op; int value; int min, max, position, percent; };
    const Step steps[] = {
        {"Position", 150, 0, 100, 100, 100},
        {"Position", -5, 0, 100, 0, 0},
        {"Position", 33, 0, 100, 33, 33},
        {"Max", 50, 0, 50, 33, 66},
        {"Max", 20, 0, 20, 20, 100},
        {"Min", 30, 30, 30, 30, 100},
        {"Min", -10, -10, 30, 30, 100},
        {"Max", -10, -10, -10, -10, 100},
        {"Max", 0, -10, 0, -10, 0},
    };
    TImageProgressBar bar;
    for (const Step &s : steps) {
        bar.setProperty(s.op, s.value);
        EXPECT_EQ(bar.Min(), s.min) << s.op << " " << s.value;
        EXPECT_EQ(bar.Max(), s.max) << s.op << " " << s.value;
        EXPECT_EQ(bar.Position(), s.position) << s.op << " " << s.value;
        EXPECT_EQ(bar.Percent(), s.percent) << s.op << " " << s.value;
    }
    TImageProgressBar stepping;
    stepping.StepIt();
    stepping.StepBy(-3);
    // StepIt advances by the default step of 10, and StepBy takes negative amounts: 10 - 3 = 7.
    EXPECT_EQ(stepping.Position(), 7);
}

TEST(ImageProgressBar, PercentAndFilledWidthAreExactQuotients)
{
    // Positions whose quotient a double product would land just below the whole number.
    CountingBar bar;
    bar.resize(100, 10);
    for (const int position : {29, 57, 58, 100}) {
        bar.setPosition(position);
        EXPECT_EQ(bar.Percent(), position);
        // With no pictures set, the filled width equals the position. Were 29 cut to 28 pixels,
        // going back to 28 would change nothing and no repaint would follow.
        bar.repaints = 0;
        bar.setPosition(position - 1); // one pixel less on a 100 pixel bar
        EXPECT_EQ(bar.repaints, 1) << "from " << position;
    }
}

// The callback runs only when the percent changes. Entering the mode takes it from 40 to 0, moving
// to 90 inside the mode leaves it at 0, and leaving the mode brings out the 90 that was kept.
TEST(ImageProgressBar, PercentIsZeroWhileIndeterminateAndAnnouncedOnChange)
{
    TImageProgressBar bar;
    int changes = 0;
    bar.OnPercentChange = [&](QObject *) { ++changes; };
    bar.setPosition(40);
    EXPECT_EQ(changes, 1);
    bar.setFakeProgress(true);
    EXPECT_EQ(bar.Percent(), 0);
    EXPECT_EQ(changes, 2);
    bar.setPosition(90);
    EXPECT_EQ(bar.Percent(), 0);
    EXPECT_EQ(changes, 2);
    bar.setFakeProgress(false);
    EXPECT_EQ(bar.Percent(), 90);
    EXPECT_EQ(changes, 3);
}

// The filled width is cut to whole pixels: on 50 pixels, positions 1, 2 and 3 give 0, 1 and 1.
TEST(ImageProgressBar, RepaintsOnlyWhenTheFilledWidthChanges)
{
    CountingBar bar;
    bar.resize(50, 10);
    bar.repaints = 0;
    bar.setPosition(1); // first width: 0 pixels, but the first one counts
    EXPECT_EQ(bar.repaints, 1);
    bar.setPosition(2); // 1 pixel
    EXPECT_EQ(bar.repaints, 2);
    bar.setPosition(3); // still 1 pixel
    EXPECT_EQ(bar.repaints, 2);
    bar.setPosition(3);
    bar.setTickWidth(bar.TickWidth());
    EXPECT_EQ(bar.repaints, 2);
    // A different tick width repaints even in ordinary mode, where the filled width stays the
    // same.
    bar.setTickWidth(10);
    EXPECT_EQ(bar.repaints, 3);
}

TEST(ImageProgressBarPainting, OrdinaryModeFillsFromTheLeft)
{
    TImageProgressBar bar;
    dress(bar);
    bar.setPosition(0);
    expectRow(bar, {{0, kLeftEmpty}, {1, kLeftEmpty}, {2, kEmpty}, {50, kEmpty}, {97, kEmpty}, {98, kRightEmpty}},
              "at Min");
    // At either end the cap of the filled part is not drawn: x 97 shows the plain filling here,
    // and x 2 the empty picture at Min.
    bar.setPosition(100);
    expectRow(bar, {{0, kLeftFilled}, {2, kFilled}, {50, kFilled}, {97, kFilled}, {99, kRightFilled}}, "at Max");
    // Half way: 48 of the 96 inner pixels, the end cap on the last of them.
    bar.setPosition(50);
    expectRow(bar, {{0, kLeftFilled}, {2, kFilled}, {48, kFilled}, {49, kBarEdge}, {50, kEmpty}, {99, kRightEmpty}},
              "half way");
}

// The block's left edge is M = share * (bar width + tick width) - tick width. It runs from -40 at
// Min to 100 at Max, so the block is wholly out of sight at both ends.
TEST(ImageProgressBarPainting, IndeterminateBlockSlidesAcross)
{
    TImageProgressBar bar;
    dress(bar);
    bar.setTickWidth(40);
    bar.setFakeProgress(true);
    bar.setPosition(0);
    expectRow(bar, {{0, kLeftEmpty}, {2, kEmpty}, {50, kEmpty}, {99, kRightEmpty}}, "block outside on the left");
    // M = 50 / 100 * 140 - 40 = 30: the block spans 30..70 with filled caps.
    bar.setPosition(50);
    expectRow(bar, {{29, kEmpty}, {30, kLeftFilled}, {31, kLeftFilled}, {32, kFilled}, {67, kFilled},
                    {68, kRightFilled}, {69, kRightFilled}, {70, kEmpty}},
              "in the middle");
    // M = -26: the block enters from the left edge, without a left cap.
    bar.setPosition(10);
    // The block ends at -26 + 40 = 14, so its right cap covers 12 and 13. The filling is drawn
    // over the bar's own left edge.
    expectRow(bar, {{0, kFilled}, {11, kFilled}, {12, kRightFilled}, {13, kRightFilled}, {14, kEmpty}}, "entering");
    bar.setPosition(100);
    expectRow(bar, {{50, kEmpty}, {97, kEmpty}}, "gone to the right");
    // M = 70 / 100 * 165 - 40 = 75.5 exactly, which goes to the even 76.
    bar.resize(125, 10);
    bar.setPosition(70);
    expectRow(bar, {{75, kEmpty}, {76, kLeftFilled}, {77, kLeftFilled}, {78, kFilled}}, "half way rounds to even");
    bar.resize(100, 10);
    // No range, no block.
    bar.setMax(0);
    // Min and Max are both 0, so there is no share to place the block by.
    expectRow(bar, {{50, kEmpty}}, "empty range");
}
