/*
 * Draws in logical pixels on one of two targets: an image, on which a painter is opened at the
 * first drawing call, or a borrowed painter, whose state is saved at construction and restored at
 * destruction. Either target is held by pointer and must outlive the canvas. Reading pixels and
 * flood filling work on the image itself, so they do nothing useful on a borrowed painter. The
 * free functions at the end make scaled surfaces and parse accelerator marks in captions.
 */
#include "Canvas.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The logical pixels IMAGE covers at its device pixel ratio; a partly covered
// logical pixel at the edge does not count.
QSize logicalSizeOf(const QImage &image)
{
    // The small addend keeps a quotient that rounding leaves just under a whole number from losing
    // a pixel. A width of 101 at ratio 1.25 takes 127 device pixels, and 127 / 1.25 = 101.6 comes
    // back as 101.
    const qreal ratio = image.devicePixelRatio();
    return QSize(int(std::floor(image.width() / ratio + 1e-6)), int(std::floor(image.height() / ratio + 1e-6)));
}

} // namespace

TCanvas::TCanvas(QImage &image) : FImage(&image), FSize(logicalSizeOf(image)) {}

TCanvas::TCanvas(QPainter &painter, QSize size) : FPainter(&painter), FSize(size)
{
    painter.save();
}

TCanvas::~TCanvas()
{
    if (FImage)
        releaseImage();
    else
        FPainter->restore();
}

QPainter &TCanvas::painter()
{
    if (!FPainter) {
        FOwnPainter = std::make_unique<QPainter>(FImage);
        FPainter = FOwnPainter.get();
    }
    return *FPainter;
}

// Ends only a painter the canvas opened itself; a borrowed one is left alone. References obtained
// from painter() are dead afterwards, and the next call to it opens a new painter with default
// state.
void TCanvas::releaseImage()
{
    if (!FOwnPainter)
        return;
    FOwnPainter->end();
    FOwnPainter.reset();
    FPainter = nullptr;
}

// Samples the centre of the logical pixel: at ratio 1.5, x = 1 gives floor(2.25) = 2. Callers must
// have checked that there is an image.
QPoint TCanvas::devicePixel(int x, int y) const
{
    const qreal ratio = FImage->devicePixelRatio();
    return QPoint(int(std::floor((x + 0.5) * ratio)), int(std::floor((y + 0.5) * ratio)));
}

void TCanvas::fillLogical(const QRect &rect, TColor color)
{
    painter().fillRect(rect, toQColor(color));
}

void TCanvas::MoveTo(int x, int y)
{
    FPen = QPoint(x, y);
}

void TCanvas::LineTo(int x, int y)
{
    // Lines are axis-aligned or drawn step by step along the longer axis, and the end
    // point is left out, as the system draws them. Each step is one logical pixel, so
    // a line stays solid and sharp however many device pixels that pixel covers.
    const int dx = x - FPen.x(), dy = y - FPen.y();
    const int steps = std::max(std::abs(dx), std::abs(dy));
    if (steps > 0 && (dx == 0 || dy == 0)) {
        // The last painted pixel lies one step short of the end: from (2,5) to (6,5) it is (5,5).
        // The corners are sorted below because a line may run left or up.
        const QPoint last = FPen + QPoint(dx * (steps - 1) / steps, dy * (steps - 1) / steps);
        fillLogical(QRect(QPoint(std::min(FPen.x(), last.x()), std::min(FPen.y(), last.y())),
                          QPoint(std::max(FPen.x(), last.x()), std::max(FPen.y(), last.y()))),
                    PenColor);
    } else {
        // The longer axis moves one pixel a step and the other follows by integer division: (0,0)
        // to (4,2) paints (0,0), (1,0), (2,1) and (3,1).
        for (int i = 0; i < steps; ++i)
            fillLogical(QRect(FPen.x() + dx * i / steps, FPen.y() + dy * i / steps, 1, 1), PenColor);
    }
    FPen = QPoint(x, y);
}

void TCanvas::Line(int x1, int y1, int x2, int y2)
{
    MoveTo(x1, y1);
    LineTo(x2, y2);
}

void TCanvas::Polyline(const QList<QPoint> &points)
{
    if (points.isEmpty())
        return;
    MoveTo(points.first().x(), points.first().y());
    for (qsizetype i = 1; i < points.size(); ++i)
        LineTo(points[i].x(), points[i].y());
}

void TCanvas::FillRect(const TRect &rect)
{
    FillRect(rect, BrushColor);
}

void TCanvas::FillRect(const TRect &rect, TColor color)
{
    if (rect.Width() <= 0 || rect.Height() <= 0)
        return;
    fillLogical(rect.toQRect(), color);
}

// COLOR is the surface to replace and BrushColor the paint. Nothing happens unless the start pixel
// has exactly COLOR; that comparison is with an opaque value, so a transparent pixel never
// matches.
void TCanvas::FloodFillSurface(int x, int y, TColor color)
{
    if (!FImage || !QRect(QPoint(), FSize).contains(x, y))
        return;
    releaseImage();
    // Everything drawn so far covers whole logical pixels, so filling device pixels
    // gives the same area as filling logical ones would.
    QImage &image = *FImage;
    const QPoint start = devicePixel(x, y);
    if (!image.rect().contains(start))
        return;
    const QRgb target = image.pixel(start);
    if (toQColor(color).rgb() != target)
        return;
    const QRgb fill = toQColor(BrushColor).rgb();
    // Painted pixels would still match the target here, and the loop below would never end.
    if (fill == target)
        return;
    std::vector<QPoint> stack{start};
    while (!stack.empty()) {
        const QPoint p = stack.back();
        stack.pop_back();
        // A pixel can be pushed by several neighbours, and neighbours are pushed unchecked; both
        // cases are dropped here.
        if (!image.rect().contains(p) || image.pixel(p) != target)
            continue;
        image.setPixel(p, fill);
        stack.push_back(p + QPoint(1, 0));
        stack.push_back(p + QPoint(-1, 0));
        stack.push_back(p + QPoint(0, 1));
        stack.push_back(p + QPoint(0, -1));
    }
}

void TCanvas::Polygon(const QList<QPoint> &points)
{
    QPainter &p = painter();
    p.setPen(toQColor(PenColor));
    p.setBrush(toQColor(BrushColor));
    p.drawPolygon(points.constData(), int(points.size()));
}

// Answers clNone outside the surface and for a canvas on a borrowed painter, which has no image to
// read.
TColor TCanvas::Pixel(int x, int y) const
{
    if (!FImage || !QRect(QPoint(), FSize).contains(x, y))
        return clNone;
    // Drawing on an image lands in its pixels at once, so they can be read while the
    // painter stays active.
    const QPoint p = devicePixel(x, y);
    if (!FImage->rect().contains(p))
        return clNone;
    return fromQColor(FImage->pixelColor(p));
}

void TCanvas::setPixel(int x, int y, TColor color)
{
    if (QRect(QPoint(), FSize).contains(x, y))
        fillLogical(QRect(x, y, 1, 1), color);
}

void TCanvas::Draw(int x, int y, const QImage &image)
{
    painter().drawImage(QPoint(x, y), image);
}

void TCanvas::StretchDraw(const TRect &rect, const QImage &image)
{
    if (rect.Width() <= 0 || rect.Height() <= 0)
        return;
    painter().drawImage(rect.toQRect(), image);
}

void TCanvas::TiledDraw(const QImage &image)
{
    painter().drawTiledPixmap(QRect(QPoint(), FSize), QPixmap::fromImage(image));
}

int TCanvas::TextWidth(const QString &text) const
{
    return QFontMetrics(Font.toQFont()).horizontalAdvance(text);
}

int TCanvas::TextHeight(const QString &text) const
{
    Q_UNUSED(text);
    return QFontMetrics(Font.toQFont()).height();
}

void TCanvas::TextOut(int x, int y, const QString &text)
{
    QPainter &p = painter();
    const QFont font = Font.toQFont();
    const QFontMetrics metrics(font);
    if (!BrushClear)
        p.fillRect(QRect(x, y, metrics.horizontalAdvance(text), metrics.height()), toQColor(BrushColor));
    p.setFont(font);
    p.setPen(toQColor(Font.Color()));
    // drawText takes the baseline, so the ascent is added to make Y the top of the text, matching
    // the background above.
    p.drawText(x, y + metrics.ascent(), text);
}

void TCanvas::DrawCentredText(const TRect &rect, const QString &text)
{
    QPainter &p = painter();
    p.setFont(Font.toQFont());
    p.setPen(toQColor(Font.Color()));
    p.drawText(rect.toQRect(), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, text);
}

namespace classlib {

qreal deviceRatioOf(const QPainter &painter)
{
    const QTransform t = painter.deviceTransform();
    // The length of the transformed horizontal unit vector, so a rotation does not change the
    // answer: a quarter turn at scale 1.5 has m11 = 0 and m12 = 1.5.
    return std::hypot(t.m11(), t.m12());
}

QImage surfaceImage(QSize size, qreal ratio)
{
    // Rounded up so that a fractional ratio still covers the last logical pixel. The fill is
    // needed because a new QImage holds uninitialised memory.
    QImage image(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

QString stripAccelerator(const QString &caption)
{
    QString out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&') {
            // The character after the mark is copied unexamined, so "A && &B" becomes "A & B"; a
            // mark at the very end is dropped.
            if (i + 1 < caption.size())
                out += caption[++i];
            continue;
        }
        out += caption[i];
    }
    return out;
}

QChar acceleratorOf(const QString &caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == u'&') {
            if (caption[i + 1] != u'&')
                return caption[i + 1];
            // Skips the second half of a doubled mark, which would otherwise be taken for a mark
            // of its own: "A && &B" answers B.
            ++i;
        }
    }
    return {};
}

} // namespace classlib
