/*
 * Turns mouse, group and enabled changes into one button state and paints the button from it. The
 * handlers set FState, FDown and FMouseInControl and call update(); Paint later brings FState in
 * line with the enabled and down flags and draws background, borders, glyph and caption.
 * UpdateTracking compares the flags with what really lies under the cursor and replays an enter or
 * leave, which lets a flat button catch up after a click or an enabled change. Rounded outlines
 * come from tables of line segments that are resolved against the current size.
 */
#include "vexaAdvToolButton.h"

#include "ComponentStreaming.h"

#include <QFontMetrics>

namespace {

// NoCorner marks the straight middle pieces, for which cornerIsSquare answers false.
enum Corner { TopLeft, TopRight, BottomRight, BottomLeft, NoCorner };

// A coordinate of the border drawings: a number, or an offset from the full or half
// width (height) of the button.
struct Coord
{
    enum Base { Abs, Full, Half } base;
    int offset;
    // For a width of 101, F(-4) resolves to 97 and M(0) to 50, as the half is an integer division.
    // The tables thus fit a button of another size without change.
    int resolve(int extent) const
    {
        return offset + (base == Full ? extent : base == Half ? extent / 2 : 0);
    }
};
constexpr Coord A(int v) { return {Coord::Abs, v}; }
constexpr Coord F(int v) { return {Coord::Full, v}; }
constexpr Coord M(int v) { return {Coord::Half, v}; }

// One border line in two versions. The drawing methods pick the r or the s coordinates by asking
// cornerIsSquare about the corner.
struct Segment
{
    int side; // 0 top, 1 left, 2 bottom, 3 right: which of the four colours
    Corner corner;
    Coord rx1, ry1, rx2, ry2; // with a rounded corner (or no corner)
    Coord sx1, sy1, sx2, sy2; // with a square corner
};

// The rounded edge, one colour per side; ends of sides bend at rounded corners.
constexpr Segment kRoundedBorder[] = {
    {0, TopLeft, A(2), A(1), A(4), A(1), A(0), A(0), A(4), A(0)},
    {0, NoCorner, A(4), A(0), F(-4), A(0), A(4), A(0), F(-4), A(0)},
    {0, TopRight, F(-4), A(1), F(-2), A(1), F(-4), A(0), F(0), A(0)},
    {1, TopLeft, A(1), A(2), A(1), A(4), A(0), A(1), A(0), A(4)},
    {1, NoCorner, A(0), A(4), A(0), F(-4), A(0), A(4), A(0), F(-4)},
    {1, BottomLeft, A(1), F(-4), A(1), F(-2), A(0), F(-4), A(0), F(0)},
    {2, BottomLeft, A(3), F(-2), A(1), F(-2), A(1), F(-1), A(3), F(-1)},
    {2, NoCorner, A(3), F(-1), F(-4), F(-1), A(3), F(-1), F(-4), F(-1)},
    {2, BottomRight, F(-3), F(-2), F(-5), F(-2), F(-5), F(-1), F(0), F(-1)},
    {3, BottomRight, F(-2), F(-4), F(-2), F(-2), F(-1), F(-2), F(-1), F(-5)},
    {3, NoCorner, F(-1), A(4), F(-1), F(-4), F(-1), A(4), F(-1), F(-4)},
    {3, TopRight, F(-2), A(2), F(-2), A(4), F(-1), A(0), F(-1), A(4)},
};

// The inner line of the hot rounded look: from the middle of each side to its corners.
constexpr Segment kRoundedInnerLine[] = {
    {0, TopLeft, M(0), A(1), A(4), A(1), M(0), A(1), A(1), A(1)},
    {0, TopRight, M(0), A(1), F(-4), A(1), M(0), A(1), F(-1), A(1)},
    {0, BottomLeft, M(0), F(-2), A(4), F(-2), M(0), F(-2), A(1), F(-2)},
    {0, BottomRight, M(0), F(-2), F(-4), F(-2), M(0), F(-2), F(-1), F(-2)},
    {0, TopLeft, A(1), M(0), A(1), A(4), A(1), M(0), A(1), A(1)},
    {0, BottomLeft, A(1), M(0), A(1), F(-4), A(1), M(0), A(1), F(-2)},
    {0, TopRight, F(-2), M(0), F(-2), A(4), F(-2), M(0), F(-2), A(1)},
    {0, BottomRight, F(-2), M(0), F(-2), F(-4), F(-2), M(0), F(-2), F(-1)},
};

} // namespace

TvexaAdvToolButton::TvexaAdvToolButton(QWidget *parent)
    : TvexaSpeedButton(parent), FGlyph(new TvexaButtonGlyph)
{
    FButtonDownTextColor = Font()->Color();
    // The callback holds a bare pointer to the button; the destructor deletes the glyph, so it
    // does not outlive its target.
    FGlyph->OnChange = [this] { update(); };
}

TvexaAdvToolButton::~TvexaAdvToolButton()
{
    FDestroying = true;
    delete FGlyph;
}

void TvexaAdvToolButton::setDown(bool value)
{
    // A button outside a group cannot stay down, so a request for true becomes false here.
    if (GroupIndex() == 0)
        value = false;
    if (value == FDown)
        return;
    // Without AllowAllUp a pressed group button refuses to be raised from here. It comes up when
    // another button of the group goes down, through ButtonPressed.
    if (FDown && !AllowAllUp())
        return;
    FDown = value;
    if (value) {
        if (FState == bsUp)
            update();
        FState = bsExclusive;
        // FDown must be set by now, because ButtonPressed asks the sender for Down() before it
        // lets another button up.
        SendButtonPressed();
    } else {
        FState = bsUp;
        update();
    }
}

void TvexaAdvToolButton::setDrawBorders(bool value)
{
    FDrawBorders = value;
    update();
}

void TvexaAdvToolButton::setShiftOnClick(bool value)
{
    FShiftOnClick = value;
    update();
}

void TvexaAdvToolButton::setGlyph(const TBitmap &value)
{
    FGlyph->setGlyph(value);
    update();
}

void TvexaAdvToolButton::setGlyphImage(const QImage &image)
{
    TBitmap bitmap;
    bitmap.setImage(image);
    setGlyph(bitmap);
}

void TvexaAdvToolButton::setNumGlyphs(int value)
{
    // Out-of-range counts are pulled in, not refused: 9 becomes 5. The fifth picture matters to
    // CMMouseEnter, which goes hot only when there are more than four.
    value = std::clamp(value, 0, 5);
    if (value == FGlyph->NumGlyphs())
        return;
    FGlyph->setNumGlyphs(TvexaNumGlyphs(value));
    update();
}

bool TvexaAdvToolButton::IsMouseHovering() const
{
    // Asks for the cursor's place at this moment and does not rely on FMouseInControl, which
    // changes with events.
    return rect().contains(mapFromGlobal(classlib::cursorPos()));
}

void TvexaAdvToolButton::SetButtonState(TvexaButtonState NewState)
{
    if (NewState == FState)
        return;
    FState = NewState;
    // Going up also forgets the hover, so the next paint shows the dormant look until tracking
    // finds the mouse again.
    if (NewState == bsUp)
        FMouseInControl = false;
    update();
}

void TvexaAdvToolButton::Click()
{
    // A click is dropped when the parent is disabled, and also when the button has no parent.
    if (parentWidget() && parentWidget()->isEnabled())
        TvexaSpeedButton::Click();
}

// Gives a button with translated text a uniform drawn look: it makes room for the caption, removes
// the glyph and sets borders and colours in place of a picture.
void TvexaAdvToolButton::FixLocalizedButton()
{
    const QFontMetrics metrics(Font()->toQFont());
    const int textWidth = metrics.horizontalAdvance(Caption());
    // The button grows but never shrinks: an 80 pixel caption widens a 75 pixel button to 92 and
    // leaves a 100 pixel one alone.
    if (textWidth + 12 > width())
        resize(textWidth + 12, height());
    setMargin((height() - metrics.height()) / 2);
    FGlyph->setGlyph(TBitmap());
    setTransparent(false);
    setDrawBorders(true);
    setDrawDormantUpBorders(true);
    setDrawDormantDownBorders(true);
    setDrawDisabledBorders(true);
    setButtonHotColor(16576729);
    setButtonUpColor(15461355);
    setButtonDownColor(15716760);
    // The colours are set by property name. A name that matches no declared property would make Qt
    // store a dynamic one and leave the colour as it was, so renaming a property means changing
    // these lists too.
    for (const char *name : {"EnabledTopBorderColor", "EnabledLeftBorderColor", "EnabledBottomBorderColor",
                             "EnabledRightBorderColor"})
        setProperty(name, QVariant::fromValue(TColor(11632444)));
    for (const char *name : {"EnabledDownTopBorderColor", "EnabledDownLeftBorderColor", "EnabledDownBottomBorderColor",
                             "EnabledDownRightBorderColor"})
        setProperty(name, QVariant::fromValue(TColor(9134636)));
    for (const char *name : {"DormantUpTopBorderColor", "DormantUpLeftBorderColor", "DormantUpBottomBorderColor",
                             "DormantUpRightBorderColor", "DormantDownTopBorderColor", "DormantDownLeftBorderColor",
                             "DormantDownBottomBorderColor", "DormantDownRightBorderColor"})
        setProperty(name, QVariant::fromValue(TColor(7368816)));
    for (const char *name : {"DisabledTopBorderColor", "DisabledLeftBorderColor", "DisabledBottomBorderColor",
                             "DisabledRightBorderColor"})
        setProperty(name, QVariant::fromValue(TColor(11907757)));
    setButtonBackgroundColor(7368816);
}

void TvexaAdvToolButton::FixLocalizedAlertsButton()
{
    const int textWidth = QFontMetrics(Font()->toQFont()).horizontalAdvance(Caption());
    // The gap that centres the caption when the glyph sits at the left edge: width 120, text 60
    // and glyph 16 give 30 - 16 = 14, and the text starts at 16 + 14 = 30.
    setSpacing((width() - textWidth) / 2 - FGlyph->Glyph().Width());
}

void TvexaAdvToolButton::Loaded()
{
    TvexaSpeedButton::Loaded();
    // Built after the base class has finished loading, from the enabled state and transparency in
    // force by then.
    FGlyph->CreateButtonGlyph(isEnabled() ? bsUp : bsDisabled, FGlyphTransparent);
}

void TvexaAdvToolButton::DoMouseEnter()
{
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TvexaAdvToolButton::DoMouseExit()
{
    if (OnMouseExit)
        OnMouseExit(this);
}

void TvexaAdvToolButton::ButtonPressed(int groupIndex, TSpeedButton *sender)
{
    // Buttons of other groups, the button's own message and a null sender change nothing.
    if (groupIndex != GroupIndex() || sender == this || !sender)
        return;
    const auto *other = qobject_cast<TvexaAdvToolButton *>(sender);
    if (other && other->Down() && FDown) {
        // Written directly, since setDown would refuse to raise the button while AllowAllUp is
        // off.
        FDown = false;
        FState = bsUp;
        update();
    }
    // Takes the sender's setting over, so the buttons of one group agree on it.
    TSpeedButton::setAllowAllUp(sender->AllowAllUp());
}

// --- mouse and state ----------------------------------------------------------------

void TvexaAdvToolButton::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    try {
        // An ungrouped button already shows as pressed before the base class handles the event.
        if (button == Qt::LeftButton && isEnabled() && GroupIndex() == 0) {
            FState = bsDown;
            update();
        }
        // Stays 1 until MouseUp; meanwhile Paint uses the pressed border colours for a hovered
        // button, even one that is not down.
        aTag = 1;
        TvexaSpeedButton::MouseDown(button, shift, x, y);
        // Enabled is asked again, as it may have changed during the base call.
        if (button == Qt::LeftButton && isEnabled()) {
            if (!FDown) {
                FState = bsDown;
                update();
            }
            // Marks a press that began on this button; MouseUp toggles and clicks only when it is
            // set.
            FDragging = true;
        }
    } catch (...) {
        // A handler's failure must not leave the mouse machinery half done.
    }
}

void TvexaAdvToolButton::MouseMove(Qt::KeyboardModifiers shift, int x, int y)
{
    try {
        TvexaSpeedButton::MouseMove(shift, x, y);
        if (FDragging) {
            // While the mouse button is held, an ungrouped button comes up when the cursor leaves
            // and goes down again when it returns. One that is already down stays bsExclusive
            // either way.
            TvexaButtonState newState = FDown ? bsExclusive : bsUp;
            if (x >= 0 && x < width() && y >= 0 && y <= height())
                newState = FDown ? bsExclusive : bsDown;
            if (newState != FState) {
                FState = newState;
                update();
            }
        } else if (!FMouseInControl) {
            // With no press under way, a move is a chance to notice a hover that no enter event
            // has recorded.
            UpdateTracking();
        }
    } catch (...) {
    }
}

// Ends a press: settles the state, reports OnMouseUp, toggles a group button and clicks if the
// release was inside. The base class's MouseUp is not called, so its fields are reset here as
// well.
void TvexaAdvToolButton::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    try {
        const bool inside = x >= 0 && x < width() && y >= 0 && y <= height();
        if (button == Qt::LeftButton && isEnabled()) {
            if (GroupIndex() == 0 || AllowAllUp())
                FState = bsUp;
            else if (FState != bsExclusive && !inside)
                FState = bsUp;
            update();
        }
        if (button == Qt::LeftButton && isEnabled() && GroupIndex() == 0) {
            FBaseState = BaseState::Up;
            FState = bsUp;
            update();
        }
        aTag = 0;
        FBaseDragging = false;
        // Runs before the toggle and the click, so a handler still sees the old Down() value.
        if (OnMouseUp)
            OnMouseUp(this, button, shift, x, y);
        if (FDragging) {
            // Cleared before setDown and Click, so code they run finds the press already over.
            FDragging = false;
            if (GroupIndex() == 0) {
                FState = bsUp;
                FMouseInControl = false;
                if (inside)
                    update();
            } else if (inside) {
                // The toggle may be refused: without AllowAllUp a button that is down stays down,
                // yet the click below still happens.
                setDown(!FDown);
                if (FDown)
                    update();
            } else {
                // A release outside cancels the press, and a button that was down gets its down
                // look back.
                if (FDown)
                    FState = bsExclusive;
                update();
            }
            // Comes after the toggle, so a click handler reads the new Down() value.
            if (inside)
                Click();
        }
        if (!FDestroying)
            UpdateTracking();
    } catch (...) {
    }
}

void TvexaAdvToolButton::CMMouseEnter()
{
    try {
        TvexaSpeedButton::CMMouseEnter();
        // The hot state needs a fifth glyph picture; with fewer, hovering shows through
        // FMouseInControl alone.
        if (FGlyph->NumGlyphs() > 4 && isEnabled() && !isPressedState())
            FState = bsHot;
        if (isEnabled())
            update();
        DoMouseEnter();
        // If the flag is still false after the base call and the OnMouseEnter handler, the mouse
        // does not count as inside and a hot state is taken back.
        if (!FMouseInControl && isEnabled() && !isPressedState()) {
            FState = bsUp;
            update();
        }
    } catch (...) {
    }
}

void TvexaAdvToolButton::CMMouseLeave()
{
    try {
        TvexaSpeedButton::CMMouseLeave();
        // A pressed button keeps its state when the mouse leaves; hot and other unpressed states
        // fall back to up.
        if (isEnabled() && !isPressedState())
            FState = bsUp;
        update();
        DoMouseExit();
    } catch (...) {
    }
}

void TvexaAdvToolButton::CMEnabledChanged()
{
    try {
        FGlyph->CreateButtonGlyph(isEnabled() ? bsUp : bsDisabled, FGlyphTransparent);
        // Returns at once for a disabled button; for one just enabled it finds out whether the
        // mouse is already over it.
        UpdateTracking();
        update();
    } catch (...) {
    }
}

void TvexaAdvToolButton::UpdateTracking()
{
    // Hovering is tracked for flat, enabled buttons only, so a framed button is not touched here.
    if (!Flat() || !isEnabled())
        return;
    if (classlib::widgetAtCursor() == this) {
        // The flag is first put to the opposite of what the cursor shows, so the replayed event
        // starts from a real change; the leave branch below does the same with true.
        FMouseInControl = false;
        CMMouseEnter();
        if (!FMouseInControl && !isPressedState()) {
            FState = bsUp;
            update();
        }
    } else {
        FMouseInControl = true;
        CMMouseLeave();
    }
}

// --- painting -------------------------------------------------------------------------

bool TvexaAdvToolButton::isHotForPaint() const
{
    // At design time the button is painted hot regardless of the mouse.
    return FState == bsHot || (isEnabled() && FMouseInControl) || classlib::isDesigning(this);
}

// A flat side squares both corners it touches: fsLeft gives square top-left and bottom-left
// corners and leaves the right side round.
bool TvexaAdvToolButton::cornerIsSquare(int corner) const
{
    switch (corner) {
    case TopLeft: return FButtonFlatSide == fsLeft || FButtonFlatSide == fsTop;
    case TopRight: return FButtonFlatSide == fsTop || FButtonFlatSide == fsRight;
    case BottomRight: return FButtonFlatSide == fsRight || FButtonFlatSide == fsBottom;
    case BottomLeft: return FButtonFlatSide == fsLeft || FButtonFlatSide == fsBottom;
    default: return false;
    }
}

void TvexaAdvToolButton::drawRoundedBorder(TCanvas &canvas, TColor top, TColor left, TColor bottom, TColor right)
{
    const int w = width(), h = height();
    // Covers the whole button, and what shows outside the rounded corners keeps this colour.
    // Anything painted earlier is lost, so fill, glyph and caption must follow.
    canvas.FillRect(TRect{0, 0, w, h}, FButtonBackgroundColor);
    // The order has to match Segment::side: top, left, bottom, right.
    const TColor colors[4] = {top, left, bottom, right};
    for (const Segment &s : kRoundedBorder) {
        // At width 100 the top edge starts with a line from (2, 1) to (4, 1) for a round left
        // corner, or from (0, 0) to (4, 0) for a square one; the middle runs from (4, 0) to (96,
        // 0) in both cases.
        const bool square = cornerIsSquare(s.corner);
        canvas.PenColor = colors[s.side];
        if (square)
            canvas.Line(s.sx1.resolve(w), s.sy1.resolve(h), s.sx2.resolve(w), s.sy2.resolve(h));
        else
            canvas.Line(s.rx1.resolve(w), s.ry1.resolve(h), s.rx2.resolve(w), s.ry2.resolve(h));
    }
}

void TvexaAdvToolButton::drawRoundedInnerLine(TCanvas &canvas, TColor color)
{
    const int w = width(), h = height();
    canvas.PenColor = color;
    // One colour serves all lines here, so the side entry of this table is not read.
    for (const Segment &s : kRoundedInnerLine) {
        if (cornerIsSquare(s.corner))
            canvas.Line(s.sx1.resolve(w), s.sy1.resolve(h), s.sx2.resolve(w), s.sy2.resolve(h));
        else
            canvas.Line(s.rx1.resolve(w), s.ry1.resolve(h), s.rx2.resolve(w), s.ry2.resolve(h));
    }
}

void TvexaAdvToolButton::drawBorder(TCanvas &canvas, TColor top, TColor left, TColor bottom, TColor right)
{
    if (FButtonEdgeStyle == esRounded)
        drawRoundedBorder(canvas, top, left, bottom, right);
    else
        DrawSquareBorder(canvas, top, left, bottom, right);
}

void TvexaAdvToolButton::fillRounded(TCanvas &canvas, const TRect &rect, TColor color)
{
    canvas.BrushColor = color;
    // The colour to replace is read from the canvas, so the result depends on what was painted
    // before. On a 100 by 24 button the fill starts at (95, 1) and the sample comes from (95, 19).
    canvas.FloodFillSurface(width() - 5, 1, canvas.Pixel(width() - 5, height() - 5));
    canvas.FillRect(rect);
}

void TvexaAdvToolButton::drawGlyphAndCaption(TCanvas &canvas, const TRect &rect, QPoint offset)
{
    // Carries the button's text colours and hover flags to the glyph, which draws picture and
    // caption together; FState and the hover flag must be settled before this.
    TvexaCaptionColors colors;
    colors.SelectedFontColor = FButtonDownTextColor;
    colors.DisabledFontColor = FButtonDownDisabledForeTextColor;
    colors.DisabledFontShadowColor = FButtonDownDisabledBackTextColor;
    colors.StandardFontColor = Font()->Color();
    colors.HoverFontColor = FEnabledTextColor;
    colors.UnderlineCaptionOnHover = FUnderlineCaptionOnHover;
    colors.MouseIsInControl = FMouseInControl;
    colors.UseHoverFontColor = FUseEnabledTextColor;
    const int bidi = layoutDirection() == Qt::RightToLeft ? int(DT_RIGHT | DT_RTLREADING) : 0;
    FGlyph->Draw(canvas, rect, offset, Caption(), Layout(), Margin(), Spacing(), FState, FGlyphTransparent, bidi,
                 colors, GetAutoStretch());
}

void TvexaAdvToolButton::Paint(TCanvas &canvas)
{
    // Brings the state in line before anything is drawn: disabled wins over all, a button enabled
    // again starts as up, and a group button that is down shows as bsExclusive even if an event
    // left another state.
    if (!isEnabled())
        FState = bsDisabled;
    else if (FState == bsDisabled)
        FState = bsUp;
    else if (FDown && GroupIndex() != 0)
        FState = bsExclusive;

    canvas.Font.Assign(Font());
    TRect r{0, 0, width(), height()};
    const bool pressed = isPressedState();
    const bool hot = isHotForPaint();
    // A pressed button moves its glyph and caption one pixel right and down when FShiftOnClick is
    // set.
    const QPoint offset = pressed && FShiftOnClick ? QPoint(1, 1) : QPoint(0, 0);

    if (!Flat()) {
        // The system's push-button frame, pushed in while pressed.
        canvas.FillRect(r, clBtnFace);
        canvas.PenColor = pressed ? cl3DDkShadow : clBtnHighlight;
        canvas.Polyline({{0, r.Bottom - 1}, {0, 0}, {r.Right, 0}});
        canvas.PenColor = pressed ? clBtnHighlight : cl3DDkShadow;
        canvas.Polyline({{r.Right - 1, 0}, {r.Right - 1, r.Bottom - 1}, {-1, r.Bottom - 1}});
        // Keeps the pressed fill and the caption clear of the two-pixel frame.
        r.inflate(-2);
    } else if (FButtonEdgeStyle == esSquare) {
        if (hot) {
            if (FDrawBorders) {
                if (!Transparent())
                    canvas.FillRect(r, clBtnFace);
                canvas.PenColor = pressed ? clBtnShadow : clBtnHighlight;
                canvas.Polyline({{0, r.Bottom - 1}, {0, 0}, {r.Right, 0}});
                canvas.PenColor = pressed ? clBtnHighlight : clBtnShadow;
                canvas.Polyline({{r.Right - 1, 0}, {r.Right - 1, r.Bottom - 1}, {-1, r.Bottom - 1}});
            }
            // On a transparent button the hot colour is filled in only with
            // FDrawButtonHotColorOnTransparent set.
            if (!(Transparent() && !FDrawButtonHotColorOnTransparent))
                canvas.FillRect(r, FButtonHotColor);
        } else if (!Transparent()) {
            canvas.FillRect(r, FButtonUpColor);
        }
        r.inflate(-1);
    }

    // A flat rounded button is left out here: its border drawing first fills the whole area and
    // would wipe out a caption drawn now. It gets its caption at the end.
    if (FButtonEdgeStyle == esSquare || !Flat()) {
        if (pressed && (!Flat() || FDrawBorders))
            canvas.FillRect(r, FButtonDownColor);
        drawGlyphAndCaption(canvas, r, offset);
    }

    // A framed button is complete at this point; the custom borders below are for flat ones.
    if (!Flat() || !FUseCustomBorderColors)
        return;
    if (isEnabled() && FMouseInControl && FDrawBorders) {
        // The pressed colours also apply while a mouse button is held, which aTag records.
        if (FDown || aTag == 1)
            drawBorder(canvas, FEnabledDownTopBorderColor, FEnabledDownLeftBorderColor, FEnabledDownBottomBorderColor,
                       FEnabledDownRightBorderColor);
        else
            drawBorder(canvas, EnabledTopBorderColor(), EnabledLeftBorderColor(), EnabledBottomBorderColor(),
                       EnabledRightBorderColor());
    } else if (!isEnabled() && FDrawDisabledBorders) {
        drawBorder(canvas, DisabledTopBorderColor(), DisabledLeftBorderColor(), DisabledBottomBorderColor(),
                   DisabledRightBorderColor());
    }
    // The dormant look, without hover. A disabled button gets it too when its own disabled borders
    // are switched off.
    if (!FMouseInControl && (isEnabled() || !FDrawDisabledBorders)) {
        if (!FDown && FDrawDormantUpBorders && (!Transparent() || FDrawBordersOnTransparent))
            drawBorder(canvas, FDormantUpTopBorderColor, FDormantUpLeftBorderColor, FDormantUpBottomBorderColor,
                       FDormantUpRightBorderColor);
        else if (FDown && FDrawDormantDownBorders)
            drawBorder(canvas, FDormantDownTopBorderColor, FDormantDownLeftBorderColor, FDormantDownBottomBorderColor,
                       FDormantDownRightBorderColor);
    }

    if (FButtonEdgeStyle == esRounded) {
        // The fill stays two pixels inside the outline; growing the rectangle by one afterwards
        // gives the caption the same one-pixel inset as on a flat square button.
        r.inflate(-2);
        if (hot) {
            drawRoundedInnerLine(canvas, FButtonHotColor);
            fillRounded(canvas, r, FButtonHotColor);
        } else {
            fillRounded(canvas, r, Transparent() ? Color() : FButtonUpColor);
        }
        if (pressed && (!Flat() || FDrawBorders))
            fillRounded(canvas, r, FButtonDownColor);
        r.inflate(1);
        drawGlyphAndCaption(canvas, r, offset);
    }
}
