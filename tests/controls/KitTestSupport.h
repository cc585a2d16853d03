// Helpers shared by the kit's tests: property comparison over the meta-object
// system, and offscreen rendering.
#pragma once

#include "Graphics.h"

#include <QColor>
#include <QImage>
#include <QMetaProperty>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QWidget>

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

// Renders WIDGET as it shows on screen.
inline QImage render(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

inline QRgb rgbOf(TColor color)
{
    return toQColor(color).rgb();
}

} // namespace kittest
