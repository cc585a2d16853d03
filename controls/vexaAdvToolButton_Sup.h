// The glyph machinery of the kit's buttons: a glyph strip cut into up to five state
// images, kept in image lists that all buttons with images of one size share, and
// the layout and drawing of glyph and caption.
#pragma once

#include "Canvas.h"
#include "Graphics.h"
#include "SpeedButton.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QSize>

#include <array>
#include <functional>

enum TvexaButtonState { bsUp, bsDisabled, bsDown, bsExclusive, bsHot };

// 1..5 images in a strip.
using TvexaNumGlyphs = quint8;

// State images of one size. A freed slot keeps its image and is reused first.
class TvexaGlyphList
{
public:
    TvexaGlyphList(int AWidth, int AHeight) : FWidth(AWidth), FHeight(AHeight) {}
    static TvexaGlyphList *CreateSize(int AWidth, int AHeight) { return new TvexaGlyphList(AWidth, AHeight); }

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int Count() const { return FCount; }
    // Slots made so far, used or free.
    int Capacity() const { return int(FImages.size()); }

    // Stores IMAGE in the first free slot; pixels of MASKCOLOR (clDefault: the image's
    // bottom-left pixel) become see-through when GLYPHISTRANSPARENT.
    int AddMasked(const QImage &Image, TColor MaskColor, bool GlyphIsTransparent);
    void Delete(int Index);
    const QImage &image(int Index) const;

private:
    int FWidth;
    int FHeight;
    QList<QImage> FImages;
    QList<bool> Used;
    int FCount = 0;
};

// All glyph lists of the program, one per image size in use.
class TvexaGlyphCache
{
public:
    TvexaGlyphCache() = default;
    ~TvexaGlyphCache();
    TvexaGlyphCache(const TvexaGlyphCache &) = delete;
    TvexaGlyphCache &operator=(const TvexaGlyphCache &) = delete;

    TvexaGlyphList *GetList(int AWidth, int AHeight);
    void ReturnList(TvexaGlyphList *List);
    bool Empty() const { return GlyphLists.isEmpty(); }
    int Count() const { return int(GlyphLists.size()); }

private:
    QList<TvexaGlyphList *> GlyphLists;
};

// The one cache of the program; none while no glyph exists.
TvexaGlyphCache *GlyphCache();

namespace kit {

// Where glyph and caption go inside a button.
struct ButtonLayout
{
    QPoint GlyphPos;
    TRect TextBounds;
};

// The layout arithmetic of a button: CLIENT, OFFSET, the glyph's and the caption's
// sizes, the layout, MARGIN and SPACING (-1 meaning "share the free room"), and
// whether the caption reads right to left.
ButtonLayout CalcButtonLayout(const TRect &Client, QPoint Offset, QSize GlyphSize, QSize TextSize,
                              TSpeedButton::TButtonLayout Layout, int Margin, int Spacing, bool RightToLeft);

} // namespace kit

// The colours and switches of one caption drawing.
struct TvexaCaptionColors
{
    TColor SelectedFontColor = clBlack;
    TColor DisabledFontColor = clGrayText;
    TColor DisabledFontShadowColor = clBtnHighlight;
    TColor StandardFontColor = clBlack;
    TColor HoverFontColor = clBlack;
    bool UnderlineCaptionOnHover = false;
    bool MouseIsInControl = false;
    bool UseHoverFontColor = false;
};

class TvexaButtonGlyph
{
public:
    TvexaButtonGlyph();
    ~TvexaButtonGlyph();
    TvexaButtonGlyph(const TvexaButtonGlyph &) = delete;
    TvexaButtonGlyph &operator=(const TvexaButtonGlyph &) = delete;

    TBitmap &Glyph() { return FOriginal; }
    const TBitmap &Glyph() const { return FOriginal; }
    void setGlyph(const TBitmap &value);
    TvexaNumGlyphs NumGlyphs() const { return FNumGlyphs; }
    void setNumGlyphs(TvexaNumGlyphs value);
    TvexaGlyphList *GlyphList() const { return FGlyphList; }
    QSize ImageSize() const;

    // The list index of STATE's image, made on first use; -1 without a strip.
    int CreateButtonGlyph(TvexaButtonState State, bool GlyphIsTransparent);
    // Lays out and draws glyph and caption; answers the caption's rectangle.
    TRect Draw(TCanvas &Canvas, const TRect &Client, QPoint Offset, const QString &Caption,
               TSpeedButton::TButtonLayout Layout, int Margin, int Spacing, TvexaButtonState State,
               bool Transparent, int BiDiFlags, const TvexaCaptionColors &Colors, bool AutoStretch);

    std::function<void()> OnChange;

private:
    void Invalidate();
    void GlyphChanged();
    void DrawButtonGlyph(TCanvas &Canvas, const TRect &Client, QPoint GlyphPos, TvexaButtonState State,
                         bool Transparent, bool AutoStretch);
    void DrawButtonText(TCanvas &Canvas, const QString &Caption, const TRect &TextBounds,
                        TvexaButtonState State, const TvexaCaptionColors &Colors);

    TBitmap FOriginal;
    TvexaGlyphList *FGlyphList = nullptr;
    std::array<int, 5> FIndexs{-1, -1, -1, -1, -1};
    TColor FTransparentColor = clOlive;
    TvexaNumGlyphs FNumGlyphs = 1;
};
