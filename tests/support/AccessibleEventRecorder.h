// Records the accessibility events Qt sends while it lives, in-process: a bridge of
// the tests' own hears what a screen reader's bridge would, without any bus.
#pragma once

#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QVariant>

namespace testsupport {

class AccessibleEventRecorder
{
public:
    struct Event
    {
        QPointer<QObject> object;
        QAccessible::Event type;
        QVariant value;             // value changes
        QAccessible::State changed; // state changes
    };

    AccessibleEventRecorder();
    ~AccessibleEventRecorder();
    AccessibleEventRecorder(const AccessibleEventRecorder &) = delete;
    AccessibleEventRecorder &operator=(const AccessibleEventRecorder &) = delete;

    // The events of one kind about OBJECT, in order.
    QList<Event> of(const QObject *object, QAccessible::Event type) const;

    QList<Event> events;
};

} // namespace testsupport
