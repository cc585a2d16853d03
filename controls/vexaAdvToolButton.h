// The kit's glyph button: a flat speed button that paints itself completely from its
// state (up, hot, pressed, held down, disabled), its per-state colours, an optional
// rounded edge and a glyph strip of up to five images.
#pragma once

#include "vexaAdvToolButton_Sup.h"
#include "vexaSpeedButton.h"

#include <QImage>

// Gathers the button's state, its look settings and its glyph object, and declares the hooks
// through which mouse, enabling and group events arrive. The image strip and image count live in
// the glyph object, so those accessors forward to it, while the colours and most switches are
// fields of the button. Edits made through Glyph() reach the glyph object by the bitmap's change
// callback, which drops the images cut from the old strip. FGlyph has to be set before any glyph
// accessor runs, because none of them checks it for null.
class TvexaAdvToolButton : public TvexaSpeedButton
{
    Q_OBJECT
    Q_CLASSINFO("default:Down", "False")
    Q_CLASSINFO("default:DrawBorders", "False")
    Q_CLASSINFO("default:ShiftOnClick", "False")
    Q_CLASSINFO("default:NumGlyphs", "1")

public:
    // The using enum lines at the end of the header also make these values usable without the
    // class name, so a new value must not clash with other names in that scope.
    enum TButtonEdgeStyle { esSquare, esRounded };
    // Q_ENUM registers the value names with Qt's meta-object system, so the ButtonEdgeStyle
    // property can be read and written by name. Renaming a value therefore changes what such text
    // has to contain.
    Q_ENUM(TButtonEdgeStyle)
    enum TButtonFlatSide { fsNone, fsLeft, fsTop, fsRight, fsBottom };
    // Has to follow the enum's declaration, as Q_ENUM refers to a type that is already known.
    Q_ENUM(TButtonFlatSide)

private:
    // Q_PROPERTY ignores the private section it stands in: all of these are reachable through the
    // meta-object under the quoted names. Each READ and WRITE name must match an accessor, written
    // out below or supplied by a VEXA_PROPERTY line, or the code generated by moc won't compile.
    Q_PROPERTY(bool Down READ Down WRITE setDown)
    Q_PROPERTY(bool DrawBorders READ DrawBorders WRITE setDrawBorders)
    Q_PROPERTY(bool ShiftOnClick READ ShiftOnClick WRITE setShiftOnClick)
    Q_PROPERTY(TColor ButtonBackgroundColor READ ButtonBackgroundColor WRITE setButtonBackgroundColor)
    Q_PROPERTY(TColor ButtonDownColor READ ButtonDownColor WRITE setButtonDownColor)
    Q_PROPERTY(TColor ButtonDownTextColor READ ButtonDownTextColor WRITE setButtonDownTextColor)
    Q_PROPERTY(TColor ButtonDownDisabledForeTextColor READ ButtonDownDisabledForeTextColor WRITE setButtonDownDisabledForeTextColor)
    Q_PROPERTY(TColor ButtonDownDisabledBackTextColor READ ButtonDownDisabledBackTextColor WRITE setButtonDownDisabledBackTextColor)
    Q_PROPERTY(TColor ButtonUpColor READ ButtonUpColor WRITE setButtonUpColor)
    Q_PROPERTY(TColor ButtonHotColor READ ButtonHotColor WRITE setButtonHotColor)
    Q_PROPERTY(TButtonEdgeStyle ButtonEdgeStyle READ ButtonEdgeStyle WRITE setButtonEdgeStyle)
    Q_PROPERTY(TButtonFlatSide ButtonFlatSide READ ButtonFlatSide WRITE setButtonFlatSide)
    Q_PROPERTY(TColor DormantDownTopBorderColor READ DormantDownTopBorderColor WRITE setDormantDownTopBorderColor)
    Q_PROPERTY(TColor DormantDownLeftBorderColor READ DormantDownLeftBorderColor WRITE setDormantDownLeftBorderColor)
    Q_PROPERTY(TColor DormantDownBottomBorderColor READ DormantDownBottomBorderColor WRITE setDormantDownBottomBorderColor)
    Q_PROPERTY(TColor DormantDownRightBorderColor READ DormantDownRightBorderColor WRITE setDormantDownRightBorderColor)
    Q_PROPERTY(TColor DormantUpTopBorderColor READ DormantUpTopBorderColor WRITE setDormantUpTopBorderColor)
    Q_PROPERTY(TColor DormantUpLeftBorderColor READ DormantUpLeftBorderColor WRITE setDormantUpLeftBorderColor)
    Q_PROPERTY(TColor DormantUpBottomBorderColor READ DormantUpBottomBorderColor WRITE setDormantUpBottomBorderColor)
    Q_PROPERTY(TColor DormantUpRightBorderColor READ DormantUpRightBorderColor WRITE setDormantUpRightBorderColor)
    Q_PROPERTY(TColor EnabledDownTopBorderColor READ EnabledDownTopBorderColor WRITE setEnabledDownTopBorderColor)
    Q_PROPERTY(TColor EnabledDownLeftBorderColor READ EnabledDownLeftBorderColor WRITE setEnabledDownLeftBorderColor)
    Q_PROPERTY(TColor EnabledDownBottomBorderColor READ EnabledDownBottomBorderColor WRITE setEnabledDownBottomBorderColor)
    Q_PROPERTY(TColor EnabledDownRightBorderColor READ EnabledDownRightBorderColor WRITE setEnabledDownRightBorderColor)
    Q_PROPERTY(TColor EnabledTextColor READ EnabledTextColor WRITE setEnabledTextColor)
    Q_PROPERTY(bool UseEnabledTextColor READ UseEnabledTextColor WRITE setUseEnabledTextColor)
    Q_PROPERTY(bool DrawDormantDownBorders READ DrawDormantDownBorders WRITE setDrawDormantDownBorders)
    Q_PROPERTY(bool DrawDormantUpBorders READ DrawDormantUpBorders WRITE setDrawDormantUpBorders)
    Q_PROPERTY(QImage Glyph READ glyphImage WRITE setGlyphImage)
    Q_PROPERTY(int NumGlyphs READ NumGlyphs WRITE setNumGlyphs)
    Q_PROPERTY(bool GlyphTransparent READ GlyphTransparent WRITE setGlyphTransparent)
    Q_PROPERTY(bool DrawBordersOnTransparent READ DrawBordersOnTransparent WRITE setDrawBordersOnTransparent)
    Q_PROPERTY(bool DrawButtonHotColorOnTransparent READ DrawButtonHotColorOnTransparent WRITE setDrawButtonHotColorOnTransparent)
    Q_PROPERTY(bool UnderlineCaptionOnHover READ UnderlineCaptionOnHover WRITE setUnderlineCaptionOnHover)

public:
    // Explicit, so a bare QWidget pointer is not silently turned into a button. A parent passed
    // here deletes the button along with its other children, following Qt's ownership rule.
    explicit TvexaAdvToolButton(QWidget *parent = nullptr);
    ~TvexaAdvToolButton() override;

    // Reports FDown, which is a separate field from FState; isPressedState() looks at FState
    // alone.
    bool Down() const { return FDown; }
    void setDown(bool value);
    bool DrawBorders() const { return FDrawBorders; }
    void setDrawBorders(bool value);
    bool ShiftOnClick() const { return FShiftOnClick; }
    void setShiftOnClick(bool value);
    // The glyph strip; callers may load a bitmap straight into it.
    TBitmap &Glyph() { return FGlyph->Glyph(); }
    void setGlyph(const TBitmap &value);
    // The meta-object property carries a QImage, so this takes the image out of the TBitmap that
    // Glyph() exposes. It covers the whole strip, not the image of the current state.
    QImage glyphImage() const { return FGlyph->Glyph().image(); }
    void setGlyphImage(const QImage &image);
    // The count is held by the glyph object rather than the button, so it can change when a strip
    // is assigned there: an 80 by 16 bitmap passed to TvexaButtonGlyph::setGlyph sets it to 5.
    int NumGlyphs() const { return FGlyph->NumGlyphs(); }
    // The glyph object ignores a count of 0 and caps larger ones at 5, so a value read back may
    // differ from the one passed in.
    void setNumGlyphs(int value);
    // Dereferences FGlyph unchecked, and the reference is good only as long as that object lives.
    TvexaButtonGlyph &ButtonGlyph() { return *FGlyph; }
    TvexaButtonState State() const { return FState; }

    bool IsMouseHovering() const;
    void SetButtonState(TvexaButtonState NewState);
    void Click() override;
    void FixLocalizedButton();
    void FixLocalizedAlertsButton();

    void Loaded() override;
    // The rounded style relies on reading back pixels, so a change to how this draws has to stay
    // in step with the answer PaintReadsPixels() gives.
    void Paint(TCanvas &canvas) override;
    void ButtonPressed(int groupIndex, TSpeedButton *sender) override;

    virtual void DoMouseEnter();
    virtual void DoMouseExit();
    // Virtual so that a derived class can opt in. The glyph object's AutoStretch argument has the
    // matching meaning: an image narrower than the client area is stretched over all of it instead
    // of being placed by the layout.
    virtual bool GetAutoStretch() const { return false; }

    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseExit;

    // Each line gives the type, name, field, initial value and the action for a change, here a
    // repaint. The initial border colours form pairs: the down sets use clGrayText at top and left
    // with clScrollBar at bottom and right, and the dormant up set swaps them. EnabledTextColor
    // starts out black, but UseEnabledTextColor starts false.
    VEXA_PROPERTY(TColor, ButtonBackgroundColor, FButtonBackgroundColor, clBtnFace, update())
    VEXA_PROPERTY(TColor, ButtonDownColor, FButtonDownColor, clBtnFace, update())
    VEXA_PROPERTY(TColor, ButtonDownTextColor, FButtonDownTextColor, clBlack, update())
    VEXA_PROPERTY(TColor, ButtonDownDisabledForeTextColor, FButtonDownDisabledForeTextColor, clBtnHighlight, update())
    VEXA_PROPERTY(TColor, ButtonDownDisabledBackTextColor, FButtonDownDisabledBackTextColor, clGrayText, update())
    VEXA_PROPERTY(TColor, ButtonUpColor, FButtonUpColor, clBtnFace, update())
    VEXA_PROPERTY(TColor, ButtonHotColor, FButtonHotColor, clBtnFace, update())
    VEXA_PROPERTY(TButtonEdgeStyle, ButtonEdgeStyle, FButtonEdgeStyle, esSquare, update())
    VEXA_PROPERTY(TButtonFlatSide, ButtonFlatSide, FButtonFlatSide, fsNone, update())
    VEXA_PROPERTY(TColor, DormantDownTopBorderColor, FDormantDownTopBorderColor, clGrayText, update())
    VEXA_PROPERTY(TColor, DormantDownLeftBorderColor, FDormantDownLeftBorderColor, clGrayText, update())
    VEXA_PROPERTY(TColor, DormantDownBottomBorderColor, FDormantDownBottomBorderColor, clScrollBar, update())
    VEXA_PROPERTY(TColor, DormantDownRightBorderColor, FDormantDownRightBorderColor, clScrollBar, update())
    VEXA_PROPERTY(TColor, DormantUpTopBorderColor, FDormantUpTopBorderColor, clScrollBar, update())
    VEXA_PROPERTY(TColor, DormantUpLeftBorderColor, FDormantUpLeftBorderColor, clScrollBar, update())
    VEXA_PROPERTY(TColor, DormantUpBottomBorderColor, FDormantUpBottomBorderColor, clGrayText, update())
    VEXA_PROPERTY(TColor, DormantUpRightBorderColor, FDormantUpRightBorderColor, clGrayText, update())
    VEXA_PROPERTY(TColor, EnabledDownTopBorderColor, FEnabledDownTopBorderColor, clGrayText, update())
    VEXA_PROPERTY(TColor, EnabledDownLeftBorderColor, FEnabledDownLeftBorderColor, clGrayText, update())
    VEXA_PROPERTY(TColor, EnabledDownBottomBorderColor, FEnabledDownBottomBorderColor, clScrollBar, update())
    VEXA_PROPERTY(TColor, EnabledDownRightBorderColor, FEnabledDownRightBorderColor, clScrollBar, update())
    VEXA_PROPERTY(TColor, EnabledTextColor, FEnabledTextColor, clBlack, update())
    VEXA_PROPERTY(bool, UseEnabledTextColor, FUseEnabledTextColor, false, update())
    VEXA_PROPERTY(bool, DrawDormantDownBorders, FDrawDormantDownBorders, false, update())
    VEXA_PROPERTY(bool, DrawDormantUpBorders, FDrawDormantUpBorders, false, update())
    VEXA_PROPERTY(bool, GlyphTransparent, FGlyphTransparent, true, update())
    VEXA_PROPERTY(bool, DrawBordersOnTransparent, FDrawBordersOnTransparent, false, update())
    VEXA_PROPERTY(bool, DrawButtonHotColorOnTransparent, FDrawButtonHotColorOnTransparent, true, update())
    VEXA_PROPERTY(bool, UnderlineCaptionOnHover, FUnderlineCaptionOnHover, false, update())

protected:
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
    void MouseMove(Qt::KeyboardModifiers shift, int x, int y) override;
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
    void CMMouseEnter() override;
    void CMMouseLeave() override;
    void CMEnabledChanged() override;
    void UpdateTracking();
    // Counts both the momentary press (bsDown) and the held-down state (bsExclusive), so code that
    // must tell them apart has to compare FState itself.
    bool isPressedState() const { return FState == bsDown || FState == bsExclusive; }
    // The rounded edge fills its inside by flood fill.
    bool PaintReadsPixels() const override { return Flat() && FButtonEdgeStyle == esRounded; }
    // Hovered for painting: the hot state, or enabled with the mouse inside.
    bool isHotForPaint() const;

    // The class info entry default:Down repeats this initial value as text, so the two have to be
    // changed together. The same goes for FDrawBorders and FShiftOnClick.
    bool FDown = false;
    bool FDragging = false;
    bool FDrawBorders = false;
    bool FShiftOnClick = false;
    // Has no initial value here, so the constructor must set it before anything calls Glyph(),
    // glyphImage(), NumGlyphs() or ButtonGlyph().
    TvexaButtonGlyph *FGlyph;
    // The glyph object picks its image by a state of this type. With fewer than three images in
    // the strip, bsDown is drawn with the bsUp image.
    TvexaButtonState FState = bsUp;
    bool FDestroying = false;

private:
    // The colours go top, left, bottom, right, the order in which the border properties are
    // declared. All four share one type, so swapped arguments compile without complaint.
    void drawBorder(TCanvas &canvas, TColor top, TColor left, TColor bottom, TColor right);
    void drawRoundedBorder(TCanvas &canvas, TColor top, TColor left, TColor bottom, TColor right);
    void drawRoundedInnerLine(TCanvas &canvas, TColor color);
    void fillRounded(TCanvas &canvas, const TRect &rect, TColor color);
    void drawGlyphAndCaption(TCanvas &canvas, const TRect &rect, QPoint offset);
    bool cornerIsSquare(int corner) const;
};

using TButtonEdgeStyle = TvexaAdvToolButton::TButtonEdgeStyle;
using TButtonFlatSide = TvexaAdvToolButton::TButtonFlatSide;
using enum TvexaAdvToolButton::TButtonEdgeStyle;
using enum TvexaAdvToolButton::TButtonFlatSide;
