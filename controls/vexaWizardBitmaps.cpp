/*
 * Dresses wizard controls with bitmaps from the module behind CommonResHandle. For a header tab,
 * the width its caption needs is looked up in a table of steps, and the step found supplies both
 * the strip to load and the button's new width. The panel function repeats this button by button,
 * so tabs of one panel can differ in width. The progress bar has no such choice: its pictures are
 * loaded by fixed name. Null controls are ignored.
 */
#include "vexaWizardBitmaps.h"

#include "ImageProgressBar.h"
#include "vexaCommonRes.h"
#include "vexaImagePanel.h"

namespace kit {

namespace {

struct TabStep
{
    int upTo; // largest optimal width of the step
    HeaderTab tab;
};

// Must stay in ascending order of upTo, because the first step that is wide enough wins. Each
// button is one pixel wider than its step.
constexpr TabStep kTabSteps[] = {
    {80, {"WIZARD_HEADER_TAB80", 81}},
    {100, {"WIZARD_HEADER_TAB100", 101}},
    {120, {"WIZARD_HEADER_TAB120", 121}},
    {140, {"WIZARD_HEADER_TAB140", 141}},
};
constexpr HeaderTab kWidestTab{"WIZARD_HEADER_TAB160", 161};

} // namespace

// Limits are inclusive: 80 gives the 80 strip, 81 the 100 strip with a button 101 wide, and
// anything above 140 the widest one.
HeaderTab headerTabFor(int optimalWidth)
{
    for (const TabStep &step : kTabSteps) {
        if (optimalWidth <= step.upTo)
            return step.tab;
    }
    return kWidestTab;
}

} // namespace kit

void ApplyHeaderTabGlyph(TvexaAdvToolButton *button, int Margin)
{
    if (!button)
        return;
    const kit::HeaderTab tab = kit::headerTabFor(button->GetOptimalWidth(Margin));
    button->Glyph().LoadFromResourceName(CommonResHandle, QLatin1String(tab.resource));
    // A tab strip always holds the five state images side by side.
    button->setNumGlyphs(5);
    button->setWidth(tab.buttonWidth);
}

void ApplyHeaderTabGlyphs(TvexaImagePanel *panel, int Margin)
{
    if (!panel)
        return;
    const QList<TIPButton *> buttons = panel->Buttons();
    for (TIPButton *button : buttons)
        ApplyHeaderTabGlyph(button, Margin);
}

void LoadProgressBarPictures(TImageProgressBar *bar)
{
    if (!bar)
        return;
    struct Entry
    {
        TPicture *picture;
        const char *resource;
    };
    const Entry entries[] = {
        {bar->PicContainerEmpty(), "PROGRESSS_CONTAINEREMPTY"},
        {bar->PicContainerLeftEdgeEmpty(), "PROGRESSS_CONTAINERLEFTEDGEEMPTY"},
        {bar->PicContainerRightEdgeEmpty(), "PROGRESSS_CONTAINERRIGHTEDGEEMPTY"},
        {bar->PicContainerFilled(), "PROGRESSS_CONTAINERFILLED"},
        {bar->PicContainerLeftEdgeFilled(), "PROGRESSS_CONTAINERLEFTEDGEFILLED"},
        {bar->PicContainerRightEdgeFilled(), "PROGRESSS_CONTAINERRIGHTEDGEFILLED"},
        {bar->PicBarRightEdge(), "PROGRESSS_BARRIGHTEDGE"},
    };
    for (const Entry &e : entries)
        e.picture->Bitmap().LoadFromResourceName(CommonResHandle, QLatin1String(e.resource));
}
