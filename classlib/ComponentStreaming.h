// The text form of component data ("object Name: TClass" ... "end"), written and
// read over Qt's meta-object system: the published properties are a class's
// Q_PROPERTYs, owned property blocks (fonts, style blocks) are written as dotted
// sub-properties, enumerations and sets by name, strings in single quotes, colours,
// cursors and character sets by name or number.
//
// A class names a property's stream default with Q_CLASSINFO("default:<Name>", "<text>");
// such a property is written only when its value differs. Strings are written only
// when not empty, as the class library does. A component-valued property marked
// Q_CLASSINFO("reference:<Name>", "") points at another component and is not written;
// any other one is an owned block written as dotted sub-properties.
#pragma once

#include <QMetaObject>
#include <QString>

#include <functional>

class QObject;

namespace classlib {

using ComponentFactory = std::function<QObject *()>;

// Makes CLASS known to the reader by its class name (the meta-object's name).
void registerComponentClass(const QMetaObject &meta, ComponentFactory factory);

template <class T>
void registerComponentClass()
{
    registerComponentClass(T::staticMetaObject, [] { return new T(nullptr); });
}

// The text form of COMPONENT: lines ended by CR LF, the last one "end".
QString componentToText(const QObject *component);

// Reads TEXT as a new component without owner (the caller owns it). Raises
// EParserError for malformed text, EClassNotFound for an unregistered class and
// EReadError for an unknown property or a value of the wrong kind; nothing leaks.
QObject *textToComponent(const QString &text);

// Component state flags the class library keeps per component.
bool isLoading(const QObject *component);   // while its stream data is being read
bool isDesigning(const QObject *component); // placed in a designer (never, at run time)
void setDesigning(QObject *component, bool designing);

} // namespace classlib
