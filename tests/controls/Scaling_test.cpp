// The kit on a scaled screen: shapes and pictures land on the same logical pixels as
// at the plain resolution, and text uses the finer device pixels.
#include "ImageProgressBar.h"
#include "KitTestSupport.h"
#include "vexaAdvToolButton.h"
#include "vexaImagePanel.h"
#include "vexaWizardBitmaps.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A 16 x 16 glyph: a blue square on olive, the colour that becomes see-through.
TBitmap *glyph()
{
    // The bitmap is filled on the first call only, while it is still empty. Later calls hand out
    // the same static object, so callers must not delete it or draw on it.
    static TBitmap bitmap;
    if (bitmap.Empty()) {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(toQColor(clOlive));
        // The loops cover 3 to 12 both ways, so the square is 10 x 10 and leaves an olive border
        // three pixels wide: 16 - 3 - 10 = 3.
        for (int y = 3; y < 13; ++y)
            for (int x = 3; x < 13; ++x)
                image.setPixel(x, y, toQColor(clBlue).rgb());
        bitmap.setImage(image);
    }
    return &bitmap;
}

// The common ground of the button scenes: each takes this button and changes only what it is
// about. The form is the parent and deletes the button.
TvexaAdvToolButton *captionButton(QWidget *form)
{
    auto *b = new TvexaAdvToolButton(form);
    b->resize(120, 26);
    b->setCaption(QStringLiteral("Configure &Setup"));
    // Red is kept for the caption. The faces and borders use other colours, which lets the test
    // find the text area by colour alone.
    b->Font()->setColor(clRed);
    b->setTransparent(false);
    b->setButtonUpColor(clYellow);
    b->setButtonBackgroundColor(clWhite);
    b->setDrawDormantUpBorders(true);
    b->setDormantUpTopBorderColor(clLime);
    b->setDormantUpLeftBorderColor(clLime);
    b->setDormantUpBottomBorderColor(clNavy);
    b->setDormantUpRightBorderColor(clNavy);
    return b;
}

// One widget to compare at two resolutions. MAKE builds it as a child of the form it is given, so
// it lives as long as that form.
struct Scene
{
    const char *name;
    std::function<QWidget *(QWidget *form)> make;
    // The caption's colours; none for a scene without text.
    std::initializer_list<TColor> ink;
};

// A colour listed as ink should serve the caption alone. If a border or face had it too, the area
// excused as text would spread over shapes that must match exactly.
const Scene kScenes[] = {
    {"square button with glyph and caption",
     [](QWidget *form) {
         TvexaAdvToolButton *b = captionButton(form);
         b->setGlyph(*glyph());
         return b;
     },
     {clRed}},
    {"rounded button, filled by flood fill",
     [](QWidget *form) {
         TvexaAdvToolButton *b = captionButton(form);
         b->setButtonEdgeStyle(esRounded);
         return b;
     },
     {clRed}},
    {"disabled caption with its shadow",
     [](QWidget *form) {
         // A disabled caption is looked for in two colours, one for the text and one for its
         // shadow, so the red set by captionButton is not in this scene's ink.
         TvexaAdvToolButton *b = captionButton(form);
         b->setButtonDownDisabledForeTextColor(clMaroon);
         b->setButtonDownDisabledBackTextColor(clAqua);
         b->setEnabled(false);
         return b;
     },
     {clMaroon, clAqua}},
    {"push-button frame",
     [](QWidget *form) {
         TvexaAdvToolButton *b = captionButton(form);
         b->setFlat(false);
         return b;
     },
     {clRed}},
    {"panel bands with a caption",
     [](QWidget *form) {
         auto *panel = new TvexaImagePanel(form);
         auto *theme = new TvexaImagePanelTheme(form);
         theme->setBackgroundColor(clYellow);
         theme->setTopMarginColor(clWhite);
         theme->setTopMarginTopBorderColor(clLime);
         theme->setTopMarginBottomBorderColor(clNavy);
         theme->setBottomMarginTopBorderColor(clPurple);
         theme->CaptionFont()->setColor(clRed);
         panel->setTheme(theme);
         panel->resize(200, 60);
         panel->Margins()->setTopMarginHeight(24);
         panel->setCaption(QStringLiteral("Dispersa"));
         panel->setCaptionVisible(true);
         return panel;
     },
     {clRed}},
    {"progress bar half way",
     [](QWidget *form) {
         auto *bar = new TImageProgressBar(form);
         bar->resize(200, 10);
         bar->setColor(clWhite);
         LoadProgressBarPictures(bar);
         bar->setPosition(50);
         return bar;
     },
     {}},
};

} // namespace

TEST(KitScaling, TwiceTheResolutionKeepsShapesInPlaceAndDrawsTextFiner)
{
    classlib::registerFallbackFonts();
    for (const Scene &scene : kScenes) {
        // Each scene gets a form of its own, which deletes the scene's widgets at the end of the
        // round.
        QWidget form;
        form.resize(300, 100);
        QWidget *widget = scene.make(&form);
        // The same widget is rendered both times, so the ratio is the only thing that differs
        // between the pictures.
        const QImage once = kittest::render(widget, 1);
        const QImage twice = kittest::render(widget, 2);
        // The comparison pairs each plain pixel with a block of 2 x 2, so sizes must agree first:
        // 120 x 26 has to become 240 x 52.
        ASSERT_EQ(twice.size(), once.size() * 2) << scene.name;

        // Text may end a pixel apart at the finer resolution; everything else must
        // be exactly the plain picture, each pixel doubled: no blur, no shift.
        const QRect text = kittest::areaOf(once, scene.ink, 2);
        const kittest::DoubledComparison c = kittest::compareWithDoubled(once, twice, text);
        EXPECT_EQ(c.differentOutside, 0) << scene.name;
        // A scene without ink has no caption to look for. Its whole picture has been compared by
        // now, and the remaining checks concern text.
        if (scene.ink.size() == 0)
            continue;
        ASSERT_FALSE(text.isEmpty()) << scene.name << ": the caption is drawn";
        // A caption drawn at the plain resolution and then enlarged would show no finer pixels
        // here, so at least 21 are asked for.
        EXPECT_GT(c.finerInside, 20) << scene.name << ": the caption uses the device pixels";
        for (TColor ink : scene.ink)
            EXPECT_FALSE(kittest::areaOf(twice, {ink}).isEmpty()) << scene.name << ": caption keeps its colours";
    }
}

// Probes single pixels of a rounded button: outside the corner, on the outline and within it. A
// fill that leaked through the outline would turn a white corner yellow.
TEST(KitScaling, RoundedButtonFillsOnlyItsInsideAtAnyRatio)
{
    QWidget form;
    auto *b = new TvexaAdvToolButton(&form);
    b->resize(40, 20);
    b->setTransparent(false);
    b->setButtonEdgeStyle(esRounded);
    b->setDrawDormantUpBorders(true);
    b->setButtonBackgroundColor(clWhite);
    b->setButtonUpColor(clYellow);
    // The names must match declared properties: with any other name, setProperty merely adds a
    // dynamic property to the object and colours nothing.
    for (const char *side : {"DormantUpTopBorderColor", "DormantUpLeftBorderColor", "DormantUpBottomBorderColor",
                             "DormantUpRightBorderColor"})
        b->setProperty(side, QVariant::fromValue(clRed));

    struct Probe { QPoint at; TColor color; };
    // Positions are logical pixels of the 40 x 20 button. The corner is cut so that 1,1 is still
    // outside while 2,1 is already on the outline, and 4,1 lies just below the top border.
    const Probe probes[] = {
        {{0, 0}, clWhite}, {{39, 19}, clWhite}, {{1, 1}, clWhite}, {{2, 1}, clRed},
        {{4, 0}, clRed},   {{0, 4}, clRed},     {{4, 1}, clYellow}, {{20, 10}, clYellow}, {{35, 17}, clYellow},
    };
    // At 1.5 logical edges can fall between device pixels: the button becomes 60 x 30 and x = 1
    // starts at 1.5. The whole ratios do not have this case.
    for (qreal ratio : {1.0, 1.5, 2.0, 3.0}) {
        const QImage shot = kittest::render(b, ratio);
        for (const Probe &p : probes)
            EXPECT_EQ(shot.pixel(kittest::devicePixel(p.at, ratio)), kittest::rgbOf(p.color))
                << "ratio " << ratio << " at " << p.at.x() << "," << p.at.y();
    }
}
