/*
 * Checks how glyph strips are cut into state images and shared in cached lists, how glyph and
 * caption are placed, and how the tool and speed buttons react to mouse, groups and accelerators
 * and paint themselves. makeStrip gives each slice one plain colour, so reading a single pixel
 * tells which slice a state used. Tests that need a visible window build a Form, which also holds
 * the cursor away from the buttons until it is destroyed. Painting tests set distinct colours
 * first, render the button to a QImage and compare pixels with those colours.
 */
#include "KitTestSupport.h"
#include "vexaAdvToolButton.h"
#include "vexaSpeedButton.h"

#include <QEnterEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A strip of COUNT images of SIZE x SIZE, image k filled with kSliceColors[k] and
// a one-pixel olive frame (the transparent colour taken from the bottom-left pixel).
const QRgb kSliceColors[5] = {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200), qRgb(200, 200, 0),
                              qRgb(0, 200, 200)};

// The count may be at most 5, the length of kSliceColors, and size at least 3 for a slice to have
// an interior. A negative width stands for count * size, so makeStrip(5, 16) is 80 x 16.
std::unique_ptr<TBitmap> makeStrip(int count, int size, int width = -1)
{
    QImage image(width < 0 ? count * size : width, size, QImage::Format_RGB32);
    image.fill(qRgb(128, 128, 0));
    for (int k = 0; k < count; ++k) {
        // Running from 1 to size - 2 leaves the olive frame, and with it the bottom-left pixel.
        // With size 16 the colour covers 1 to 14, so the centre at 8 is inside it.
        for (int y = 1; y < size - 1; ++y)
            for (int x = 1; x < size - 1 && k * size + x < image.width(); ++x)
                image.setPixel(k * size + x, y, kSliceColors[k]);
    }
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->setImage(image);
    return bitmap;
}

QRgb centreOfStateImage(TvexaButtonGlyph &glyph, TvexaButtonState state)
{
    // CreateButtonGlyph has to run first, since it makes the image on demand and returns its index
    // in GlyphList(). The glyph must have a strip, as the index is -1 without one.
    const int index = glyph.CreateButtonGlyph(state, true);
    const QImage &image = glyph.GlyphList()->image(index);
    return image.pixel(image.width() / 2, image.height() / 2) | 0xFF000000u;
}

void sendEnter(QWidget *w)
{
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)));
    QCoreApplication::sendEvent(w, &event);
}

void sendLeave(QWidget *w)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(w, &event);
}

// A shown form holding buttons, with the cursor placed away from them.
struct Form
{
    Form()
    {
        form.resize(300, 100);
        form.show();
        const QPoint away(-1000, -1000);
        classlib::setCursorPosForTesting(&away);
    }
    // The cursor position is set through a free function and not on the form, so it must be reset
    // here or it could carry over into later tests.
    ~Form() { classlib::setCursorPosForTesting(nullptr); }

    // The form is the Qt parent and deletes the button, so tests hold plain pointers. Group 0
    // means no group. The button is shown explicitly because Qt does not show a child added to a
    // visible parent.
    TvexaAdvToolButton *button(int x, int group = 0)
    {
        auto *b = new TvexaAdvToolButton(&form);
        b->setGeometry(x, 10, 60, 30);
        b->setGroupIndex(group);
        b->setCaption(QStringLiteral("Step"));
        b->show();
        return b;
    }

    QWidget form;
};

} // namespace

TEST(GlyphCache, StripSizeDecidesTheNumberOfImages)
{
    // The count becomes width / height when that divides evenly and gives at most 5: 125 / 25 is 5
    // and 100 / 25 is 4. 150 / 25 is 6 and ends as 1, while 130 is no multiple of 25, so the 3 set
    // before survives.
    struct Case { int width, height, before, after; };
    const Case cases[] = {
        {125, 25, 1, 5}, // five square images
        {150, 25, 1, 1}, // six would be too many: one image
        {100, 25, 1, 4},
        {25, 25, 3, 1},
        {130, 25, 3, 3}, // not a multiple of the height: the count stays
    };
    for (const Case &c : cases) {
        TvexaButtonGlyph glyph;
        // Set before the bitmap, because setGlyph works the count out again from the bitmap's
        // size.
        glyph.setNumGlyphs(TvexaNumGlyphs(c.before));
        QImage image(c.width, c.height, QImage::Format_RGB32);
        image.fill(Qt::red);
        TBitmap bitmap;
        bitmap.setImage(image);
        glyph.setGlyph(bitmap);
        EXPECT_EQ(glyph.NumGlyphs(), c.after) << c.width << "x" << c.height;
    }

    TvexaAdvToolButton button;
    button.setNumGlyphs(7);
    EXPECT_EQ(button.NumGlyphs(), 5);
}

TEST(GlyphCache, StatesTakeTheirSliceWithFallbacks)
{
    // In these cases a state uses its own slice if the strip has it and slice 0 otherwise. bsDown
    // has slice 2, so two images are too few for it; bsHot has slice 4, so it falls back with
    // four.
    struct Case { int images; TvexaButtonState state; int slice; };
    const Case cases[] = {
        {5, bsUp, 0},   {5, bsDown, 2},      {5, bsExclusive, 3}, {5, bsHot, 4},
        {4, bsHot, 0},  {2, bsDown, 0},      {3, bsDown, 2},      {1, bsExclusive, 0},
        {4, bsExclusive, 3},
    };
    for (const Case &c : cases) {
        TvexaButtonGlyph glyph;
        glyph.setGlyph(*makeStrip(c.images, 16));
        glyph.setNumGlyphs(TvexaNumGlyphs(c.images));
        EXPECT_EQ(centreOfStateImage(glyph, c.state), kSliceColors[c.slice])
            << c.images << " images, state " << c.state;
    }
    // A pressed button with fewer than three images shares the up image.
    TvexaButtonGlyph two;
    two.setGlyph(*makeStrip(2, 16));
    // Compares list indices, not colours: equal indices show that the second state added no entry
    // of its own.
    EXPECT_EQ(two.CreateButtonGlyph(bsDown, true), two.CreateButtonGlyph(bsUp, true));
    // No strip, no image.
    TvexaButtonGlyph empty;
    EXPECT_EQ(empty.CreateButtonGlyph(bsUp, true), -1);
}

TEST(GlyphCache, ListsAreSharedPerImageSizeAndFreedWithTheirLastGlyph)
{
    // The cache exists only while glyphs use it, so a glyph left over from an earlier test would
    // fail here. The inner block makes sure that all glyphs are destroyed before the last check.
    ASSERT_EQ(GlyphCache(), nullptr);
    {
        auto a = std::make_unique<TvexaButtonGlyph>();
        auto b = std::make_unique<TvexaButtonGlyph>();
        auto c = std::make_unique<TvexaButtonGlyph>();
        a->setGlyph(*makeStrip(5, 16));
        b->setGlyph(*makeStrip(1, 16));
        c->setGlyph(*makeStrip(1, 24));
        // Images are made by these calls, one for each state asked for. a adds two and b one to
        // the 16 x 16 list, which gives the count of 3 below; c opens a second list for 24 x 24.
        a->CreateButtonGlyph(bsUp, true);
        a->CreateButtonGlyph(bsHot, true);
        b->CreateButtonGlyph(bsUp, true);
        c->CreateButtonGlyph(bsUp, true);
        ASSERT_NE(GlyphCache(), nullptr);
        EXPECT_EQ(a->GlyphList(), b->GlyphList());
        EXPECT_NE(a->GlyphList(), c->GlyphList());
        EXPECT_EQ(GlyphCache()->Count(), 2);
        // This plain pointer stays valid after a is destroyed only because b still has an image in
        // the same list.
        TvexaGlyphList *shared = a->GlyphList();
        EXPECT_EQ(shared->Count(), 3);

        // A released slot is reused before the list grows.
        a.reset();
        EXPECT_EQ(shared->Count(), 1);
        auto d = std::make_unique<TvexaButtonGlyph>();
        d->setGlyph(*makeStrip(1, 16));
        d->CreateButtonGlyph(bsUp, true);
        EXPECT_EQ(d->GlyphList(), shared);
        // Destroying a freed two of the three slots. d takes one of them, so the capacity is still
        // 3 and not 4.
        EXPECT_EQ(shared->Capacity(), 3);

        // A new strip gives its images back at once.
        c->setGlyph(*makeStrip(1, 16));
        EXPECT_EQ(GlyphCache()->Count(), 1);
    }
    EXPECT_EQ(GlyphCache(), nullptr);
}

TEST(GlyphButtonLayout, MarginAndSpacingArithmetic)
{
    struct Case
    {
        const char *name;
        TSpeedButton::TButtonLayout layout;
        int margin, spacing;
        QSize glyph, text;
        bool rtl;
        QPoint glyphPos;
        TRect text_;
    };
    const TRect client{10, 20, 110, 80}; // 100 x 60
    // First case: the glyph is at x = 10 + 4 and y = 20 + (60 - 16) / 2 = 42, the text at x = 14 +
    // 16 + 4 = 34. Both -1: 60 - 16 - 14 leaves 30, hence gaps of 10. Margin -1: the group is 16 +
    // 4 + 30 = 50 wide and starts at 10 + 25 = 35. Spacing -1: 100 - 10 - 16 leaves 74, and (74 -
    // 30) / 2 = 22 puts the text at 58.
    const Case cases[] = {
        {"fixed, glyph left", blGlyphLeft, 4, 4, {16, 16}, {30, 14}, false, {14, 42}, {34, 43, 64, 57}},
        {"fixed, glyph right", blGlyphRight, 4, 4, {16, 16}, {30, 14}, false, {90, 42}, {56, 43, 86, 57}},
        {"right to left swaps", blGlyphLeft, 4, 4, {16, 16}, {30, 14}, true, {90, 42}, {56, 43, 86, 57}},
        {"both -1, glyph top: three equal gaps", blGlyphTop, -1, -1, {16, 16}, {30, 14}, false, {52, 30},
         {45, 56, 75, 70}},
        {"margin -1 centres the group", blGlyphLeft, -1, 4, {16, 16}, {30, 14}, false, {35, 42}, {55, 43, 85, 57}},
        {"spacing -1 splits the rest", blGlyphLeft, 10, -1, {16, 16}, {30, 14}, false, {20, 42}, {58, 43, 88, 57}},
        {"glyph bottom", blGlyphBottom, 2, 3, {16, 16}, {30, 14}, false, {52, 62}, {45, 45, 75, 59}},
        {"no caption: no spacing", blGlyphLeft, -1, 10, {16, 16}, {0, 0}, false, {52, 42}, {68, 50, 68, 50}},
    };
    for (const Case &c : cases) {
        // With an empty text the spacing counts as 0: (100 - 16) / 2 = 42 puts the glyph at x =
        // 52, where a spacing of 10 would give 47.
        const kit::ButtonLayout l =
            kit::CalcButtonLayout(client, QPoint(0, 0), c.glyph, c.text, c.layout, c.margin, c.spacing, c.rtl);
        EXPECT_EQ(l.GlyphPos, c.glyphPos) << c.name;
        EXPECT_EQ(l.TextBounds, c.text_) << c.name << ": " << l.TextBounds.Left << "," << l.TextBounds.Top << ","
                                         << l.TextBounds.Right << "," << l.TextBounds.Bottom;
    }
    // The offset of a pressed button moves both.
    const kit::ButtonLayout shifted =
        kit::CalcButtonLayout(client, QPoint(1, 1), {16, 16}, {30, 14}, blGlyphLeft, 4, 4, false);
    EXPECT_EQ(shifted.GlyphPos, QPoint(15, 43));
}

TEST(GlyphButton, HoverShowsTheHotImageOnlyWithFiveImages)
{
    Form f;
    TvexaAdvToolButton *five = f.button(0);
    five->setGlyph(*makeStrip(5, 16));
    TvexaAdvToolButton *one = f.button(100);
    one->setGlyph(*makeStrip(1, 16));
    int entered = 0, exited = 0;
    five->OnMouseEnter = [&](QObject *) { ++entered; };
    five->OnMouseExit = [&](QObject *) { ++exited; };

    sendEnter(five);
    EXPECT_EQ(five->State(), bsHot);
    EXPECT_TRUE(five->MouseInControl());
    sendEnter(one);
    EXPECT_EQ(one->State(), bsUp);
    sendLeave(five);
    EXPECT_EQ(five->State(), bsUp);
    EXPECT_FALSE(five->MouseInControl());
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(exited, 1);
}

TEST(GlyphButton, PressDragOutAndBackThenReleaseClicks)
{
    Form f;
    TvexaAdvToolButton *b = f.button(0);
    int clicks = 0;
    b->OnClick = [&](QObject *) { ++clicks; };

    // QTest delivers these events to b itself even when the point lies outside it, as a mouse grab
    // would. Points are in the button's own coordinates, so x = 200 is beyond its width of 60.
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(b->State(), bsDown);
    QTest::mouseMove(b, QPoint(200, 5));
    EXPECT_EQ(b->State(), bsUp);
    QTest::mouseMove(b, QPoint(6, 6));
    EXPECT_EQ(b->State(), bsDown);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(b->State(), bsUp);
    EXPECT_FALSE(b->Down());

    // Released outside: no click.
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(b, QPoint(200, 5));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(200, 5));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(b->State(), bsUp);

    // A disabled parent swallows the click.
    f.form.setEnabled(false);
    // Click() is called directly, so the rule also holds for clicks that do not come from the
    // mouse. Only the form was disabled; Qt treats its children as disabled too.
    b->Click();
    EXPECT_EQ(clicks, 1);
}

TEST(GlyphButton, GroupKeepsOneButtonDown)
{
    Form f;
    TvexaAdvToolButton *a = f.button(0, 1);
    TvexaAdvToolButton *b = f.button(70, 1);
    TvexaAdvToolButton *other = f.button(140, 2);
    other->setDown(true);

    QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(a->Down());
    EXPECT_EQ(a->State(), bsExclusive);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(b->Down());
    EXPECT_FALSE(a->Down());
    EXPECT_EQ(a->State(), bsUp);
    EXPECT_TRUE(other->Down()) << "another group is left alone";

    // The down button of a group without AllowAllUp stays down.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(b->Down());
    // Lifting the down button from code is refused as well; setting another button of the group
    // down is what lifts it.
    b->setDown(false);
    EXPECT_TRUE(b->Down());
    a->setDown(true);
    EXPECT_FALSE(b->Down());

    // With AllowAllUp a click releases it; the group takes the pressed button's setting.
    b->setAllowAllUp(true);
    b->setDown(true);
    EXPECT_FALSE(a->Down());
    EXPECT_TRUE(a->AllowAllUp());
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(b->Down());

    // Without a group a button cannot be down.
    TvexaAdvToolButton *loose = f.button(210, 0);
    loose->setDown(true);
    EXPECT_FALSE(loose->Down());
}

TEST(GlyphButton, DisabledButtonPaintsDisabledAndIgnoresThePress)
{
    Form f;
    TvexaAdvToolButton *b = f.button(0);
    int clicks = 0;
    b->OnClick = [&](QObject *) { ++clicks; };
    b->setEnabled(false);
    kittest::render(b);
    EXPECT_EQ(b->State(), bsDisabled);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 0);
    b->setEnabled(true);
    kittest::render(b);
    EXPECT_EQ(b->State(), bsUp);
}

TEST(GlyphButtonPainting, DisabledSingleImageIsEmbossedAndCaptionDrawnTwice)
{
    Form f;
    TvexaAdvToolButton *b = f.button(0);
    b->resize(80, 30);
    b->setTransparent(false);
    b->setButtonUpColor(clYellow);
    b->setLayout(blGlyphLeft);
    b->setMargin(2);
    b->setSpacing(4);
    // A black square on olive: its outline is what the relief shows.
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(qRgb(128, 128, 0));
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x)
            image.setPixel(x, y, qRgb(0, 0, 0));
    TBitmap strip;
    strip.setImage(image);
    b->setGlyph(strip);
    // Despite their names, these colours apply here to a button that is up: it is disabled and was
    // never set down.
    b->setButtonDownDisabledForeTextColor(clRed);
    b->setButtonDownDisabledBackTextColor(clBlue);
    b->setEnabled(false);

    const QImage shot = kittest::render(b);
    // Square button: the content starts one pixel in; the glyph is centred vertically.
    const QPoint g(1 + 2, 1 + (28 - 16 + 1) / 2);
    // The ink covers 4 to 11 both ways. (5, 5) lies inside it, (12, 12) is reached only by the
    // copy shifted one pixel down and right, and (1, 1) is olive in both copies.
    EXPECT_EQ(shot.pixel(g + QPoint(5, 5)), kittest::rgbOf(clBtnShadow)) << "ink in shadow";
    EXPECT_EQ(shot.pixel(g + QPoint(12, 12)), kittest::rgbOf(clBtnHighlight)) << "relief one pixel down-right";
    EXPECT_EQ(shot.pixel(g + QPoint(1, 1)), kittest::rgbOf(clYellow)) << "background shows through";

    // The glyph ends at x = 3 + 15 = 18, so a scan from 20 leaves it out. Only pixels of the exact
    // colour count, not blended edges of letters.
    int red = 0, blue = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 20; x < shot.width(); ++x) {
            red += shot.pixel(x, y) == qRgb(255, 0, 0);
            blue += shot.pixel(x, y) == qRgb(0, 0, 255);
        }
    EXPECT_GT(red, 5) << "caption";
    EXPECT_GT(blue, 5) << "its shadow";
}

TEST(GlyphButtonPainting, RoundedEdgeCutsCornersUnlessTheSideIsFlat)
{
    Form f;
    TvexaAdvToolButton *b = f.button(0);
    b->resize(40, 20);
    b->setCaption(QString());
    b->setTransparent(false);
    b->setButtonEdgeStyle(esRounded);
    b->setDrawDormantUpBorders(true);
    b->setButtonBackgroundColor(clWhite);
    b->setButtonUpColor(clYellow);
    b->setDormantUpTopBorderColor(clRed);
    b->setDormantUpLeftBorderColor(clLime);
    b->setDormantUpBottomBorderColor(clBlue);
    b->setDormantUpRightBorderColor(clFuchsia);

    struct Case { TButtonFlatSide side; QPoint at; TColor color; };
    // The button is 40 x 20, so its last pixel is (39, 19). When rounded, the top line is straight
    // from x = 4 to 35 and drops one row beside that, as (3, 1) and (36, 1) show. Beside a flat
    // side the corner is filled and belongs to one border: top left to the top, bottom left to the
    // left, top right to the right, bottom right to the bottom.
    const Case cases[] = {
        {fsNone, {0, 0}, clWhite},      {fsNone, {1, 0}, clWhite},   {fsNone, {2, 1}, clRed},
        {fsNone, {3, 1}, clRed},        {fsNone, {4, 0}, clRed},     {fsNone, {35, 0}, clRed},
        {fsNone, {36, 1}, clRed},       {fsNone, {1, 2}, clLime},    {fsNone, {0, 4}, clLime},
        {fsNone, {0, 15}, clLime},      {fsNone, {39, 4}, clFuchsia}, {fsNone, {3, 19}, clBlue},
        {fsNone, {20, 10}, clYellow},   {fsNone, {39, 19}, clWhite},
        {fsLeft, {0, 0}, clRed},        {fsLeft, {0, 19}, clLime},   {fsLeft, {39, 0}, clWhite},
        {fsTop, {38, 0}, clRed},        {fsTop, {39, 0}, clFuchsia}, {fsRight, {39, 19}, clBlue},
    };
    for (const Case &c : cases) {
        b->setButtonFlatSide(c.side);
        const QImage shot = kittest::render(b);
        EXPECT_EQ(shot.pixel(c.at), kittest::rgbOf(c.color))
            << "side " << c.side << " at " << c.at.x() << "," << c.at.y();
    }
}

TEST(GlyphButton, CaptionAcceleratorClicksFromAnywhereInTheWindow)
{
    QWidget window;
    auto *bar = new QWidget(&window);
    auto *help = new TvexaAdvToolButton(bar);
    help->setCaption(QStringLiteral("&Help"));
    auto *other = new TvexaAdvToolButton(bar);
    other->setGeometry(40, 0, 30, 20);
    other->setCaption(QStringLiteral("Back && forth"));
    int helpClicks = 0, otherClicks = 0;
    help->OnClick = [&](QObject *) { ++helpClicks; };
    other->OnClick = [&](QObject *) { ++otherClicks; };
    window.show();
    window.activateWindow();
    // Qt runs shortcuts for the active window only, so without activation the key checks would
    // prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QTest::keyClick(&window, Qt::Key_H, Qt::AltModifier);
    EXPECT_EQ(helpClicks, 1);
    QTest::keyClick(&window, Qt::Key_F, Qt::AltModifier); // "&&" is a plain ampersand
    EXPECT_EQ(otherClicks, 0);

    // Disabled, or on a disabled parent, the accelerator does nothing.
    help->setEnabled(false);
    QTest::keyClick(&window, Qt::Key_H, Qt::AltModifier);
    // Enabled again before the parent is disabled, so that only the parent can hold back the next
    // key press.
    help->setEnabled(true);
    bar->setEnabled(false);
    QTest::keyClick(&window, Qt::Key_H, Qt::AltModifier);
    bar->setEnabled(true);
    EXPECT_EQ(helpClicks, 1);

    // A new caption brings its own accelerator and drops the old one.
    help->setCaption(QStringLiteral("E&xit"));
    QTest::keyClick(&window, Qt::Key_H, Qt::AltModifier);
    EXPECT_EQ(helpClicks, 1);
    QTest::keyClick(&window, Qt::Key_X, Qt::AltModifier);
    EXPECT_EQ(helpClicks, 2);
}

TEST(GlyphButton, OptimalWidthIsCaptionPlusTwoMargins)
{
    // Without a usable font the caption could measure 0, and the width checks would then say
    // little; the check on text guards against that.
    classlib::registerFallbackFonts();
    TvexaAdvToolButton b;
    b.setCaption(QStringLiteral("Configure Setup"));
    const int text = QFontMetrics(b.Font()->toQFont()).horizontalAdvance(b.Caption());
    EXPECT_GT(text, 0);
    EXPECT_EQ(b.GetOptimalWidth(4), text + 8);
    EXPECT_EQ(b.GetOptimalWidth(0), text);
}

TEST(GlyphButtonPainting, SpeedButtonFramesItselfWhileHoveredOrDisabled)
{
    QWidget form;
    auto *b = new TvexaSpeedButton(&form);
    b->resize(30, 20);
    b->setEnabledTopBorderColor(clRed);
    b->setEnabledLeftBorderColor(clLime);
    b->setEnabledBottomBorderColor(clBlue);
    b->setEnabledRightBorderColor(clFuchsia);
    b->setDisabledTopBorderColor(clNavy);
    b->setDisabledLeftBorderColor(clNavy);
    b->setDisabledBottomBorderColor(clNavy);
    b->setDisabledRightBorderColor(clNavy);
    struct Edge { QPoint at; TColor color; };
    // On this 30 x 20 button the left border owns the top-left corner and the bottom border the
    // bottom-right one.
    const Edge hovered[] = {{{5, 0}, clRed}, {{0, 0}, clLime}, {{0, 5}, clLime}, {{5, 19}, clBlue},
                            {{29, 5}, clFuchsia}, {{29, 19}, clBlue}};

    QImage shot = kittest::render(b);
    EXPECT_NE(shot.pixel(5, 0), kittest::rgbOf(clRed)) << "no frame while the mouse is away";
    sendEnter(b);
    shot = kittest::render(b);
    for (const Edge &e : hovered)
        EXPECT_EQ(shot.pixel(e.at), kittest::rgbOf(e.color)) << e.at.x() << "," << e.at.y();
    sendLeave(b);
    b->setEnabled(false);
    shot = kittest::render(b);
    EXPECT_NE(shot.pixel(5, 0), kittest::rgbOf(clNavy)) << "disabled borders are off by default";
    b->setDrawDisabledBorders(true);
    shot = kittest::render(b);
    EXPECT_EQ(shot.pixel(5, 0), kittest::rgbOf(clNavy));
    EXPECT_EQ(shot.pixel(29, 5), kittest::rgbOf(clNavy));
}
