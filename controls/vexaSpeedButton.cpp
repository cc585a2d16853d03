/*
 * Draws a four-coloured frame on top of the base button and keeps the mouse state that decides
 * when it shows. The mouse handlers set the hover flag and the pressed state, and Paint reads the
 * flag together with the enabled state to pick a set of colours.
 */
#include "vexaSpeedButton.h"

#include <QFontMetrics>

TvexaSpeedButton::TvexaSpeedButton(QWidget *parent) : TSpeedButton(parent)
{
    // Paint draws the custom frame only on flat buttons, so without this the border colours would
    // have no effect by default.
    setFlat(true);
}

void TvexaSpeedButton::setUseCustomBorderColors(bool value)
{
    FUseCustomBorderColors = value;
    update();
}

void TvexaSpeedButton::setDrawDisabledBorders(bool value)
{
    FDrawDisabledBorders = value;
    update();
}

void TvexaSpeedButton::Loaded()
{
    TSpeedButton::Loaded();
    update();
}

void TvexaSpeedButton::Paint(TCanvas &canvas)
{
    // The base class paints first so that the frame ends up on top of its drawing.
    TSpeedButton::Paint(canvas);
    if (!Flat() || !FUseCustomBorderColors)
        return;
    // An enabled button has a frame only while the mouse is over it. A disabled one ignores
    // hovering and depends on FDrawDisabledBorders alone.
    if (isEnabled() && FMouseInControl)
        DrawSquareBorder(canvas, fEnabledTopBorderColor, fEnabledLeftBorderColor, fEnabledBottomBorderColor,
                         fEnabledRightBorderColor);
    else if (!isEnabled() && FDrawDisabledBorders)
        DrawSquareBorder(canvas, fDisabledTopBorderColor, fDisabledLeftBorderColor, fDisabledBottomBorderColor,
                         fDisabledRightBorderColor);
}

void TvexaSpeedButton::DrawSquareBorder(TCanvas &canvas, TColor top, TColor left, TColor bottom, TColor right) const
{
    // The last column and row are w - 1 and h - 1. For an 80 by 24 button the right edge runs at x
    // = 79 and the bottom edge at y = 23. Later lines cover earlier ones, so the corner at (79, 0)
    // takes the right colour.
    const int w = width(), h = height();
    canvas.PenColor = top;
    canvas.Line(0, 0, w, 0);
    canvas.PenColor = left;
    canvas.Line(0, 0, 0, h);
    canvas.PenColor = bottom;
    canvas.Line(w - 1, h - 1, 0, h - 1);
    canvas.PenColor = right;
    canvas.Line(w - 1, 0, w - 1, h - 1);
}

int TvexaSpeedButton::GetOptimalWidth(int Margin) const
{
    // A caption 50 pixels wide with a margin of 8 gives 66; a glyph is not counted.
    return QFontMetrics(Font()->toQFont()).horizontalAdvance(Caption()) + 2 * Margin;
}

void TvexaSpeedButton::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    // Only ungrouped buttons get their pressed state here; for a grouped one it is left to the
    // base class.
    if (button == Qt::LeftButton && isEnabled() && GroupIndex() == 0) {
        FBaseState = BaseState::Down;
        update();
    }
    // A press counts as hovering even if no enter event came first.
    FMouseInControl = true;
    aTag = 1;
    TSpeedButton::MouseDown(button, shift, x, y);
}

void TvexaSpeedButton::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    if (button == Qt::LeftButton && isEnabled() && GroupIndex() == 0) {
        FBaseState = BaseState::Up;
        update();
    }
    aTag = 0;
    TSpeedButton::MouseUp(button, shift, x, y);
}

void TvexaSpeedButton::CMMouseEnter()
{
    // Set before the handler runs, so a handler that asks MouseInControl() already gets the new
    // state.
    FMouseInControl = true;
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TvexaSpeedButton::CMMouseLeave()
{
    FMouseInControl = false;
    if (OnMouseLeave)
        OnMouseLeave(this);
}
