// The recorder's bridge is a static plugin of the test program: Qt hands every
// accessibility event to the bridges it finds, also while no screen reader is active.
#define QT_STATICPLUGIN
#include "AccessibleEventRecorder.h"

#include <QAccessibleBridge>
#include <QAccessibleBridgePlugin>
#include <QtPlugin>

namespace testsupport {

namespace {

AccessibleEventRecorder *&currentRecorder()
{
    static AccessibleEventRecorder *recorder = nullptr;
    return recorder;
}

class RecordingBridge : public QAccessibleBridge
{
public:
    void setRootObject(QAccessibleInterface *) override {}
    void notifyAccessibilityUpdate(QAccessibleEvent *event) override
    {
        AccessibleEventRecorder *recorder = currentRecorder();
        if (!recorder)
            return;
        AccessibleEventRecorder::Event e{event->object(), event->type(), {}, {}};
        if (event->type() == QAccessible::ValueChanged)
            e.value = static_cast<QAccessibleValueChangeEvent *>(event)->value();
        if (event->type() == QAccessible::StateChanged)
            e.changed = static_cast<QAccessibleStateChangeEvent *>(event)->changedStates();
        recorder->events << e;
    }
};

} // namespace

AccessibleEventRecorder::AccessibleEventRecorder()
{
    currentRecorder() = this;
}

AccessibleEventRecorder::~AccessibleEventRecorder()
{
    currentRecorder() = nullptr;
}

QList<AccessibleEventRecorder::Event> AccessibleEventRecorder::of(const QObject *object, QAccessible::Event type) const
{
    QList<Event> out;
    for (const Event &e : events)
        if (e.object == object && e.type == type)
            out << e;
    return out;
}

} // namespace testsupport

class DispersaRecordingBridgePlugin : public QAccessibleBridgePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QAccessibleBridgeFactoryInterface_iid FILE "AccessibleEventRecorder.json")

public:
    // Qt frees its bridges only when it cleans its accessibility up, which a test
    // program may never reach; the bridge stays reachable from here until then.
    QAccessibleBridge *create(const QString &) override
    {
        FBridge = new testsupport::RecordingBridge;
        return FBridge;
    }

private:
    QAccessibleBridge *FBridge = nullptr;
};

Q_IMPORT_PLUGIN(DispersaRecordingBridgePlugin)

#include "AccessibleEventRecorder.moc"
