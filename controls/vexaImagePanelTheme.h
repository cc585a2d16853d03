// Image panel themes: the look of header and footer bars and of the buttons they
// host, kept as text in resources (or .thm files) and copied into panels on load.
#pragma once

#include "Graphics.h"
#include "KitSupport.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

// The style block below comes first and needs the theme only as a pointer, so the name is enough
// here. Calling into the theme needs its full definition, which is why notify() has its body in
// the source file.
class TvexaImagePanelTheme;

// The button style block a panel copies into every button it hosts.
class TIPButtonStyle : public QObject
{
    Q_OBJECT
    Q_PROPERTY(TCursor Cursor READ Cursor WRITE setCursor)
    Q_PROPERTY(TFont *Font READ Font WRITE setFont)
    Q_PROPERTY(bool DrawBorders READ DrawBorders WRITE setDrawBorders)
    Q_PROPERTY(bool ShiftOnClick READ ShiftOnClick WRITE setShiftOnClick)
    Q_PROPERTY(bool DrawDormantDownBorders READ DrawDormantDownBorders WRITE setDrawDormantDownBorders)
    Q_PROPERTY(bool DrawDormantUpBorders READ DrawDormantUpBorders WRITE setDrawDormantUpBorders)
    Q_PROPERTY(bool UseCustomBorderColors READ UseCustomBorderColors WRITE setUseCustomBorderColors)
    Q_PROPERTY(bool DrawDisabledBorders READ DrawDisabledBorders WRITE setDrawDisabledBorders)
    Q_PROPERTY(TColor ButtonBackgroundColor READ ButtonBackgroundColor WRITE setButtonBackgroundColor)
    Q_PROPERTY(TColor EnabledTopBorderColor READ EnabledTopBorderColor WRITE setEnabledTopBorderColor)
    Q_PROPERTY(TColor EnabledLeftBorderColor READ EnabledLeftBorderColor WRITE setEnabledLeftBorderColor)
    Q_PROPERTY(TColor EnabledBottomBorderColor READ EnabledBottomBorderColor WRITE setEnabledBottomBorderColor)
    Q_PROPERTY(TColor EnabledRightBorderColor READ EnabledRightBorderColor WRITE setEnabledRightBorderColor)
    Q_PROPERTY(TColor DisabledTopBorderColor READ DisabledTopBorderColor WRITE setDisabledTopBorderColor)
    Q_PROPERTY(TColor DisabledLeftBorderColor READ DisabledLeftBorderColor WRITE setDisabledLeftBorderColor)
    Q_PROPERTY(TColor DisabledBottomBorderColor READ DisabledBottomBorderColor WRITE setDisabledBottomBorderColor)
    Q_PROPERTY(TColor DisabledRightBorderColor READ DisabledRightBorderColor WRITE setDisabledRightBorderColor)
    Q_PROPERTY(TColor ButtonDownColor READ ButtonDownColor WRITE setButtonDownColor)
    Q_PROPERTY(TColor ButtonDownTextColor READ ButtonDownTextColor WRITE setButtonDownTextColor)
    Q_PROPERTY(TColor ButtonDownDisabledForeTextColor READ ButtonDownDisabledForeTextColor WRITE setButtonDownDisabledForeTextColor)
    Q_PROPERTY(TColor ButtonDownDisabledBackTextColor READ ButtonDownDisabledBackTextColor WRITE setButtonDownDisabledBackTextColor)
    Q_PROPERTY(TColor ButtonUpColor READ ButtonUpColor WRITE setButtonUpColor)
    Q_PROPERTY(TColor ButtonHotColor READ ButtonHotColor WRITE setButtonHotColor)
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
    Q_PROPERTY(bool HideDropDownMarker READ HideDropDownMarker WRITE setHideDropDownMarker)
    Q_PROPERTY(int DropDownMarkerOffset READ DropDownMarkerOffset WRITE setDropDownMarkerOffset)
    Q_PROPERTY(TColor SeparatorLeftColor READ SeparatorLeftColor WRITE setSeparatorLeftColor)
    Q_PROPERTY(TColor SeparatorRightColor READ SeparatorRightColor WRITE setSeparatorRightColor)
    Q_PROPERTY(bool Transparent READ Transparent WRITE setTransparent)
    Q_PROPERTY(bool DrawBordersOnTransparent READ DrawBordersOnTransparent WRITE setDrawBordersOnTransparent)
    Q_PROPERTY(bool DrawButtonHotColorOnTransparent READ DrawButtonHotColorOnTransparent WRITE setDrawButtonHotColorOnTransparent)

public:
    // The theme passed in becomes both the QObject parent, which deletes the block, and the
    // receiver of change reports. With a null owner the block still stores values but reports to
    // nobody.
    explicit TIPButtonStyle(TvexaImagePanelTheme *owner);

    // Hands out the block's own font, not a copy. Changing it in place is a supported way to edit
    // the style, because its Changed signal leads to notify().
    TFont *Font() const { return FFont; }
    // Passes the value to the existing font's Assign and does not keep the pointer, so the caller
    // still owns what it passed in. The Changed connection made in the constructor stays valid
    // because the font object is never swapped.
    void setFont(TFont *value);

    // Copies every property of another style block without notifying; any other
    // source raises EConvertError.
    void Assign(const QObject *source);

    // Each entry gives type, name, backing field, default and the action to run on a change, which
    // here is notify() throughout. For example, DropDownMarkerOffset lives in
    // FDropDownMarkerOffset and starts at 7. The accessors made here are the ones named in the
    // Q_PROPERTY lines above, so a new property needs both entries with matching names. Font is
    // missing from this list because it is an object with hand-written accessors.
    VEXA_PROPERTY(TCursor, Cursor, fCursor, crHandPoint, notify())
    VEXA_PROPERTY(bool, DrawBorders, FDrawBorders, true, notify())
    VEXA_PROPERTY(bool, ShiftOnClick, FShiftOnClick, false, notify())
    VEXA_PROPERTY(bool, DrawDormantDownBorders, FDrawDormantDownBorders, true, notify())
    VEXA_PROPERTY(bool, DrawDormantUpBorders, FDrawDormantUpBorders, true, notify())
    VEXA_PROPERTY(bool, UseCustomBorderColors, FUseCustomBorderColors, true, notify())
    VEXA_PROPERTY(bool, DrawDisabledBorders, FDrawDisabledBorders, false, notify())
    VEXA_PROPERTY(TColor, ButtonBackgroundColor, FButtonBackgroundColor, 10447926, notify())
    VEXA_PROPERTY(TColor, EnabledTopBorderColor, fEnabledTopBorderColor, 12950882, notify())
    VEXA_PROPERTY(TColor, EnabledLeftBorderColor, fEnabledLeftBorderColor, 12950882, notify())
    VEXA_PROPERTY(TColor, EnabledBottomBorderColor, fEnabledBottomBorderColor, 13677447, notify())
    VEXA_PROPERTY(TColor, EnabledRightBorderColor, fEnabledRightBorderColor, 8409612, notify())
    VEXA_PROPERTY(TColor, DisabledTopBorderColor, fDisabledTopBorderColor, clGrayText, notify())
    VEXA_PROPERTY(TColor, DisabledLeftBorderColor, fDisabledLeftBorderColor, clGrayText, notify())
    VEXA_PROPERTY(TColor, DisabledBottomBorderColor, fDisabledBottomBorderColor, clGrayText, notify())
    VEXA_PROPERTY(TColor, DisabledRightBorderColor, fDisabledRightBorderColor, clGrayText, notify())
    VEXA_PROPERTY(TColor, ButtonDownColor, FButtonDownColor, 12947783, notify())
    VEXA_PROPERTY(TColor, ButtonDownTextColor, FButtonDownTextColor, 16777215, notify())
    VEXA_PROPERTY(TColor, ButtonDownDisabledForeTextColor, FButtonDownDisabledForeTextColor, 13414813, notify())
    VEXA_PROPERTY(TColor, ButtonDownDisabledBackTextColor, FButtonDownDisabledBackTextColor, 11301678, notify())
    VEXA_PROPERTY(TColor, ButtonUpColor, FButtonUpColor, 11301678, notify())
    VEXA_PROPERTY(TColor, ButtonHotColor, FButtonHotColor, 12221490, notify())
    VEXA_PROPERTY(TColor, DormantDownTopBorderColor, FDormantDownTopBorderColor, 13677447, notify())
    VEXA_PROPERTY(TColor, DormantDownLeftBorderColor, FDormantDownLeftBorderColor, 13677447, notify())
    VEXA_PROPERTY(TColor, DormantDownBottomBorderColor, FDormantDownBottomBorderColor, 12947783, notify())
    VEXA_PROPERTY(TColor, DormantDownRightBorderColor, FDormantDownRightBorderColor, 8409612, notify())
    VEXA_PROPERTY(TColor, DormantUpTopBorderColor, FDormantUpTopBorderColor, 12950882, notify())
    VEXA_PROPERTY(TColor, DormantUpLeftBorderColor, FDormantUpLeftBorderColor, 12950882, notify())
    VEXA_PROPERTY(TColor, DormantUpBottomBorderColor, FDormantUpBottomBorderColor, 13677447, notify())
    VEXA_PROPERTY(TColor, DormantUpRightBorderColor, FDormantUpRightBorderColor, 8409612, notify())
    VEXA_PROPERTY(TColor, EnabledDownTopBorderColor, FEnabledDownTopBorderColor, 13677447, notify())
    VEXA_PROPERTY(TColor, EnabledDownLeftBorderColor, FEnabledDownLeftBorderColor, 13677447, notify())
    VEXA_PROPERTY(TColor, EnabledDownBottomBorderColor, FEnabledDownBottomBorderColor, 12947783, notify())
    VEXA_PROPERTY(TColor, EnabledDownRightBorderColor, FEnabledDownRightBorderColor, 8409612, notify())
    VEXA_PROPERTY(bool, HideDropDownMarker, FHideDropDownMarker, false, notify())
    VEXA_PROPERTY(int, DropDownMarkerOffset, FDropDownMarkerOffset, 7, notify())
    VEXA_PROPERTY(TColor, SeparatorLeftColor, FSeparatorLeftColor, 8409612, notify())
    VEXA_PROPERTY(TColor, SeparatorRightColor, FSeparatorRightColor, 12950882, notify())
    VEXA_PROPERTY(bool, Transparent, FTransparent, false, notify())
    VEXA_PROPERTY(bool, DrawBordersOnTransparent, FDrawBordersOnTransparent, false, notify())
    VEXA_PROPERTY(bool, DrawButtonHotColorOnTransparent, FDrawButtonHotColorOnTransparent, false, notify())

private:
    // The single way from this block to the theme, used by the property setters and the font's
    // signal alike. It does nothing while FAssigning is set or when there is no owner.
    void notify();

    // Created once with this block as its parent, so Qt deletes it and no destructor is needed
    // here.
    TFont *FFont;
    // A plain back pointer is enough because the theme is this block's parent and deletes it.
    // During that deletion the theme is already partly destroyed, so its destructor first cuts the
    // font's link to this block.
    TvexaImagePanelTheme *fOwner;
    // True only while Assign copies. Setters still store their values then, but notify() stays
    // quiet, so a copy of many properties does not cause as many refreshes.
    bool FAssigning = false;
};

// A theme: panel background, gradient, margin bands, caption and blurb fonts and
// the button style. Every change restyles the panels that the theme's owner holds.
class TvexaImagePanelTheme : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("default:Tag", "0")
    Q_CLASSINFO("default:Left", "0")
    Q_CLASSINFO("default:Top", "0")

public:
    // The enumerators are also pulled into the surrounding scope by the using lines at the end of
    // the header. Their names must therefore not clash with other names there, which is one reason
    // to keep the short prefixes.
    enum TGradientStyle { gsVertical, gsHorizontal, gsVerticalReflective, gsHorizontalReflective };
    // Makes the enumerator names available through the meta-object, so a value can be turned into
    // its name and back. Renaming an enumerator changes that name too.
    Q_ENUM(TGradientStyle)
    enum TReflectiveGradientOffsetType { otInner, otOuter };
    Q_ENUM(TReflectiveGradientOffsetType)

private:
    // Access sections do not limit Q_PROPERTY, so these are visible to the meta-object although
    // they stand under private; the accessors they name are public. Writing ButtonStyle,
    // TextBlurbFont or CaptionFont copies into the object the theme already has and does not
    // replace it.
    Q_PROPERTY(int Tag READ Tag WRITE setTag)
    Q_PROPERTY(TIPButtonStyle *ButtonStyle READ ButtonStyle WRITE setButtonStyle)
    Q_PROPERTY(QString LoadFromFileName READ LoadFromFileName WRITE setLoadFromFileName)
    Q_PROPERTY(TColor BackgroundColor READ BackgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(TColor BackgroundColor2 READ BackgroundColor2 WRITE setBackgroundColor2)
    Q_PROPERTY(bool DrawBackgroundGradient READ DrawBackgroundGradient WRITE setDrawBackgroundGradient)
    Q_PROPERTY(TGradientStyle BackgroundGradientStyle READ BackgroundGradientStyle WRITE setBackgroundGradientStyle)
    Q_PROPERTY(int BackgroundGradientOffset READ BackgroundGradientOffset WRITE setBackgroundGradientOffset)
    Q_PROPERTY(TReflectiveGradientOffsetType BackgroundReflectiveGradientOffsetType READ BackgroundReflectiveGradientOffsetType WRITE setBackgroundReflectiveGradientOffsetType)
    Q_PROPERTY(TColor BottomMarginBottomBorderColor READ BottomMarginBottomBorderColor WRITE setBottomMarginBottomBorderColor)
    Q_PROPERTY(TColor BottomMarginColor READ BottomMarginColor WRITE setBottomMarginColor)
    Q_PROPERTY(TColor BottomMarginTopBorderColor READ BottomMarginTopBorderColor WRITE setBottomMarginTopBorderColor)
    Q_PROPERTY(TColor TopMarginBottomBorderColor READ TopMarginBottomBorderColor WRITE setTopMarginBottomBorderColor)
    Q_PROPERTY(TColor TopMarginColor READ TopMarginColor WRITE setTopMarginColor)
    Q_PROPERTY(TColor TopMarginTopBorderColor READ TopMarginTopBorderColor WRITE setTopMarginTopBorderColor)
    Q_PROPERTY(TFont *TextBlurbFont READ TextBlurbFont WRITE setTextBlurbFont)
    Q_PROPERTY(TFont *CaptionFont READ CaptionFont WRITE setCaptionFont)
    // The component's design-time position, kept so a theme text reads back as written.
    Q_PROPERTY(int Left READ Left WRITE setLeft)
    Q_PROPERTY(int Top READ Top WRITE setTop)

public:
    // The argument becomes both the QObject parent and the value of Owner(). The owner is set only
    // here, so a later setParent() would move the object without changing which panels it
    // refreshes.
    explicit TvexaImagePanelTheme(QObject *aOwner = nullptr);
    // Takes the theme away from the form's panels that show it, unless Recreating is set, and then
    // cuts the font connections before the child objects are deleted.
    ~TvexaImagePanelTheme() override;

    TIPButtonStyle *ButtonStyle() const { return fButtonStyle; }
    // Copies the given block and then refreshes once. A null value raises EConvertError through
    // TIPButtonStyle::Assign, before anything is copied.
    void setButtonStyle(TIPButtonStyle *value);
    TFont *TextBlurbFont() const { return fTextBlurbFont; }
    void setTextBlurbFont(TFont *value);
    TFont *CaptionFont() const { return fCaptionFont; }
    void setCaptionFont(TFont *value);
    QString LoadFromFileName() const { return fLoadFromFileName; }
    // Remembers the name, and at design time also loads the file if it exists. The load goes
    // through AssignTheme, which does not touch the name, so the value set here survives it.
    void setLoadFromFileName(const QString &value);

    bool Recreating() const { return fRecreating; }
    // Must be set before the theme is deleted to have an effect, as only the destructor reads it.
    // Whoever sets it takes over the job of giving the panels another theme.
    void setRecreating(bool value) { fRecreating = value; }
    // Reads null once the owner has been destroyed, because it is held in a QPointer.
    QObject *Owner() const { return fOwner; }

    // The theme's text form (8-bit text is made from it by the callers that store it).
    static QString ComponentToString(const QObject *component);
    // A new theme read from the text form; the caller owns it. Raises on text that is
    // not a valid theme text, leaving nothing behind.
    static TvexaImagePanelTheme *StringToTheme(const QByteArray &value);

    // An empty name asks the user for a file, and cancelling saves nothing. The stored
    // LoadFromFileName is emptied while the text is made and put back afterwards. Raises
    // EFCreateError if the file cannot be opened and EWriteError if writing fails.
    void SaveToFile(QString aFileName);
    // An empty name asks the user here as well. The values and fonts are taken from the file,
    // while this theme's own LoadFromFileName, Tag, Left and Top stay as they were.
    void LoadFromFile(QString aFileName);
    // Copies another theme; raises EConvertError for any other source. Raises no
    // change notification: whoever calls it repaints.
    void Assign(const QObject *source);
    // Does nothing if either theme is null. It copies style, plain values and fonts but not the
    // file name, Tag or position. Unlike Assign it does not hold painting back, so the font copies
    // can each set off a refresh before the final one. Call it on the target, since the final
    // refresh runs on the called object.
    void AssignTheme(TvexaImagePanelTheme *TargetTheme, const TvexaImagePanelTheme *SourceTheme);
    // Without a target the theme loads into itself. The resource is looked up as raw data under
    // the given name in the given module.
    void LoadFromResource(HMODULE AInstance, const QString &ThemeResName, TvexaImagePanelTheme *TargetTheme = nullptr);

    // Raised by every setter: restyles the panels the owner holds.
    void ThemeChanged();

signals:
    // Emitted each time a change notification goes out to the owner's panels.
    void Notified();

public:

    // Tag, Left and Top have an empty change action, as they do not affect how a panel looks; the
    // other entries call ThemeChanged(). Setting several of them in a row therefore refreshes the
    // owner's panels for each, which Assign avoids by writing the fields directly.
    VEXA_PROPERTY(int, Tag, fTag, 0, (void)0)
    VEXA_PROPERTY(TColor, BackgroundColor, fBackgroundColor, 10447926, ThemeChanged())
    VEXA_PROPERTY(TColor, BackgroundColor2, fBackgroundColor2, 14536631, ThemeChanged())
    VEXA_PROPERTY(bool, DrawBackgroundGradient, fDrawBackgroundGradient, false, ThemeChanged())
    VEXA_PROPERTY(int, BackgroundGradientOffset, fBackgroundGradientOffset, 0, ThemeChanged())
    VEXA_PROPERTY(TGradientStyle, BackgroundGradientStyle, fBackgroundGradientStyle, gsVertical, ThemeChanged())
    VEXA_PROPERTY(TReflectiveGradientOffsetType, BackgroundReflectiveGradientOffsetType,
                  fBackgroundReflectiveGradientOffsetType, otInner, ThemeChanged())
    VEXA_PROPERTY(TColor, BottomMarginBottomBorderColor, fBottomMarginBottomBorderColor, 10380560, ThemeChanged())
    VEXA_PROPERTY(TColor, BottomMarginColor, fBottomMarginColor, 12947783, ThemeChanged())
    VEXA_PROPERTY(TColor, BottomMarginTopBorderColor, fBottomMarginTopBorderColor, 13677447, ThemeChanged())
    VEXA_PROPERTY(TColor, TopMarginBottomBorderColor, fTopMarginBottomBorderColor, 10380560, ThemeChanged())
    VEXA_PROPERTY(TColor, TopMarginColor, fTopMarginColor, 12947783, ThemeChanged())
    VEXA_PROPERTY(TColor, TopMarginTopBorderColor, fTopMarginTopBorderColor, 13677447, ThemeChanged())
    VEXA_PROPERTY(int, Left, fDesignLeft, 0, (void)0)
    VEXA_PROPERTY(int, Top, fDesignTop, 0, (void)0)

private:
    // The part shared by Assign and AssignTheme. It does not refresh anything, so the caller
    // decides when the panels are redrawn.
    void copyValues(const TvexaImagePanelTheme *source);

    // Assign copies this name and AssignTheme does not, so loading a theme keeps the name it was
    // loaded under.
    QString fLoadFromFileName;
    // This block and the two fonts below are made in the constructor as children of the theme and
    // stay the same objects for its whole life. Assigning copies into them, which keeps their
    // connections intact.
    TIPButtonStyle *fButtonStyle;
    TFont *fTextBlurbFont;
    TFont *fCaptionFont;
    // A QPointer, since the theme can be asked for its owner after that object is gone.
    QPointer<QObject> fOwner;
    // Tells the destructor to leave the panels' theme pointers alone.
    bool fRecreating = false;
    // Set for the length of Assign, where it makes ThemeChanged return before it emits Notified or
    // touches a panel.
    bool FDoNotPaint = false;
    // Set at the start of the destructor and never cleared, so no late change can start a refresh.
    bool FDestroying = false;
};

using TGradientStyle = TvexaImagePanelTheme::TGradientStyle;
using TReflectiveGradientOffsetType = TvexaImagePanelTheme::TReflectiveGradientOffsetType;
using enum TvexaImagePanelTheme::TGradientStyle;
using enum TvexaImagePanelTheme::TReflectiveGradientOffsetType;
