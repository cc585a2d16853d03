// The wizard's replaceable bitmaps: header tab strips chosen by caption width and
// the progress bar's pictures, from the maker's theme library when one is loaded,
// else from the program's own resources.
#pragma once

#include <QString>

class TImageProgressBar;
class TvexaAdvToolButton;
class TvexaImagePanel;

// Picks the tab strip and width for the button's caption width (GetOptimalWidth of
// MARGIN) and loads the strip as the button's five state images. Raises
// EResNotFound when the module lacks the strip.
void ApplyHeaderTabGlyph(TvexaAdvToolButton *button, int Margin);
// ApplyHeaderTabGlyph for every image panel button of PANEL, in list order.
void ApplyHeaderTabGlyphs(TvexaImagePanel *panel, int Margin);
// Loads the seven progress pictures into BAR.
void LoadProgressBarPictures(TImageProgressBar *bar);

namespace kit {

struct HeaderTab
{
    const char *resource;
    int buttonWidth;
};
// The tab strip for a caption that needs OPTIMALWIDTH pixels.
HeaderTab headerTabFor(int optimalWidth);

} // namespace kit
