// A drawing surface with the class library's canvas vocabulary: a pen and a brush
// colour, lines that stop short of their end point, rectangles, flood fill, pixel
// reads, drawing and stretching of images, and text in a font. Coordinates are
// logical pixels; the surface may have more device pixels than that (a widget on a
// scaled screen, an image with a device pixel ratio), and text and shapes then use
// them all.
#pragma once

#include "Graphics.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <memory>

class QPainter;

// A rectangle as the class library keeps it: right and bottom lie outside.
struct TRect
{
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    QRect toQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
    void inflate(int d) { Left -= d; Top -= d; Right += d; Bottom += d; }
    bool operator==(const TRect &) const = default;
};

enum TBiDiFlags { DT_LEFT = 0, DT_CENTER = 1, DT_RIGHT = 2, DT_RTLREADING = 0x20000 };

class TCanvas
{
public:
    // Draws into IMAGE, which must outlive the canvas; an image with a device pixel
    // ratio is drawn in logical pixels at its full resolution.
    explicit TCanvas(QImage &image);
    // Draws through PAINTER, already active on a surface of SIZE logical pixels. Such
    // a surface cannot be read back: Pixel answers clNone and FloodFillSurface leaves
    // it alone; paint on an image where the drawing depends on what is there.
    TCanvas(QPainter &painter, QSize size);
    ~TCanvas();
    TCanvas(const TCanvas &) = delete;
    TCanvas &operator=(const TCanvas &) = delete;

    int width() const { return FSize.width(); }
    int height() const { return FSize.height(); }

    TColor PenColor = clBlack;
    TColor BrushColor = clWhite;
    bool BrushClear = false;
    TFont Font;

    void MoveTo(int x, int y);
    // A line from the pen position to (x, y), without the end point.
    void LineTo(int x, int y);
    void Line(int x1, int y1, int x2, int y2);
    void Polyline(const QList<QPoint> &points);
    void FillRect(const TRect &rect);
    void FillRect(const TRect &rect, TColor color);
    // Fills the area of COLOR connected to (x, y) with the brush.
    void FloodFillSurface(int x, int y, TColor color);
    void Polygon(const QList<QPoint> &points);
    TColor Pixel(int x, int y) const;
    void setPixel(int x, int y, TColor color);
    void Draw(int x, int y, const QImage &image);
    void StretchDraw(const TRect &rect, const QImage &image);
    void TiledDraw(const QImage &image);

    int TextWidth(const QString &text) const;
    int TextHeight(const QString &text) const;
    void TextOut(int x, int y, const QString &text);
    // Writes TEXT centred in RECT on one line; '&' marks the accelerator.
    void DrawCentredText(const TRect &rect, const QString &text);

private:
    QPainter &painter();
    // Ends drawing on the image so its pixels may be read or written directly.
    void releaseImage();
    // The device pixel at the middle of logical pixel (x, y).
    QPoint devicePixel(int x, int y) const;
    void fillLogical(const QRect &rect, TColor color);

    QImage *FImage = nullptr;
    std::unique_ptr<QPainter> FOwnPainter;
    QPainter *FPainter = nullptr;
    QSize FSize;
    QPoint FPen;
};

namespace classlib {

// How many device pixels a logical pixel covers where PAINTER draws.
qreal deviceRatioOf(const QPainter &painter);
// A transparent image that covers SIZE logical pixels at RATIO device pixels each.
QImage surfaceImage(QSize size, qreal ratio);

// A caption without its accelerator marks ("&Next" -> "Next", "&&" -> "&").
QString stripAccelerator(const QString &caption);
// The accelerator character of CAPTION (after a single '&'), or a null QChar.
QChar acceleratorOf(const QString &caption);

} // namespace classlib
