/*
 * Checks how a TvexaImagePanel places, sizes, styles and paints its buttons, by setting properties
 * and comparing geometry, text or pixels with numbers worked out by hand. Each panel test starts
 * from a Form, which owns the window the panel sits in and parks the simulated cursor away from
 * it. Layout tests read positions straight after a setter, so they also fix which setters must
 * rearrange the row without further calls. The theme tests depend on the QObject parent of a
 * theme, since that decides whom a change reaches.
 */
#include "KitTestSupport.h"
#include "vexaAdvWizardNotebook.h"
#include "vexaImagePanel.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <gtest/gtest.h>

#include <memory>

namespace {

QImage solid(int w, int h, QRgb color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Sizes matter here and colour does not: the tests that use it compare only the geometry the
// picture leads to.
void setPicture(TPicture *picture, int w, int h)
{
    picture->Bitmap().setImage(solid(w, h, qRgb(10, 20, 30)));
}

// The QWidget owns the panels made on it, so tests never delete them. The destructor body runs
// before the member form is destroyed, so the simulated cursor is lifted while the panels still
// exist.
struct Form
{
    Form()
    {
        classlib::registerFallbackFonts();
        form.resize(700, 500);
        // Far outside the 700 x 500 form, so no panel or button lies under the simulated cursor.
        const QPoint away(-1000, -1000);
        classlib::setCursorPosForTesting(&away);
    }
    ~Form() { classlib::setCursorPosForTesting(nullptr); }

    TvexaImagePanel *panel(int w = 400, int h = 100)
    {
        auto *p = new TvexaImagePanel(&form);
        p->SetBounds(0, 0, w, h);
        return p;
    }

    // 300 x 200 with button margins 3/5/7/11 (left/right/top/bottom) and buttons
    // 50 x 20 apart by 4.
    TvexaImagePanel *gridPanel()
    {
        // The four margins all differ, so a mix-up of two sides changes the result. The band
        // heights are left at the panel's defaults.
        TvexaImagePanel *p = panel(300, 200);
        p->Margins()->setLeftButtonMargin(3);
        p->Margins()->setRightButtonMargin(5);
        p->Margins()->setTopButtonMargin(7);
        p->Margins()->setBottomButtonMargin(11);
        p->setButtonWidth(50);
        p->setButtonHeight(20);
        p->setButtonSeparation(4);
        return p;
    }

    QWidget form;
};

// Follows the order of the panel's list, not the order on screen, and includes hidden buttons.
std::vector<int> lefts(const TvexaImagePanel *panel)
{
    std::vector<int> out;
    for (const TIPButton *b : panel->Buttons())
        out.push_back(b->x());
    return out;
}

} // namespace

TEST(ImagePanel, HeaderBarPlacesTabsSideBySideAndClosesGapsOfHiddenTabs)
{
    Form f;
    TvexaImagePanel *header = f.panel(656, 65);
    header->Margins()->setTopMarginHeight(0);
    header->Margins()->setBottomMarginHeight(4);
    header->Margins()->setTopButtonMargin(58);
    // With -2 the panel imposes no common width, so the widths set on the single buttons below
    // stand.
    header->setButtonWidth(-2);
    header->setButtonSeparation(2);
    setPicture(header->CornerPictures()->TopLeftPicture(), 30, 40);
    header->setAutoHeight(true);
    auto *notebook = new TvexaAdvWizardNotebook(&f.form);
    header->setAssociatedNotebook(notebook);

    const int widths[] = {81, 101, 121, 81};
    for (int w : widths) {
        TIPButton *b = header->AddButton();
        b->setAutoSize(false);
        b->setWidth(w);
    }
    // Each tab starts at the previous left edge plus its width plus the separation of 2: 0 + 81 +
    // 2 = 83, 83 + 101 + 2 = 186, 186 + 121 + 2 = 309.
    EXPECT_EQ(lefts(header), (std::vector<int>{0, 83, 186, 309}));
    for (qsizetype i = 0; i < header->Buttons().size(); ++i)
        EXPECT_EQ(header->Buttons()[i]->width(), widths[i]);
    // Height: the larger of the picture column and the button row with its margins.
    EXPECT_EQ(header->height(), std::max(40 + 0 + 4, 0 + 4 + 58 + 0 + 30 - 1));
    // Tabs sit on the bottom band.
    EXPECT_EQ(header->Buttons()[0]->y(), header->height() - 4 - 30 - 0 + 1);
    // The notebook sits right below.
    EXPECT_EQ(notebook->y(), header->y() + header->height());
    EXPECT_EQ(notebook->width(), header->width());

    // The hidden tab keeps its place in the list but takes up no room, so the third tab moves to
    // the same 83 and the fourth to 83 + 121 + 2 = 206.
    header->Buttons()[1]->setVisible(false);
    header->RepositionButtons();
    EXPECT_EQ(lefts(header), (std::vector<int>{0, 83, 83, 206}));
    // The property belongs to the notebook, yet the header's tabs move at once without a call to
    // RepositionButtons. With it off, the hidden tab keeps its gap and the first row of numbers
    // returns.
    notebook->setAutoRemoveTabSpace(false);
    EXPECT_EQ(lefts(header), (std::vector<int>{0, 83, 186, 309}));
}

TEST(ImagePanel, FooterBarRightAlignsFixedSizeButtons)
{
    Form f;
    TvexaImagePanel *footer = f.panel(656, 40);
    footer->Margins()->setTopMarginHeight(0);
    footer->Margins()->setBottomMarginHeight(0);
    footer->setButtonAlignment(alBottomRight);
    footer->setButtonWidth(65);
    footer->setButtonHeight(27);
    footer->Margins()->setRightButtonMargin(18);
    footer->Margins()->setBottomButtonMargin(2);
    footer->setButtonSeparation(4);
    for (int i = 0; i < 4; ++i)
        footer->AddButton();
    const TIPButton *last = footer->Buttons().last();
    // The last button of the list is the rightmost one, and the right margin of 18 is measured
    // from its right edge.
    EXPECT_EQ(footer->width() - (last->x() + last->width()), 18);
    for (const TIPButton *b : footer->Buttons()) {
        EXPECT_EQ(b->size(), QSize(65, 27));
        EXPECT_EQ(b->y(), 40 - 27 - 2 + 1);
    }
    // Worked from the right: 656 - 18 - 65 = 573, then 65 + 4 = 69 less for each earlier button.
    // Adding a button therefore shifts those already there to the left.
    EXPECT_EQ(lefts(footer), (std::vector<int>{366, 435, 504, 573}));

    // The buttons follow a change of the panel's size.
    footer->SetBounds(0, 0, 700, 50);
    EXPECT_EQ(footer->Buttons().last()->x(), 700 - 18 - 65);
    EXPECT_EQ(footer->Buttons().last()->y(), 50 - 27 - 2 + 1);
}

// Whatever the alignment, the first button stays left of or above the second. Rows of the
// horizontal layout sit one pixel nearer their band than the vertical ones: 8 + 7 - 1 = 14 against
// 15 at the top, and 149 against 148 at the bottom.
TEST(ImagePanel, PlacesButtonsForEveryAlignmentAndLayout)
{
    // Expected positions of two buttons. They differ by one button plus the separation: 50 + 4 =
    // 54 across or 20 + 4 = 24 down.
    struct Case { TButtonLayout layout; TButtonAlignment alignment; QPoint first, second; };
    // Panel 300 x 200, bands 8 (top) and 21 (bottom), button margins 3/5/7/11 (left/right/top/bottom),
    // buttons 50 x 20 apart by 4.
    const Case cases[] = {
        {blHorizontal, alBottomLeft, {3, 200 - 21 - 20 - 11 + 1}, {57, 149}},
        {blHorizontal, alTopLeft, {3, 8 + 7 - 1}, {57, 14}},
        {blHorizontal, alBottomRight, {300 - 5 - 50 - 54, 149}, {300 - 5 - 50, 149}},
        {blHorizontal, alTopRight, {191, 14}, {245, 14}},
        {blVertical, alTopLeft, {3, 8 + 7}, {3, 15 + 24}},
        {blVertical, alTopRight, {300 - 5 - 50, 15}, {245, 39}},
        {blVertical, alBottomLeft, {3, 200 - 21 - 20 - 11 - 24}, {3, 200 - 21 - 20 - 11}},
        {blVertical, alBottomRight, {245, 124}, {245, 148}},
    };
    for (const Case &c : cases) {
        Form f;
        TvexaImagePanel *p = f.gridPanel();
        p->setButtonLayout(c.layout);
        p->setButtonAlignment(c.alignment);
        p->AddButton();
        p->AddButton();
        EXPECT_EQ(p->Buttons()[0]->pos(), c.first) << c.layout << "/" << c.alignment;
        EXPECT_EQ(p->Buttons()[1]->pos(), c.second) << c.layout << "/" << c.alignment;
    }
}

// Horizontally, the height is the larger of the picture column and the button row, while picture
// widths add to the width. Vertically it is the other way round: picture heights add to the
// height, and only a bottom picture can widen the panel. In "vertical, corners" the taller top
// picture (20) and the taller bottom one (30) count, giving 20 + 30 + 2 + 7 + 11 + 44 = 114.
TEST(ImagePanel, AutomaticSizes)
{
    // The numbers 104 and 44 in the table are the two buttons with their gap, 50 + 4 + 50 across
    // and 20 + 4 + 20 down. A width of 58 is one button with its side margins, 3 + 50 + 5.
    struct Case
    {
        const char *name;
        TButtonLayout layout;
        int tl, tr, bl, br; // square corner pictures of that side length (0: none)
        int bands;
        int height, width;
    };
    // Two buttons 50 x 20, separation 4, button margins 3/5/7/11, both bands BANDS high.
    const Case cases[] = {
        {"horizontal, nothing", blHorizontal, 0, 0, 0, 0, 0, 7 + 11 + 20 - 1, 3 + 104 + 5},
        {"horizontal, bands", blHorizontal, 0, 0, 0, 0, 6, 12 + 7 + 11 + 20 - 1, 3 + 104 + 5},
        {"horizontal, tall top-left", blHorizontal, 40, 0, 0, 30, 0, 70, 40 + 3 + 104 + 30 + 5},
        {"horizontal, top-right only", blHorizontal, 0, 50, 0, 0, 2, 54, 3 + 104 + 50 + 5},
        {"vertical, nothing", blVertical, 0, 0, 0, 0, 0, 7 + 11 + 44, 58},
        {"vertical, corners", blVertical, 10, 20, 30, 5, 1, 20 + 30 + 2 + 7 + 11 + 44, 58},
        {"vertical, wide bottom-left", blVertical, 0, 0, 90, 10, 0, 90 + 18 + 44, 90},
        {"vertical, top pictures never widen", blVertical, 120, 120, 0, 0, 0, 120 + 18 + 44, 58},
    };
    for (const Case &c : cases) {
        Form f;
        TvexaImagePanel *p = f.gridPanel();
        p->Margins()->setTopMarginHeight(ushort(c.bands));
        p->Margins()->setBottomMarginHeight(ushort(c.bands));
        p->setButtonLayout(c.layout);
        // A side of 0 leaves the picture unset instead of giving it an empty image.
        const auto pic = [](TPicture *picture, int side) {
            if (side)
                setPicture(picture, side, side);
        };
        pic(p->CornerPictures()->TopLeftPicture(), c.tl);
        pic(p->CornerPictures()->TopRightPicture(), c.tr);
        pic(p->CornerPictures()->BottomLeftPicture(), c.bl);
        pic(p->CornerPictures()->BottomRightPicture(), c.br);
        p->AddButton();
        p->AddButton();
        p->setAutoHeight(true);
        p->setAutoWidth(true);
        EXPECT_EQ(p->height(), c.height) << c.name;
        EXPECT_EQ(p->width(), c.width) << c.name;
        // Outside sizing leaves automatic sizes alone.
        p->SetBounds(0, 0, 999, 999);
        // Asking for 999 x 999 changes neither dimension, because both are automatic here.
        EXPECT_EQ(p->size(), QSize(c.width, c.height)) << c.name;
    }
}

// The search for a free name covers the form's children, not just the panel's buttons, and ignores
// case: "ipbutton2" blocks IPButton2, so the new button becomes number 3.
TEST(ImagePanel, NewButtonsTakeTheFirstFreeNameWhateverTheCase)
{
    Form f;
    // These must be declared after the form. They are then destroyed first and leave its list of
    // children; the other way round, the form would delete objects that live on the stack.
    QObject one(&f.form), two(&f.form);
    one.setObjectName(QStringLiteral("IPButton1"));
    two.setObjectName(QStringLiteral("ipbutton2"));
    TvexaImagePanel *p = f.panel();
    TIPButton *b = p->AddButton();
    EXPECT_EQ(b->objectName(), QStringLiteral("IPButton3"));
    EXPECT_EQ(b->Caption(), QStringLiteral("IPButton3"));
    EXPECT_EQ(b->GroupIndex(), 1);
    EXPECT_FALSE(b->Transparent());
    EXPECT_EQ(b->ButtonIndex(), 0);
}

// A panel is never left without a theme: it starts with one of its own, and gets a new one when
// its theme is deleted or set to null.
TEST(ImagePanel, ThemesComeAndGoWithoutDanglingReferences)
{
    Form f;
    TvexaImagePanel *p = f.panel();
    TvexaImagePanelTheme *own = p->Theme();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->objectName(), QStringLiteral("DefaultTheme"));
    EXPECT_EQ(own->parent(), p);

    auto *formTheme = new TvexaImagePanelTheme(&f.form);
    formTheme->ButtonStyle()->setButtonUpColor(clRed);
    TIPButton *b = p->AddButton();
    // The button exists before the theme is set, so this covers restyling a present button, not
    // just styling a new one.
    p->setTheme(formTheme);
    EXPECT_EQ(b->ButtonUpColor(), clRed) << "buttons take the theme's style";

    // A change of the form's theme restyles the form's panels.
    formTheme->ButtonStyle()->setButtonHotColor(clLime);
    EXPECT_EQ(b->ButtonHotColor(), clLime);

    // Freeing the form's theme gives the panel a fresh default theme.
    delete formTheme;
    ASSERT_NE(p->Theme(), nullptr);
    EXPECT_EQ(p->Theme()->parent(), p);
    EXPECT_EQ(p->Theme()->BackgroundColor(), TColor(10447926));
    // Painting reads the theme, so a reference kept to the deleted one would be used here.
    kittest::render(p);

    // Theme nil: a new owned default theme.
    p->Theme()->setBackgroundColor(clRed);
    // The colour changed just before shows that null brings a new theme: the old one, if kept,
    // would still be red.
    p->setTheme(nullptr);
    EXPECT_EQ(p->Theme()->objectName(), QStringLiteral("DefaultTheme"));
    EXPECT_EQ(p->Theme()->BackgroundColor(), TColor(10447926));
}

// A positive panel width overrides the width asked of a button, but a caption that does not fit
// overrides both and gives its own width plus 5. With -2 the requested width stands, subject to
// the same caption rule.
TEST(ImagePanel, SettingBoundsOfAButtonRespectsThePanelsWidthRule)
{
    Form f;
    TvexaImagePanel *p = f.panel(600, 60);
    p->setButtonWidth(65);
    TIPButton *shortOne = p->AddButton();
    shortOne->setCaption(QStringLiteral("Go"));
    shortOne->setWidth(100);
    EXPECT_EQ(shortOne->width(), 65);

    TIPButton *longOne = p->AddButton();
    longOne->setCaption(QStringLiteral("A caption far too long for sixty-five pixels"));
    // Caption widths depend on the font. If this one fitted into 100 pixels, the later request for
    // 100 with a panel width of -2 would no longer test the caption rule.
    ASSERT_GT(longOne->CaptionWidth(), 100);
    longOne->setWidth(100);
    EXPECT_EQ(longOne->width(), longOne->CaptionWidth() + 5);

    p->setButtonWidth(-2);
    shortOne->setWidth(100);
    EXPECT_EQ(shortOne->width(), 100);
    longOne->setWidth(100);
    EXPECT_EQ(longOne->width(), longOne->CaptionWidth() + 5);
}

TEST(ImagePanel, ButtonIndexSwapsOnlyWithinTheList)
{
    Form f;
    TvexaImagePanel *p = f.panel();
    TIPButton *a = p->AddButton();
    TIPButton *b = p->AddButton();
    TIPButton *c = p->AddButton();
    // Three buttons have indexes 0 to 2, so -1 and 7 are ignored rather than brought into range.
    c->setButtonIndex(-1);
    c->setButtonIndex(7);
    EXPECT_EQ(p->Buttons(), (QList<TIPButton *>{a, b, c}));
    c->setButtonIndex(0);
    // The button trades places with the one at the target. Moving it to the front and shifting the
    // rest would give c, a, b instead.
    EXPECT_EQ(p->Buttons(), (QList<TIPButton *>{c, b, a}));
    EXPECT_LT(c->x(), b->x());
    EXPECT_EQ(a->ButtonIndex(), 2);

    // A freed button leaves the list and the row.
    delete b;
    EXPECT_EQ(p->Buttons(), (QList<TIPButton *>{c, a}));
    // No separation is set in this test, so the remaining buttons touch once the gap has closed.
    EXPECT_EQ(a->x(), c->x() + c->width());
}

TEST(ImagePanel, TextBlurbFollowsTheMouseAndFallsBackToThePressedButton)
{
    Form f;
    TvexaImagePanel *p = f.panel();
    p->setTextBlurbVisible(true);
    TIPButton *a = p->AddButton();
    TIPButton *b = p->AddButton();
    a->setTextBlurb(QStringLiteral("First step"));
    b->setTextBlurb(QStringLiteral("Second step"));
    f.form.show();

    // The events are sent directly, so the result does not depend on a real pointer. sendEvent
    // delivers before it returns, and the blurb can be checked on the next line.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), b->mapToGlobal(QPointF(1, 1)));
    QCoreApplication::sendEvent(b, &enter);
    EXPECT_EQ(p->ShownTextBlurb(), QStringLiteral("Second step"));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(b, &leave);
    EXPECT_TRUE(p->ShownTextBlurb().isNull());

    // Persistent with nothing pressed: the band is cleared, and painting settles.
    p->setTextBlurbPersistent(true);
    // Null stands for no button under the mouse. Only then does a persistent blurb fall back to
    // the pressed button, and here there is none yet.
    p->UpdateTextBlurb(nullptr);
    EXPECT_TRUE(p->ShownTextBlurb().isNull());
    kittest::render(p);
    a->setDown(true);
    p->UpdateTextBlurb(nullptr);
    EXPECT_EQ(p->ShownTextBlurb(), QStringLiteral("First step"));
    // Disabled buttons show their blurb only when asked to.
    a->setEnabled(false);
    // The button is still the pressed one, but being disabled it gives no blurb until
    // setTextBlurbVisibleOnDisabled allows it.
    p->UpdateTextBlurb(nullptr);
    EXPECT_TRUE(p->ShownTextBlurb().isNull());
    p->setTextBlurbVisibleOnDisabled(true);
    p->UpdateTextBlurb(nullptr);
    EXPECT_EQ(p->ShownTextBlurb(), QStringLiteral("First step"));
}

// Each band draws its border colours on its own first and last row, inside its height. A top band
// of 6 covers rows 0 to 5, and a bottom band of 10 in a panel 60 high covers rows 50 to 59.
TEST(ImagePanelPainting, BandsBackgroundAndMenuMarker)
{
    Form f;
    TvexaImagePanel *p = f.panel(200, 60);
    TvexaImagePanelTheme *t = p->Theme();
    t->setBackgroundColor(clWhite);
    t->setTopMarginColor(clLime);
    t->setTopMarginTopBorderColor(clRed);
    t->setTopMarginBottomBorderColor(clBlue);
    t->setBottomMarginColor(clYellow);
    t->setBottomMarginTopBorderColor(clNavy);
    t->setBottomMarginBottomBorderColor(clMaroon);
    p->Margins()->setTopMarginHeight(6);
    p->Margins()->setBottomMarginHeight(10);
    // Taken before a button is added, so column 100 shows nothing but bands and background.
    const QImage shot = kittest::render(p);
    struct Case { int y; TColor color; };
    const Case rows[] = {{0, clRed}, {1, clLime}, {4, clLime}, {5, clBlue}, {6, clWhite}, {49, clWhite},
                         {50, clNavy}, {51, clYellow}, {58, clYellow}, {59, clMaroon}};
    for (const Case &r : rows)
        EXPECT_EQ(shot.pixel(100, r.y), kittest::rgbOf(r.color)) << "row " << r.y;

    // A menu button's triangle ends the marker offset right of the centred caption.
    p->setButtonWidth(-2);
    TIPButton *menu = p->AddButton();
    menu->setButtonType(btMenu);
    menu->setCaption(QStringLiteral("Menu"));
    menu->setWidth(120);
    menu->Font()->setColor(clPurple);
    menu->setTransparent(false);
    menu->setButtonUpColor(clWhite);
    const QImage button = kittest::render(menu);
    // Caption and marker share the font colour, so the samples lie around the marker's right end:
    // two pixels before it is purple, two pixels after it is not.
    const int x = (menu->width() - menu->CaptionWidth()) / 2 + menu->CaptionWidth() + menu->DropDownMarkerOffset();
    // nearbyint takes halves to the even number in the default rounding mode, so a height of 25
    // would give row 12, not 13.
    const int r = int(std::nearbyint(menu->height() / 2.0));
    EXPECT_EQ(button.pixel(x - 2, r), kittest::rgbOf(clPurple));
    EXPECT_EQ(button.pixel(x - 2, r - 1), kittest::rgbOf(clPurple));
    EXPECT_NE(button.pixel(x + 2, r), kittest::rgbOf(clPurple));
}

// The second colour is approached but not reached: in 10 rows the last one has 9 * 255 / 10 = 229
// of red.
TEST(ImagePanelPainting, VerticalGradientRunsFromTheFirstColourToTheSecond)
{
    QImage image(4, 10, QImage::Format_RGB32);
    kit::FillGradient(image, TColor(0x000000), TColor(0x0000FF), gsVertical, 0, otInner);
    // Row k of an n-row run: ((n - k) * A + k * B) div n.
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(qRed(image.pixel(0, k)), k * 255 / 10) << k;
    kit::FillGradient(image, TColor(0x000000), TColor(0x0000FF), gsVertical, 4, otInner);
    EXPECT_EQ(qRed(image.pixel(0, 3)), 0) << "rows above the offset keep the first colour";
    EXPECT_EQ(qRed(image.pixel(0, 4)), 0);
    // With an offset of 4 the run is 6 rows long and row 9 is k = 5, so 5 * 255 / 6 = 212.
    EXPECT_EQ(qRed(image.pixel(0, 9)), 5 * 255 / 6);
}

// Setting a theme styles the buttons once, whoever owns it. Later changes reach them only if the
// theme belongs to the form or the panel.
TEST(ImagePanel, ThemesOwnedByNeitherFormNorPanelRestyleNothing)
{
    Form f;
    // Destroyed before the form, and the theme with it, while the panel still exists. By then the
    // panel is back on a theme of its own.
    QObject holder;
    auto *loose = new TvexaImagePanelTheme(&holder);
    TvexaImagePanel *p = f.panel();
    TIPButton *b = p->AddButton();
    p->setTheme(loose);
    EXPECT_EQ(b->ButtonUpColor(), loose->ButtonStyle()->ButtonUpColor());
    loose->ButtonStyle()->setButtonUpColor(clRed);
    EXPECT_NE(b->ButtonUpColor(), clRed);
    // The panel's own theme restyles its buttons on every change.
    p->setTheme(nullptr);
    p->Theme()->ButtonStyle()->setButtonUpColor(clLime);
    EXPECT_EQ(b->ButtonUpColor(), clLime);
}
