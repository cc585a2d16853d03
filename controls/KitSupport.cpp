/*
 * Tells whether an object is a top-level window, and copies properties between two objects by name
 * through Qt's meta-object system.
 */
#include "KitSupport.h"

#include <QMetaProperty>
#include <QWidget>

namespace kit {

bool isForm(const QObject *object)
{
    const auto *widget = qobject_cast<const QWidget *>(object);
    return widget && widget->isWindow();
}

void copyProperties(const QObject *source, QObject *target)
{
    const QMetaObject *meta = source->metaObject();
    // Starts behind QObject's own properties, so objectName is not copied and the target keeps its
    // name.
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.isStored())
            continue;
        const int index = target->metaObject()->indexOfProperty(property.name());
        if (index < 0)
            continue;
        target->metaObject()->property(index).write(target, property.read(source));
    }
}

} // namespace kit
