/*
 * Cuts a glyph strip into one image per state, masks out the background and draws the result with
 * a caption. TvexaButtonGlyph::Draw measures the caption, gets both positions from
 * kit::CalcButtonLayout, then paints glyph and text. A state's image is built when first drawn and
 * stored in a list shared by glyphs of the same image size; one global cache holds those lists.
 * Whatever changes the strip or its count has to go through Invalidate(), which gives the slots
 * back. The cache is used without locking, so this code belongs on one thread.
 */
#include "vexaAdvToolButton_Sup.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

// Created by the first TvexaButtonGlyph and deleted by a glyph's destructor once no lists remain,
// so it can be null in between.
TvexaGlyphCache *gGlyphCache = nullptr;

// Forces alpha to 255 so that colour comparisons look at red, green and blue only.
QRgb opaque(QRgb rgb)
{
    return rgb | 0xFF000000u;
}

} // namespace

// Returns null while no cache exists, so callers have to check.
TvexaGlyphCache *GlyphCache()
{
    return gGlyphCache;
}

// Stores a copy of the image and returns its slot number, which the caller must hand to Delete()
// later. With clDefault as the mask, the bottom-left pixel names the background colour.
int TvexaGlyphList::AddMasked(const QImage &Image, TColor MaskColor, bool GlyphIsTransparent)
{
    // This format has an alpha channel and 32 bits per pixel, which the clearing below and the
    // cast of each scan line to QRgb both need.
    QImage stored = Image.convertToFormat(QImage::Format_ARGB32);
    if (GlyphIsTransparent && !stored.isNull()) {
        const QRgb mask = MaskColor == clDefault ? opaque(stored.pixel(0, stored.height() - 1))
                                                 : opaque(toQColor(MaskColor).rgb());
        for (int y = 0; y < stored.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(stored.scanLine(y));
            for (int x = 0; x < stored.width(); ++x) {
                // Every pixel of the mask colour is cleared, including those inside the drawing,
                // not just the surrounding area.
                if (opaque(line[x]) == mask)
                    line[x] = 0;
            }
        }
    }
    // Freed slots are filled before the list grows. Slots never move, because other glyphs sharing
    // this list hold on to their numbers.
    const qsizetype free = Used.indexOf(false);
    if (free >= 0) {
        FImages[free] = stored;
        Used[free] = true;
        ++FCount;
        return int(free);
    }
    FImages.append(stored);
    Used.append(true);
    ++FCount;
    return int(FImages.size() - 1);
}

// Only marks the slot as free; the image stays until AddMasked reuses the slot. Unknown or already
// freed numbers are ignored, so FCount is not lowered twice.
void TvexaGlyphList::Delete(int Index)
{
    if (Index < 0 || Index >= Used.size() || !Used[Index])
        return;
    Used[Index] = false;
    --FCount;
}

// A number out of range yields a shared null image. The reference points into the list, so use it
// before adding another image.
const QImage &TvexaGlyphList::image(int Index) const
{
    static const QImage none;
    return Index >= 0 && Index < FImages.size() ? FImages[Index] : none;
}

TvexaGlyphCache::~TvexaGlyphCache()
{
    qDeleteAll(GlyphLists);
}

// Finds a list by exact size, newest first, or creates one. The cache keeps ownership, and callers
// give the list up through ReturnList().
TvexaGlyphList *TvexaGlyphCache::GetList(int AWidth, int AHeight)
{
    for (qsizetype i = GlyphLists.size() - 1; i >= 0; --i) {
        if (GlyphLists[i]->Width() == AWidth && GlyphLists[i]->Height() == AHeight)
            return GlyphLists[i];
    }
    TvexaGlyphList *list = TvexaGlyphList::CreateSize(AWidth, AHeight);
    GlyphLists.append(list);
    return list;
}

void TvexaGlyphCache::ReturnList(TvexaGlyphList *List)
{
    // A list with images still in use stays, since another glyph of the same size may be drawing
    // from it.
    if (!List || List->Count() != 0)
        return;
    if (GlyphLists.removeOne(List))
        delete List;
}

// ---------------------------------------------------------------------------------

namespace kit {

// Places glyph and text along the layout's main axis and centres each on the other axis. A Margin
// or Spacing of -1 means it is worked out here; the result is in the coordinates of Client.
ButtonLayout CalcButtonLayout(const TRect &Client, QPoint Offset, QSize GlyphSize, QSize TextSize,
                              TSpeedButton::TButtonLayout Layout, int Margin, int Spacing, bool RightToLeft)
{
    // Right-to-left mirrors only the two horizontal layouts; top and bottom stay as they are.
    if (RightToLeft) {
        if (Layout == blGlyphLeft)
            Layout = blGlyphRight;
        else if (Layout == blGlyphRight)
            Layout = blGlyphLeft;
    }
    const QSize C(Client.Width(), Client.Height());
    const QSize G = GlyphSize;
    const QSize T = TextSize;
    QPoint glyphPos, textPos;
    const bool horizontal = Layout == blGlyphLeft || Layout == blGlyphRight;
    if (horizontal) {
        // Adding 1 before halving puts an odd spare pixel in front: a 16 pixel glyph in a height
        // of 25 starts at 5, leaving 4 below.
        glyphPos.setY((C.height() - G.height() + 1) / 2);
        textPos.setY((C.height() - T.height() + 1) / 2);
    } else {
        glyphPos.setX((C.width() - G.width() + 1) / 2);
        textPos.setX((C.width() - T.width() + 1) / 2);
    }
    // With only one item there is no gap to keep. This also removes a Spacing of -1, so the
    // centring branch below handles a lone glyph or caption.
    if (T.width() == 0 || G.width() == 0)
        Spacing = 0;

    const int c = horizontal ? C.width() : C.height();
    const int g = horizontal ? G.width() : G.height();
    const int t = horizontal ? T.width() : T.height();
    if (Margin == -1) {
        if (Spacing == -1) {
            // Splits the free space into three equal parts: for c = 100, g = 16 and t = 40 it is
            // 44 / 3 = 14, so the glyph starts at 14 and the text at 44.
            Margin = (c - (g + t)) / 3;
            Spacing = Margin;
        } else {
            // Centres glyph, gap and text as one block: with the same sizes and a Spacing of 4,
            // Margin is 41 / 2 = 20 and the text starts at 40.
            Margin = (c - (g + Spacing + t) + 1) / 2;
        }
    } else if (Spacing == -1) {
        // Centres the text in what is left beyond the glyph: with a Margin of 4 the gap is (80 -
        // 40) / 2 = 20.
        Spacing = ((c - (Margin + g)) - t) / 2;
    }

    switch (Layout) {
    case blGlyphLeft:
        glyphPos.setX(Margin);
        textPos.setX(glyphPos.x() + g + Spacing);
        break;
    case blGlyphRight:
        glyphPos.setX(c - Margin - g);
        textPos.setX(glyphPos.x() - Spacing - t);
        break;
    case blGlyphTop:
        glyphPos.setY(Margin);
        textPos.setY(glyphPos.y() + g + Spacing);
        break;
    case blGlyphBottom:
        glyphPos.setY(c - Margin - g);
        textPos.setY(glyphPos.y() - Spacing - t);
        break;
    }
    // Added last, so Offset moves glyph and text together without affecting the centring.
    const QPoint shift = QPoint(Client.Left, Client.Top) + Offset;
    glyphPos += shift;
    textPos += shift;
    return {glyphPos, TRect{textPos.x(), textPos.y(), textPos.x() + T.width(), textPos.y() + T.height()}};
}

} // namespace kit

// ---------------------------------------------------------------------------------

TvexaButtonGlyph::TvexaButtonGlyph()
{
    if (!gGlyphCache)
        gGlyphCache = new TvexaGlyphCache;
    // Edits made directly to the bitmap arrive here too, so cached images don't outlive the strip
    // they were cut from.
    FOriginal.OnChange = [this] { GlyphChanged(); };
}

TvexaButtonGlyph::~TvexaButtonGlyph()
{
    // Cut the callback first so that nothing calls back into a half-destroyed object. The slots
    // must then be returned before the cache is tested for being empty.
    FOriginal.OnChange = nullptr;
    Invalidate();
    if (gGlyphCache && gGlyphCache->Empty()) {
        delete gGlyphCache;
        gGlyphCache = nullptr;
    }
}

QSize TvexaButtonGlyph::ImageSize() const
{
    if (FOriginal.Empty())
        return {0, 0};
    // Whole-number division: any leftover columns at the right end of the strip belong to no
    // image.
    return {FOriginal.Width() / FNumGlyphs, FOriginal.Height()};
}

void TvexaButtonGlyph::Invalidate()
{
    // Slots are freed before the list is returned, because ReturnList() keeps a list that still
    // counts images in use.
    for (int &index : FIndexs) {
        if (index != -1 && FGlyphList)
            FGlyphList->Delete(index);
        index = -1;
    }
    if (FGlyphList && gGlyphCache)
        gGlyphCache->ReturnList(FGlyphList);
    FGlyphList = nullptr;
}

void TvexaButtonGlyph::GlyphChanged()
{
    // Read the colour again before telling the owner, whose OnChange may lead to a redraw.
    FTransparentColor = FOriginal.TransparentColor();
    Invalidate();
    if (OnChange)
        OnChange();
}

void TvexaButtonGlyph::setGlyph(const TBitmap &value)
{
    Invalidate();
    FOriginal.Assign(value);
    if (value.Height() > 0) {
        FTransparentColor = value.TransparentColor();
        // Guesses the count from square images: 80 by 16 gives 5, while 96 by 16 gives 6 and falls
        // back to 1. A width that isn't a multiple of the height leaves the count alone.
        if (value.Width() % value.Height() == 0) {
            int count = value.Width() / value.Height();
            if (count > 5)
                count = 1;
            setNumGlyphs(TvexaNumGlyphs(count));
        }
    }
}

void TvexaButtonGlyph::setNumGlyphs(TvexaNumGlyphs value)
{
    if (value == 0 || value == FNumGlyphs)
        return;
    Invalidate();
    FNumGlyphs = std::min<TvexaNumGlyphs>(value, 5);
    GlyphChanged();
}

// Returns the slot for a state, building it on first use, or -1 if the strip is empty or narrower
// than its image count.
int TvexaButtonGlyph::CreateButtonGlyph(TvexaButtonState State, bool GlyphIsTransparent)
{
    // Done before the cache lookup, so bsDown and bsUp share one slot when there is no pressed
    // image.
    if (State == bsDown && FNumGlyphs < 3)
        State = bsUp;
    if (FIndexs[State] != -1)
        return FIndexs[State];
    if (FOriginal.Width() == 0 || FOriginal.Height() == 0)
        return -1;
    const int IWidth = FOriginal.Width() / FNumGlyphs;
    const int IHeight = FOriginal.Height();
    if (IWidth == 0)
        return -1;
    if (!FGlyphList) {
        if (!gGlyphCache)
            gGlyphCache = new TvexaGlyphCache;
        FGlyphList = gGlyphCache->GetList(IWidth, IHeight);
    }
    // States without an image of their own use the first one. In a 64 pixel strip of four, slice 2
    // starts at x = 32; the hot state takes slice 4 when there are five images.
    int slice = 0;
    if (State == bsHot && FNumGlyphs == 5)
        slice = 4;
    else if (int(State) < FNumGlyphs)
        slice = int(State);
    const QImage &strip = FOriginal.image();

    int index;
    if (State == bsDisabled) {
        QImage tmp(IWidth, IHeight, QImage::Format_RGB32);
        const QRgb transparent = opaque(toQColor(FTransparentColor).rgb());
        if (FNumGlyphs < 2) {
            // The strip's outline in relief: highlight one pixel down-right, shadow on top.
            tmp.fill(toQColor(clBtnFace));
            const QRgb highlight = toQColor(clBtnHighlight).rgb();
            const QRgb shadow = toQColor(clBtnShadow).rgb();
            // Two full passes, so the shadow covers the highlight wherever they overlap.
            for (int pass = 0; pass < 2; ++pass) {
                for (int y = 0; y < IHeight; ++y) {
                    for (int x = 0; x < IWidth; ++x) {
                        if (opaque(strip.pixel(x, y)) == transparent)
                            continue;
                        if (pass == 0 && x + 1 < IWidth && y + 1 < IHeight)
                            tmp.setPixel(x + 1, y + 1, highlight);
                        else if (pass == 1)
                            tmp.setPixel(x, y, shadow);
                    }
                }
            }
        } else {
            // Uses the strip's second image and maps its white, grey and background to system
            // colours. White and grey are tested first, so they win if the background has the same
            // colour.
            tmp = strip.copy(IWidth, 0, IWidth, IHeight).convertToFormat(QImage::Format_RGB32);
            const QRgb white = qRgb(255, 255, 255), grey = qRgb(128, 128, 128);
            for (int y = 0; y < IHeight; ++y) {
                for (int x = 0; x < IWidth; ++x) {
                    const QRgb p = opaque(tmp.pixel(x, y));
                    if (p == white)
                        tmp.setPixel(x, y, toQColor(clBtnHighlight).rgb());
                    else if (p == grey)
                        tmp.setPixel(x, y, toQColor(clBtnShadow).rgb());
                    else if (p == transparent)
                        tmp.setPixel(x, y, toQColor(clBtnFace).rgb());
                }
            }
        }
        // The image has been recoloured, so the strip's own transparent colour no longer applies
        // and the bottom-left pixel decides.
        index = FGlyphList->AddMasked(tmp, clDefault, GlyphIsTransparent);
    } else {
        const QImage tmp = strip.copy(slice * IWidth, 0, IWidth, IHeight);
        // Only a fixed transparent colour is passed on; otherwise each slice goes by its own
        // bottom-left pixel.
        const TColor mask = FOriginal.TransparentMode() == tmFixed ? FTransparentColor : clDefault;
        index = FGlyphList->AddMasked(tmp, mask, GlyphIsTransparent);
    }
    FIndexs[State] = index;
    return index;
}

void TvexaButtonGlyph::DrawButtonGlyph(TCanvas &Canvas, const TRect &Client, QPoint GlyphPos,
                                       TvexaButtonState State, bool Transparent, bool AutoStretch)
{
    if (FOriginal.Empty())
        return;
    const int index = CreateButtonGlyph(State, Transparent);
    if (index < 0 || !FGlyphList)
        return;
    const QImage &image = FGlyphList->image(index);
    if (AutoStretch && image.width() < Client.Width()) {
        Canvas.StretchDraw(Client, image);
        return;
    }
    // The held-down state gets no fill, which leaves the background already painted by the button
    // visible.
    if (!(Transparent || State == bsExclusive))
        Canvas.FillRect(TRect{GlyphPos.x(), GlyphPos.y(), GlyphPos.x() + image.width(), GlyphPos.y() + image.height()},
                        clBtnFace);
    Canvas.Draw(GlyphPos.x(), GlyphPos.y(), image);
}

void TvexaButtonGlyph::DrawButtonText(TCanvas &Canvas, const QString &Caption, const TRect &TextBounds,
                                      TvexaButtonState State, const TvexaCaptionColors &Colors)
{
    Canvas.BrushClear = true;
    if (State == bsDisabled) {
        // The shadow copy sits one pixel down and right, and is drawn first so the real caption
        // lies on top.
        TRect shadow = TextBounds;
        shadow.Left += 1;
        shadow.Right += 1;
        shadow.Top += 1;
        shadow.Bottom += 1;
        Canvas.Font.setColor(Colors.DisabledFontShadowColor);
        Canvas.DrawCentredText(shadow, Caption);
        Canvas.Font.setColor(Colors.DisabledFontColor);
        Canvas.DrawCentredText(TextBounds, Caption);
        return;
    }
    // Hovering takes precedence over the pressed colours. The underline flag is set or cleared
    // explicitly, and the changes stay in the canvas font afterwards.
    if (Colors.MouseIsInControl) {
        if (Colors.UseHoverFontColor)
            Canvas.Font.setColor(Colors.HoverFontColor);
        TFontStyles style = Canvas.Font.Style();
        style.setFlag(fsUnderline, Colors.UnderlineCaptionOnHover);
        Canvas.Font.setStyle(style);
    } else if (State == bsDown || State == bsExclusive) {
        Canvas.Font.setColor(Colors.SelectedFontColor);
    }
    Canvas.DrawCentredText(TextBounds, Caption);
}

TRect TvexaButtonGlyph::Draw(TCanvas &Canvas, const TRect &Client, QPoint Offset, const QString &Caption,
                             TSpeedButton::TButtonLayout Layout, int Margin, int Spacing, TvexaButtonState State,
                             bool Transparent, int BiDiFlags, const TvexaCaptionColors &Colors, bool AutoStretch)
{
    QSize text(0, 0);
    if (!Caption.isEmpty()) {
        const QFontMetrics metrics(Canvas.Font.toQFont());
        // Measured without the accelerator mark, which would otherwise widen the caption and shift
        // the layout.
        text = QSize(metrics.horizontalAdvance(classlib::stripAccelerator(Caption)), metrics.height());
    }
    const kit::ButtonLayout layout = kit::CalcButtonLayout(Client, Offset, ImageSize(), text, Layout, Margin, Spacing,
                                                           (BiDiFlags & DT_RIGHT) != 0);
    DrawButtonGlyph(Canvas, Client, layout.GlyphPos, State, Transparent, AutoStretch);
    DrawButtonText(Canvas, Caption, layout.TextBounds, State, Colors);
    // Hands back the caption's rectangle as laid out, with Offset included.
    return layout.TextBounds;
}
