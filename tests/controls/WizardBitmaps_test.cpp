/*
 * Checks how header tabs get their width and glyph strip from the width their caption needs, and
 * how panels and progress bars receive their pictures. The pictures are looked up through the
 * global CommonResHandle: zero means the program's own, and a loaded module takes their place
 * entirely. As the tests share that global, the one that sets it must put zero back, and another
 * asserts zero before it starts.
 */
#include "ImageProgressBar.h"
#include "ResourceModules.h"
#include "SysUtils.h"
#include "TestPaths.h"
#include "vexaCommonRes.h"
#include "vexaImagePanel.h"
#include "vexaWizardBitmaps.h"

#include <gtest/gtest.h>

namespace {

// A tab whose caption needs exactly the width the test names.
class MeasuredTab : public TIPButton
{
public:
    explicit MeasuredTab(int optimal, QWidget *parent = nullptr) : TIPButton(parent), FOptimal(optimal) {}
    // The margin adds nothing here, so the number in a case reaches the choice of strip unchanged
    // and no font has a say.
    int GetOptimalWidth(int Margin) const override { return FOptimal + 0 * Margin; }

private:
    int FOptimal;
};

} // namespace

TEST(WizardBitmaps, TabStripFollowsTheCaptionWidth)
{
    struct Case { int optimal; const char *resource; int width; };
    // The cases sit on both sides of each step: 80 still fits the first strip, 81 needs the next.
    // Widths beyond the largest strip, such as 999, stay with TAB160.
    const Case cases[] = {
        {0, "WIZARD_HEADER_TAB80", 81},    {80, "WIZARD_HEADER_TAB80", 81},   {81, "WIZARD_HEADER_TAB100", 101},
        {100, "WIZARD_HEADER_TAB100", 101}, {101, "WIZARD_HEADER_TAB120", 121}, {120, "WIZARD_HEADER_TAB120", 121},
        {121, "WIZARD_HEADER_TAB140", 141}, {140, "WIZARD_HEADER_TAB140", 141}, {141, "WIZARD_HEADER_TAB160", 161},
        {999, "WIZARD_HEADER_TAB160", 161},
    };
    for (const Case &c : cases) {
        const kit::HeaderTab tab = kit::headerTabFor(c.optimal);
        EXPECT_STREQ(tab.resource, c.resource) << c.optimal;
        EXPECT_EQ(tab.buttonWidth, c.width) << c.optimal;

        MeasuredTab button(c.optimal);
        ApplyHeaderTabGlyph(&button, 4);
        EXPECT_EQ(button.width(), c.width) << c.optimal;
        // The strip holds five images side by side, each one pixel narrower than the button: for a
        // width of 81 that is 5 * 80 = 400.
        EXPECT_EQ(button.Glyph().Width(), 5 * (c.width - 1)) << c.optimal;
        EXPECT_EQ(button.Glyph().Height(), 24);
        EXPECT_EQ(button.NumGlyphs(), 5);
    }
    // A real caption: the width comes from the text in the button's font.
    classlib::registerFallbackFonts();
    TIPButton real;
    real.setCaption(QStringLiteral("Configure Tendloop"));
    ApplyHeaderTabGlyph(&real, 4);
    // The expected width is worked out from the button's own measure with the same margin of 4, so
    // the check holds whatever the font's metrics are.
    EXPECT_EQ(real.width(), kit::headerTabFor(real.GetOptimalWidth(4)).buttonWidth);
    // A null button is accepted and ignored; returning without a crash is the whole check.
    ApplyHeaderTabGlyph(nullptr, 4);
}

TEST(WizardBitmaps, PanelTabsAndProgressPicturesComeFromTheProgram)
{
    ASSERT_EQ(CommonResHandle, HMODULE(0));
    QWidget form;
    auto *header = new TvexaImagePanel(&form);
    header->setButtonWidth(-2);
    for (int i = 0; i < 3; ++i)
        header->AddButton();
    ApplyHeaderTabGlyphs(header, 4);
    for (TIPButton *tab : header->Buttons()) {
        EXPECT_FALSE(tab->Glyph().Empty());
        EXPECT_EQ(tab->width(), kit::headerTabFor(tab->GetOptimalWidth(4)).buttonWidth);
    }
    ApplyHeaderTabGlyphs(nullptr, 4);

    TImageProgressBar bar;
    LoadProgressBarPictures(&bar);
    for (const TPicture *p : {bar.PicContainerEmpty(), bar.PicContainerLeftEdgeEmpty(), bar.PicContainerRightEdgeEmpty(),
                              bar.PicContainerFilled(), bar.PicContainerLeftEdgeFilled(),
                              bar.PicContainerRightEdgeFilled(), bar.PicBarRightEdge()}) {
        EXPECT_EQ(p->Width(), 1);
        EXPECT_EQ(p->Height(), 10);
    }
    LoadProgressBarPictures(nullptr);

    // Strips wider than TAB160 are not reached by the width cases above, so these names are loaded
    // directly to show that the program carries them.
    for (const char *name : {"WIZARD_HEADER_TAB180", "WIZARD_HEADER_TAB200", "WIZARD_HEADER_BOTTOMLEFT",
                             "WIZARD_HEADER_BOTTOMRIGHT", "WIZARD_FOOTER_BUTTON", "WIZARD_FOOTER_BUTTON_DEFAULT"}) {
        TBitmap bitmap;
        EXPECT_NO_THROW(bitmap.LoadFromResourceName(0, QLatin1String(name))) << name;
    }
}

TEST(WizardBitmaps, ALoadedThemeLibraryIsUsedWithoutFallback)
{
    const HMODULE module = winapi::LoadResourceModule(testpaths::fixture("resources/test-module.rcc"));
    // This stops the test before the global is touched, so a fixture that fails to load leaves the
    // handle at zero.
    ASSERT_NE(module, HMODULE(0));
    CommonResHandle = module;
    TIPButton tab;
    tab.setCaption(QStringLiteral("Finish"));
    TImageProgressBar bar;
    // The module lacks these pictures. The error has to come through, as quietly taking the
    // program's own would hide an incomplete theme.
    EXPECT_THROW(ApplyHeaderTabGlyph(&tab, 4), EResNotFound);
    EXPECT_THROW(LoadProgressBarPictures(&bar), EResNotFound);
    EXPECT_TRUE(tab.Glyph().Empty());
    // The handle is cleared before the module is freed, so it does not name a module that is gone,
    // and later tests find zero again.
    CommonResHandle = 0;
    winapi::FreeResourceModule(module);
}
