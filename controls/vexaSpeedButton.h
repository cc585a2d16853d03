// A flat speed button that tracks the mouse and draws a one-pixel border in its own
// colours while hovered or disabled.
#pragma once

#include "KitSupport.h"
#include "SpeedButton.h"

// Extends the base button with hover tracking, two sets of four edge colours and the switches that
// choose between them. The frame needs a flat button with UseCustomBorderColors on; the enabled
// colours then show under the mouse, and the disabled ones show if DrawDisabledBorders is on.
class TvexaSpeedButton : public TSpeedButton
{
    Q_OBJECT
    Q_PROPERTY(bool UseCustomBorderColors READ UseCustomBorderColors WRITE setUseCustomBorderColors)
    Q_PROPERTY(bool DrawDisabledBorders READ DrawDisabledBorders WRITE setDrawDisabledBorders)
    Q_PROPERTY(TColor EnabledTopBorderColor READ EnabledTopBorderColor WRITE setEnabledTopBorderColor)
    Q_PROPERTY(TColor EnabledLeftBorderColor READ EnabledLeftBorderColor WRITE setEnabledLeftBorderColor)
    Q_PROPERTY(TColor EnabledBottomBorderColor READ EnabledBottomBorderColor WRITE setEnabledBottomBorderColor)
    Q_PROPERTY(TColor EnabledRightBorderColor READ EnabledRightBorderColor WRITE setEnabledRightBorderColor)
    Q_PROPERTY(TColor DisabledTopBorderColor READ DisabledTopBorderColor WRITE setDisabledTopBorderColor)
    Q_PROPERTY(TColor DisabledLeftBorderColor READ DisabledLeftBorderColor WRITE setDisabledLeftBorderColor)
    Q_PROPERTY(TColor DisabledBottomBorderColor READ DisabledBottomBorderColor WRITE setDisabledBottomBorderColor)
    Q_PROPERTY(TColor DisabledRightBorderColor READ DisabledRightBorderColor WRITE setDisabledRightBorderColor)

public:
    explicit TvexaSpeedButton(QWidget *parent = nullptr);

    bool UseCustomBorderColors() const { return FUseCustomBorderColors; }
    // Asks for a repaint on every call, even if the value stays the same.
    void setUseCustomBorderColors(bool value);
    bool DrawDisabledBorders() const { return FDrawDisabledBorders; }
    void setDrawDisabledBorders(bool value);
    // Follows the enter and leave events, and a mouse press also turns it on.
    bool MouseInControl() const { return FMouseInControl; }

    void Loaded() override;
    void Paint(TCanvas &canvas) override;
    // The caption's width in the button's font plus twice MARGIN.
    virtual int GetOptimalWidth(int Margin) const;

    // Both handlers are optional and are checked before the call; they receive this button as the
    // sender.
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;

    // Each colour asks for a repaint when set. The defaults give enabled buttons a lighter top and
    // left against a different bottom and right, while all four disabled edges share one colour.
    VEXA_PROPERTY(TColor, EnabledTopBorderColor, fEnabledTopBorderColor, clScrollBar, update())
    VEXA_PROPERTY(TColor, EnabledLeftBorderColor, fEnabledLeftBorderColor, clScrollBar, update())
    VEXA_PROPERTY(TColor, EnabledBottomBorderColor, fEnabledBottomBorderColor, clGrayText, update())
    VEXA_PROPERTY(TColor, EnabledRightBorderColor, fEnabledRightBorderColor, clGrayText, update())
    VEXA_PROPERTY(TColor, DisabledTopBorderColor, fDisabledTopBorderColor, clGrayText, update())
    VEXA_PROPERTY(TColor, DisabledLeftBorderColor, fDisabledLeftBorderColor, clGrayText, update())
    VEXA_PROPERTY(TColor, DisabledBottomBorderColor, fDisabledBottomBorderColor, clGrayText, update())
    VEXA_PROPERTY(TColor, DisabledRightBorderColor, fDisabledRightBorderColor, clGrayText, update())

protected:
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
    void CMMouseEnter() override;
    void CMMouseLeave() override;
    // The one-pixel frame in four colours along the button's edges.
    void DrawSquareBorder(TCanvas &canvas, TColor top, TColor left, TColor bottom, TColor right) const;

    // With this off, Paint stops after the base class drawing and neither set of colours is used.
    bool FUseCustomBorderColors = true;
    // Off by default, so a disabled button has no custom frame until this is switched on.
    bool FDrawDisabledBorders = false;
    // Is 1 from a mouse press until the release and 0 otherwise, whichever mouse button is used.
    // It changes before the base handler is called.
    int aTag = 0;
    // Decides, for an enabled button, whether Paint adds the frame.
    bool FMouseInControl = false;
};
