#include "Canvas.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <vector>

TCanvas::TCanvas(QImage &image) : FImage(image) {}

void TCanvas::MoveTo(int x, int y)
{
    FPen = QPoint(x, y);
}

void TCanvas::LineTo(int x, int y)
{
    // Lines are axis-aligned or drawn step by step along the longer axis, and the end
    // point is left out, as the system draws them.
    const int dx = x - FPen.x(), dy = y - FPen.y();
    const int steps = std::max(std::abs(dx), std::abs(dy));
    for (int i = 0; i < steps; ++i)
        setPixel(FPen.x() + dx * i / steps, FPen.y() + dy * i / steps, PenColor);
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
    const QRect r = rect.toQRect().intersected(FImage.rect());
    if (r.isEmpty())
        return;
    const QRgb rgb = toQColor(color).rgb();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(FImage.scanLine(y));
        std::fill(line + r.left(), line + r.right() + 1, rgb);
    }
}

void TCanvas::FloodFillSurface(int x, int y, TColor color)
{
    if (!FImage.rect().contains(x, y))
        return;
    const QRgb target = FImage.pixel(x, y);
    if (toQColor(color).rgb() != target)
        return;
    const QRgb fill = toQColor(BrushColor).rgb();
    if (fill == target)
        return;
    std::vector<QPoint> stack{QPoint(x, y)};
    while (!stack.empty()) {
        const QPoint p = stack.back();
        stack.pop_back();
        if (!FImage.rect().contains(p) || FImage.pixel(p) != target)
            continue;
        FImage.setPixel(p, fill);
        stack.push_back(p + QPoint(1, 0));
        stack.push_back(p + QPoint(-1, 0));
        stack.push_back(p + QPoint(0, 1));
        stack.push_back(p + QPoint(0, -1));
    }
}

void TCanvas::Polygon(const QList<QPoint> &points)
{
    QPainter painter(&FImage);
    painter.setPen(toQColor(PenColor));
    painter.setBrush(toQColor(BrushColor));
    painter.drawPolygon(points.constData(), int(points.size()));
}

TColor TCanvas::Pixel(int x, int y) const
{
    if (!FImage.rect().contains(x, y))
        return clNone;
    return fromQColor(FImage.pixelColor(x, y));
}

void TCanvas::setPixel(int x, int y, TColor color)
{
    if (FImage.rect().contains(x, y))
        FImage.setPixel(x, y, toQColor(color).rgb());
}

void TCanvas::Draw(int x, int y, const QImage &image)
{
    QPainter painter(&FImage);
    painter.drawImage(x, y, image);
}

void TCanvas::StretchDraw(const TRect &rect, const QImage &image)
{
    if (rect.Width() <= 0 || rect.Height() <= 0)
        return;
    QPainter painter(&FImage);
    painter.drawImage(rect.toQRect(), image);
}

void TCanvas::TiledDraw(const QImage &image)
{
    QPainter painter(&FImage);
    painter.drawTiledPixmap(FImage.rect(), QPixmap::fromImage(image));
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
    QPainter painter(&FImage);
    const QFont font = Font.toQFont();
    const QFontMetrics metrics(font);
    if (!BrushClear)
        painter.fillRect(QRect(x, y, metrics.horizontalAdvance(text), metrics.height()), toQColor(BrushColor));
    painter.setFont(font);
    painter.setPen(toQColor(Font.Color()));
    painter.drawText(x, y + metrics.ascent(), text);
}

void TCanvas::DrawCentredText(const TRect &rect, const QString &text)
{
    QPainter painter(&FImage);
    painter.setFont(Font.toQFont());
    painter.setPen(toQColor(Font.Color()));
    painter.drawText(rect.toQRect(), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, text);
}

namespace classlib {

QString stripAccelerator(const QString &caption)
{
    QString out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&') {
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
            ++i;
        }
    }
    return {};
}

} // namespace classlib
