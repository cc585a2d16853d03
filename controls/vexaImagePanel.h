// Themed header and footer bars: background, colour bands, corner pictures, a
// caption and a line of help text, and a row (or column) of image panel buttons that
// the panel sizes and places. Tied to a wizard notebook, its buttons are step tabs.
#pragma once

#include "Canvas.h"
#include "vexaAdvToolButton.h"
#include "vexaImagePanelTheme.h"
#include "vexaWizardNotebook.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <QMenu>
// Holds a panel widget, its button class and two helper objects for margins and pictures that
// point back to the panel. The panel keeps its buttons in one list, which registerButton and
// unregisterButton maintain, and style, width and position are worked out from that list and the
// panel's own settings. Each VEXA_PROPERTY line ends with the work its setting calls for: a
// repaint, a fresh layout of the buttons, or a new automatic panel size. Help text takes a
// separate path: a button carries its own line, and the panel stores the text now shown and draws
// it in a band.
class TvexaImagePanel;


// The bands and the distances between the buttons and the panel's edges.
class TvexaImagePanelMargins : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ushort BottomMarginHeight READ BottomMarginHeight WRITE setBottomMarginHeight)
    Q_PROPERTY(ushort TopMarginHeight READ TopMarginHeight WRITE setTopMarginHeight)
    Q_PROPERTY(int LeftButtonMargin READ LeftButtonMargin WRITE setLeftButtonMargin)
    Q_PROPERTY(int RightButtonMargin READ RightButtonMargin WRITE setRightButtonMargin)
    Q_PROPERTY(int TopButtonMargin READ TopButtonMargin WRITE setTopButtonMargin)
    Q_PROPERTY(int BottomButtonMargin READ BottomButtonMargin WRITE setBottomButtonMargin)

public:
    explicit TvexaImagePanelMargins(TvexaImagePanel *owner);

    // The two band heights are ushort, so they range from 0 to 65535, while the four button
    // margins are int and can be negative. Both bands pass true to heightChanged, and the top and
    // bottom button margins pass false. The left and right margins go to widthChanged instead, so
    // a sideways change does not enter the height path.
    VEXA_PROPERTY(ushort, TopMarginHeight, fTopMarginHeight, 8, heightChanged(true))
    VEXA_PROPERTY(ushort, BottomMarginHeight, fBottomMarginHeight, 21, heightChanged(true))
    VEXA_PROPERTY(int, LeftButtonMargin, fLeftButtonMargin, 0, widthChanged())
    VEXA_PROPERTY(int, RightButtonMargin, fRightButtonMargin, 0, widthChanged())
    VEXA_PROPERTY(int, TopButtonMargin, fTopButtonMargin, 0, heightChanged(false))
    VEXA_PROPERTY(int, BottomButtonMargin, fBottomButtonMargin, 0, heightChanged(false))

private:
    // band tells the two callers apart: true when a band's own height changed, false when just the
    // distance between buttons and the top or bottom edge did.
    void heightChanged(bool band);
    void widthChanged();
    // A plain pointer that does not clear itself, so the panel must outlive any use of this object
    // that reaches back to it.
    TvexaImagePanel *fOwner;
};

// The four corner pictures and the tiled background picture.
class TvexaImagePanelCornerPictures : public QObject
{
    Q_OBJECT
    Q_PROPERTY(TPicture *TopLeftPicture READ TopLeftPicture WRITE setTopLeftPicture)
    Q_PROPERTY(TPicture *BottomLeftPicture READ BottomLeftPicture WRITE setBottomLeftPicture)
    Q_PROPERTY(TPicture *TopRightPicture READ TopRightPicture WRITE setTopRightPicture)
    Q_PROPERTY(TPicture *BottomRightPicture READ BottomRightPicture WRITE setBottomRightPicture)
    Q_PROPERTY(TPicture *Background READ Background WRITE setBackground)

public:
    explicit TvexaImagePanelCornerPictures(TvexaImagePanel *owner);

    TPicture *TopLeftPicture() const { return fTopLeftPicture; }
    TPicture *BottomLeftPicture() const { return fBottomLeftPicture; }
    TPicture *TopRightPicture() const { return fTopRightPicture; }
    TPicture *BottomRightPicture() const { return fBottomRightPicture; }
    TPicture *Background() const { return fBackground; }
    // The five setters hand the value to Assign on the picture already held and leave the member
    // pointer alone. A pointer taken earlier from a getter therefore still names the same picture
    // object after a set.
    void setTopLeftPicture(TPicture *value) { fTopLeftPicture->Assign(value); }
    void setBottomLeftPicture(TPicture *value) { fBottomLeftPicture->Assign(value); }
    void setTopRightPicture(TPicture *value) { fTopRightPicture->Assign(value); }
    void setBottomRightPicture(TPicture *value) { fBottomRightPicture->Assign(value); }
    void setBackground(TPicture *value) { fBackground->Assign(value); }

private:
    // The five picture fields have no initialisers and the setters use them without a null test,
    // so each must be filled during construction. There is no argument to say which picture is
    // being made.
    TPicture *make();
    TvexaImagePanel *fOwner;
    TPicture *fTopLeftPicture;
    TPicture *fBottomLeftPicture;
    TPicture *fTopRightPicture;
    TPicture *fBottomRightPicture;
    TPicture *fBackground;
};

// Returned by value from CornerPictureSizes, so it is a snapshot: ask again after a picture
// changes.
struct TCornerPictureSizes
{
    // Zero defaults let an unfilled corner add nothing to a sum or a maximum. With TopLeftWidth 40
    // and TopRightWidth untouched, the top corners together take 40 + 0 = 40.
    int TopLeftWidth = 0, TopRightWidth = 0, BottomLeftWidth = 0, BottomRightWidth = 0;
    int TopLeftHeight = 0, TopRightHeight = 0, BottomLeftHeight = 0, BottomRightHeight = 0;
};

// A button hosted by an image panel: styled from the panel's theme, sized and placed
// by the panel, a normal, drop-down menu or separator button with a line of help text.
class TIPButton : public TvexaAdvToolButton
{
    Q_OBJECT
    Q_CLASSINFO("default:AutoSize", "True")
    Q_CLASSINFO("reference:DropDownMenu", "")

public:
    enum TIPButtonType { btNormal, btMenu, btSeparator };
    // Q_ENUM makes the key names readable through Qt's meta-object, so renaming a key also changes
    // its text form.
    Q_ENUM(TIPButtonType)

private:
    // Qt exposes these properties through the meta-object even though they stand in a private
    // section. ButtonStyle and DisableAutoStretch are not listed here, so code sets them through
    // their C++ setters.
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE setAutoSize)
    Q_PROPERTY(int ButtonIndex READ ButtonIndex WRITE setButtonIndex)
    Q_PROPERTY(TIPButtonType ButtonType READ ButtonType WRITE setButtonType)
    Q_PROPERTY(QMenu *DropDownMenu READ DropDownMenu WRITE setDropDownMenu)
    Q_PROPERTY(bool HideDropDownMarker READ HideDropDownMarker WRITE setHideDropDownMarker)
    Q_PROPERTY(TColor DropDownMarkerColor READ DropDownMarkerColor WRITE setDropDownMarkerColor)
    Q_PROPERTY(int DropDownMarkerOffset READ DropDownMarkerOffset WRITE setDropDownMarkerOffset)
    Q_PROPERTY(QString TextBlurb READ TextBlurb WRITE setTextBlurb)
    Q_PROPERTY(bool SeparatorDrawLine READ SeparatorDrawLine WRITE setSeparatorDrawLine)
    Q_PROPERTY(TColor SeparatorLeftColor READ SeparatorLeftColor WRITE setSeparatorLeftColor)
    Q_PROPERTY(TColor SeparatorRightColor READ SeparatorRightColor WRITE setSeparatorRightColor)

public:
    explicit TIPButton(QWidget *parent = nullptr);
    ~TIPButton() override;

    bool AutoSize() const { return fAutoSize; }
    void setAutoSize(bool value);
    // The button's place in its panel's list (-1 outside a panel); setting it swaps
    // places with the button there.
    int ButtonIndex();
    void setButtonIndex(int value);
    TIPButtonType ButtonType() const { return fButtonType; }
    void setButtonType(TIPButtonType value);
    QMenu *DropDownMenu() const { return fDropDownMenu; }
    // The menu is kept in a QPointer, which does not own it and turns null if the menu is
    // destroyed elsewhere.
    void setDropDownMenu(QMenu *value);
    TIPButtonStyle *ButtonStyle() const { return fButtonStyle; }
    void setButtonStyle(TIPButtonStyle *value);
    bool DisableAutoStretch() const { return fDisableAutoStretch; }
    // Stores the flag without a repaint or a new layout, so the value counts from the next time
    // the flag is read.
    void setDisableAutoStretch(bool value) { fDisableAutoStretch = value; }
    QString TextBlurb() const { return fTextBlurb; }
    // Stores the text and nothing more. The panel holds its own string for the band, so text
    // already on show stays until the panel works out its help text again.
    void setTextBlurb(const QString &value) { fTextBlurb = value; }

    void Loaded() override;
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    void Paint(TCanvas &canvas) override;
    bool GetAutoStretch() const override;
    void Click() override;
    // The caption's width in the button's font.
    int CaptionWidth() const;

    // These six settings change looks alone: each names update(), so none of them asks the panel
    // for a new layout.
    VEXA_PROPERTY(bool, HideDropDownMarker, fHideDropDownMarker, false, update())
    VEXA_PROPERTY(TColor, DropDownMarkerColor, fDropDownMarkerColor, clWhite, update())
    VEXA_PROPERTY(int, DropDownMarkerOffset, fDropDownMarkerOffset, 7, update())
    VEXA_PROPERTY(bool, SeparatorDrawLine, fSeparatorDrawLine, true, update())
    VEXA_PROPERTY(TColor, SeparatorLeftColor, fSeparatorLeftColor, 0, update())
    VEXA_PROPERTY(TColor, SeparatorRightColor, fSeparatorRightColor, 0, update())

protected:
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) override;
    void CMMouseEnter() override;
    void CMMouseLeave() override;
    void CMTextChanged() override;

private:
    // The button has no field for its panel, so the answer is found on each call. Callers must
    // allow for a button that stands outside a panel.
    TvexaImagePanel *panel() const;
    void paintMarker(TCanvas &canvas);
    void paintSeparator(TCanvas &canvas);

    bool fDisableAutoStretch = false;
    bool fAutoSize = true;
    // Becomes null when the style object is destroyed, so test it before each use rather than
    // assume a style is present.
    QPointer<TIPButtonStyle> fButtonStyle;
    TIPButtonType fButtonType = btNormal;
    QPointer<QMenu> fDropDownMenu;
    QString fTextBlurb;
    // Starts at -1, the same value that stands for a button outside a panel.
    int fButtonIndex = -1;
};

using TIPButtonType = TIPButton::TIPButtonType;
using enum TIPButton::TIPButtonType;

// Size flows both ways here: panel settings decide how buttons are sized and placed, and the
// automatic height and width depend in turn on button settings. Keep that loop in mind when adding
// a call from one side to the other.
class TvexaImagePanel : public QWidget
{
    Q_OBJECT
    Q_CLASSINFO("default:AutoHeight", "False")
    Q_CLASSINFO("default:AutoWidth", "False")
    Q_CLASSINFO("reference:Theme", "")
    Q_CLASSINFO("reference:AssociatedNotebook", "")

public:
    // Each value names a corner, so one setting fixes both the vertical and the horizontal side.
    enum TButtonAlignment { alBottomLeft, alBottomRight, alTopLeft, alTopRight };
    Q_ENUM(TButtonAlignment)
    enum TButtonLayout { blHorizontal, blVertical };
    Q_ENUM(TButtonLayout)
    enum TBlurbAlign { alBottomMargin, alTopMargin };
    // Shared by the caption and the help text. Their defaults differ, caption in the top band and
    // help text in the bottom one, so they start out apart.
    Q_ENUM(TBlurbAlign)
    enum TAlignment { taLeftJustify, taRightJustify, taCenter };
    // Unlike the other three enums, this one gets no alias or using enum at the end of the file,
    // so outside the class its values need the TvexaImagePanel prefix.
    Q_ENUM(TAlignment)

private:
    // Margins and CornerPictures have no WRITE entry: the helper objects stay in place and are
    // edited through their own properties.
    Q_PROPERTY(TvexaImagePanelTheme *Theme READ Theme WRITE setTheme)
    Q_PROPERTY(TvexaImagePanelMargins *Margins READ Margins)
    Q_PROPERTY(TvexaImagePanelCornerPictures *CornerPictures READ CornerPictures)
    Q_PROPERTY(bool AutoHeight READ AutoHeight WRITE setAutoHeight)
    Q_PROPERTY(bool AutoWidth READ AutoWidth WRITE setAutoWidth)
    Q_PROPERTY(int ButtonHeight READ ButtonHeight WRITE setButtonHeight)
    Q_PROPERTY(int ButtonWidth READ ButtonWidth WRITE setButtonWidth)
    Q_PROPERTY(TButtonAlignment ButtonAlignment READ ButtonAlignment WRITE setButtonAlignment)
    Q_PROPERTY(TButtonLayout ButtonLayout READ ButtonLayout WRITE setButtonLayout)
    Q_PROPERTY(ushort ButtonTextMargin READ ButtonTextMargin WRITE setButtonTextMargin)
    Q_PROPERTY(int ButtonSeparation READ ButtonSeparation WRITE setButtonSeparation)
    Q_PROPERTY(TvexaWizardNotebook *AssociatedNotebook READ AssociatedNotebook WRITE setAssociatedNotebook)
    Q_PROPERTY(bool CaptionVisible READ CaptionVisible WRITE setCaptionVisible)
    Q_PROPERTY(TBlurbAlign CaptionAlign READ CaptionAlign WRITE setCaptionAlign)
    Q_PROPERTY(int TextBlurbOffset READ TextBlurbOffset WRITE setTextBlurbOffset)
    Q_PROPERTY(TBlurbAlign TextBlurbAlign READ TextBlurbAlign WRITE setTextBlurbAlign)
    Q_PROPERTY(bool TextBlurbVisible READ TextBlurbVisible WRITE setTextBlurbVisible)
    Q_PROPERTY(bool TextBlurbPersistent READ TextBlurbPersistent WRITE setTextBlurbPersistent)
    Q_PROPERTY(bool TextBlurbVisibleOnDisabled READ TextBlurbVisibleOnDisabled WRITE setTextBlurbVisibleOnDisabled)
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(TAlignment Alignment READ Alignment WRITE setAlignment)
    Q_PROPERTY(int BorderWidth READ BorderWidth WRITE setBorderWidth)
    Q_PROPERTY(TColor Color READ Color WRITE setColor)

public:
    explicit TvexaImagePanel(QWidget *parent = nullptr);
    ~TvexaImagePanel() override;

    TvexaImagePanelTheme *Theme() const { return fTheme; }
    void setTheme(TvexaImagePanelTheme *value);
    TvexaImagePanelMargins *Margins() const { return fMargins; }
    TvexaImagePanelCornerPictures *CornerPictures() const { return fCornerPictures; }
    TvexaWizardNotebook *AssociatedNotebook() const { return fAssociatedNotebook; }
    void setAssociatedNotebook(TvexaWizardNotebook *value);
    bool DoNotPaint() const { return fDoNotPaint; }
    // Sets the flag without scheduling a repaint, so code that turns painting back on must call
    // update() itself to have the panel redrawn soon.
    void setDoNotPaint(bool value) { fDoNotPaint = value; }
    // A reference to the live list, not a copy. Take a copy before a loop that may add, remove,
    // swap or destroy buttons.
    const QList<TIPButton *> &Buttons() const { return fButtons; }
    TCornerPictureSizes CornerPictureSizes() const;
    // Null when no button is active, and also after the active one has been destroyed, because the
    // field is a QPointer.
    TIPButton *ActiveBlurbButton() const { return fActiveBlurbButton; }
    bool Repositioning() const { return fRepositioning; }
    // The text the blurb band shows now; null when it is clear.
    QString ShownTextBlurb() const { return fShownBlurb; }

    TIPButton *AddButton();
    void SetButtonAutoWidth(TIPButton *aButton);
    // The const half of the pair: it reports a width without changing the panel, while
    // SetButtonAutoWidth is the call that acts on the button.
    int ButtonAutoWidth(TIPButton *aButton) const;
    void UpdateButtonStyles();
    void RefreshSingleButton(TIPButton *aButton);
    void RefreshButtons();
    // Used where places change but button looks do not, as for ButtonSeparation. Settings such as
    // ButtonTextMargin go through RefreshButtons instead.
    void RepositionButtons();
    void UpdateTextBlurb(TIPButton *aButton);
    void DoAutoHeight();
    void DoAutoWidth();
    void MoveNotebook();
    // The panel's own bounds change; CanResize keeps automatic sizes unless the
    // panel itself resizes.
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    // Both sizes are passed by reference, so the requested values can be corrected in place. Use
    // the variables after the call, not the numbers first asked for.
    bool CanResize(int &NewWidth, int &NewHeight) const;
    // Q_INVOKABLE lets Qt call this by name, so a rename would break such callers without a
    // compile error.
    Q_INVOKABLE void Loaded();
    // Draws the panel onto CANVAS (the panel's size).
    void Paint(TCanvas &canvas);

    void registerButton(TIPButton *button);
    // The list holds plain pointers that do not clear themselves, so a button must leave it before
    // it is destroyed.
    void unregisterButton(TIPButton *button);

    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;

    // The comma expressions run left to right and their order differs by setting. ButtonWidth
    // refreshes the buttons before DoAutoWidth, so the panel's width is worked out after the
    // buttons have changed; ButtonHeight calls DoAutoHeight first and then refreshes the buttons
    // within the new height. The outer parentheses keep the macro from reading the inner commas as
    // argument separators. Settings from CaptionVisible down ask for a repaint alone.
    VEXA_PROPERTY(bool, AutoHeight, fAutoHeight, false, (DoAutoHeight(), RepositionButtons()))
    VEXA_PROPERTY(bool, AutoWidth, fAutoWidth, false, DoAutoWidth())
    VEXA_PROPERTY(int, ButtonHeight, fButtonHeight, 30, (DoAutoHeight(), RefreshButtons()))
    VEXA_PROPERTY(int, ButtonWidth, fButtonWidth, -1, (RefreshButtons(), DoAutoWidth()))
    VEXA_PROPERTY(TButtonAlignment, ButtonAlignment, fButtonAlignment, alBottomLeft,
                  (RefreshButtons(), DoAutoHeight(), DoAutoWidth()))
    VEXA_PROPERTY(TButtonLayout, ButtonLayout, fButtonLayout, blHorizontal,
                  (DoAutoHeight(), DoAutoWidth(), RefreshButtons()))
    VEXA_PROPERTY(ushort, ButtonTextMargin, fButtonTextMargin, 8, (RefreshButtons(), DoAutoWidth()))
    VEXA_PROPERTY(int, ButtonSeparation, fButtonSeparation, 0, (DoAutoWidth(), DoAutoHeight(), RepositionButtons()))
    VEXA_PROPERTY(bool, CaptionVisible, fCaptionVisible, false, update())
    VEXA_PROPERTY(TBlurbAlign, CaptionAlign, fCaptionAlign, alTopMargin, update())
    VEXA_PROPERTY(int, TextBlurbOffset, fTextBlurbOffset, 8, update())
    VEXA_PROPERTY(TBlurbAlign, TextBlurbAlign, fTextBlurbAlign, alBottomMargin, update())
    VEXA_PROPERTY(bool, TextBlurbVisible, fTextBlurbVisible, false, update())
    VEXA_PROPERTY(bool, TextBlurbPersistent, fTextBlurbPersistent, false, update())
    VEXA_PROPERTY(bool, TextBlurbVisibleOnDisabled, fTextBlurbVisibleOnDisabled, false, update())
    VEXA_PROPERTY(QString, Caption, fCaption, QString(), update())
    VEXA_PROPERTY(TAlignment, Alignment, fAlignment, taCenter, update())
    VEXA_PROPERTY(int, BorderWidth, fBorderWidth, 0, update())
    VEXA_PROPERTY(TColor, Color, fColor, clBtnFace, update())

protected:
    void paintEvent(QPaintEvent *event) override;
    // Qt also sends this for resizes that do not come through SetBounds, such as those made by a
    // layout.
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // Friendship lets the two helpers call the panel's private members when one of their values
    // changes.
    friend class TvexaImagePanelMargins;
    friend class TvexaImagePanelCornerPictures;
    bool gapsClose() const;
    bool takesRoom(const TIPButton *button) const;
    // Takes no argument, so it has to serve a change to any of the pictures alike.
    void picturesChanged();
    void ownTheme(TvexaImagePanelTheme *theme);
    // What the blurb band shows for BUTTON (and the fallbacks), without repainting.
    void computeBlurb(TIPButton *button);
    void paintBlurb(TCanvas &canvas);

    TvexaImagePanelCornerPictures *fCornerPictures = nullptr;
    // A QPointer, so a theme destroyed elsewhere leaves null here instead of a dangling pointer.
    QPointer<TvexaImagePanelTheme> fTheme;
    TvexaImagePanelMargins *fMargins = nullptr;
    QList<TIPButton *> fButtons;
    QPointer<TvexaWizardNotebook> fAssociatedNotebook;
    QPointer<TIPButton> fActiveBlurbButton;
    // Null means a clear band, which QString tells apart from an empty string: use isNull() for
    // that test, since isEmpty() is true for both.
    QString fShownBlurb;
    bool fIsLegalSizing = false;
    bool fRepositioning = false;
    bool fDoNotPaint = false;
    // Qt deletes child widgets in the QWidget destructor, after this class's own members are gone.
    // Code reached from a child button's teardown must not touch fButtons by then.
    bool fDestroying = false;
};

using TButtonAlignment = TvexaImagePanel::TButtonAlignment;
using TButtonLayout = TvexaImagePanel::TButtonLayout;
using TBlurbAlign = TvexaImagePanel::TBlurbAlign;
using enum TvexaImagePanel::TButtonAlignment;
using enum TvexaImagePanel::TButtonLayout;
using enum TvexaImagePanel::TBlurbAlign;

namespace kit {

// Fills IMAGE with the theme's background gradient.
void FillGradient(QImage &image, TColor color1, TColor color2, TGradientStyle style, int offset,
                  TReflectiveGradientOffsetType offsetType);

} // namespace kit
