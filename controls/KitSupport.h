// Small pieces the kit's components share: the property pattern of the class
// library (store a changed value, then react) and the questions components ask
// about their owners.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

// A notify event: the class library's OnClick, OnMouseEnter, ...
using TNotifyEvent = std::function<void(QObject *Sender)>;

// Declares getter NAME(), setter setNAME() and field FIELD with DEFAULT; the setter
// stores a changed value and then runs REACT (a member function call).
#define VEXA_PROPERTY(Type, Name, Field, Default, React)                         \
public:                                                                          \
    Type Name() const { return Field; }                                          \
    void set##Name(Type value)                                                   \
    {                                                                            \
        if (value == Field)                                                      \
            return;                                                              \
        Field = value;                                                           \
        React;                                                                   \
    }                                                                            \
                                                                                 \
private:                                                                         \
    Type Field = Default;

namespace kit {

// A form: a top-level window that owns the components placed on it.
bool isForm(const QObject *object);

// Copies every stored property that SOURCE and TARGET both publish, by name.
void copyProperties(const QObject *source, QObject *target);

} // namespace kit
