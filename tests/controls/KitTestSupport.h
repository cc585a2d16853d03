// Helpers shared by the kit's tests: property comparison over the meta-object
// system, and offscreen rendering at a chosen device pixel ratio.
#pragma once

#include "Graphics.h"

#include <QColor>
#include <QImage>
#include <QMetaProperty>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <initializer_list>

namespace kittest {

// Names of the stored properties (dotted for sub-objects) whose values differ.
inline QStringList differingProperties(const QObject *a, const QObject *b, const QString &prefix = {})
{
    QStringList out;
    const QMetaObject *meta = a->metaObject();
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (!p.isStored())
            continue;
        const QString name = prefix + QLatin1String(p.name());
        const QVariant va = p.read(a);
        const QVariant vb = p.read(b);
        if (p.metaType().flags().testFlag(QMetaType::PointerToQObject)) {
            out += differingProperties(va.value<QObject *>(), vb.value<QObject *>(), name + u'.');
            continue;
        }
        if (va != vb)
            out << name;
    }
    return out;
}

// Renders WIDGET as it shows on a screen of RATIO device pixels per logical pixel.
inline QImage render(QWidget *widget, qreal ratio = 1)
{
    QImage image((QSizeF(widget->size()) * ratio).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::magenta);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The device pixel in the middle of logical pixel AT.
inline QPoint devicePixel(QPoint at, qreal ratio)
{
    return QPoint(int((at.x() + 0.5) * ratio), int((at.y() + 0.5) * ratio));
}

// The smallest rectangle holding every pixel of IMAGE in one of COLORS (empty when
// none), grown by MARGIN.
inline QRect areaOf(const QImage &image, std::initializer_list<TColor> colors, int margin = 0)
{
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            for (TColor color : colors) {
                if ((image.pixel(x, y) | 0xFF000000u) == toQColor(color).rgb())
                    area |= QRect(x, y, 1, 1);
            }
        }
    }
    return area.isEmpty() ? area : area.adjusted(-margin, -margin, margin, margin);
}

// Compares a picture drawn at twice the resolution (TWICE) with ONCE drawn at the
// plain one: the logical pixels outside SKIP where TWICE is not ONCE with each pixel
// doubled, and the logical pixels inside SKIP whose four device pixels are not all
// alike (detail finer than a logical pixel).
struct DoubledComparison
{
    int differentOutside = 0;
    int finerInside = 0;
};

inline DoubledComparison compareWithDoubled(const QImage &once, const QImage &twice, const QRect &skip)
{
    DoubledComparison result;
    for (int y = 0; y < once.height(); ++y) {
        for (int x = 0; x < once.width(); ++x) {
            const QRgb block[4] = {twice.pixel(2 * x, 2 * y), twice.pixel(2 * x + 1, 2 * y),
                                   twice.pixel(2 * x, 2 * y + 1), twice.pixel(2 * x + 1, 2 * y + 1)};
            if (skip.contains(x, y)) {
                result.finerInside += !std::all_of(block, block + 4, [&](QRgb p) { return p == block[0]; });
                continue;
            }
            result.differentOutside += !std::all_of(block, block + 4, [&](QRgb p) { return p == once.pixel(x, y); });
        }
    }
    return result;
}

inline QRgb rgbOf(TColor color)
{
    return toQColor(color).rgb();
}

} // namespace kittest
