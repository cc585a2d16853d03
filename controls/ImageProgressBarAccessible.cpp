#include "ImageProgressBarAccessible.h"

#include "ImageProgressBar.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace kit {

namespace {

// In the indeterminate mode the position only drives the sliding block, so the bar
// reports no value: minimum and maximum 0, as busy progress bars do.
class ImageProgressBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit ImageProgressBarAccessible(TImageProgressBar *bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.busy = bar()->FakeProgress();
        return s;
    }

    QVariant currentValue() const override { return bar()->FakeProgress() ? 0 : bar()->Position(); }
    // The bar shows progress; nobody sets it from outside.
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return bar()->FakeProgress() ? 0 : bar()->Max(); }
    QVariant minimumValue() const override { return bar()->FakeProgress() ? 0 : bar()->Min(); }
    QVariant minimumStepSize() const override { return 0; }

private:
    TImageProgressBar *bar() const { return static_cast<TImageProgressBar *>(widget()); }
};

QAccessibleInterface *imageProgressBarFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String(TImageProgressBar::staticMetaObject.className()) && object
        && object->isWidgetType())
        return new ImageProgressBarAccessible(static_cast<TImageProgressBar *>(object));
    return nullptr;
}

} // namespace

void installImageProgressBarAccessibility()
{
    static const bool installed = (QAccessible::installFactory(imageProgressBarFactory), true);
    Q_UNUSED(installed);
}

void notifyProgressValueChanged(TImageProgressBar *bar)
{
    if (bar->FakeProgress())
        return;
    QAccessibleValueChangeEvent event(bar, bar->Position());
    QAccessible::updateAccessibility(&event);
}

void notifyProgressBusyChanged(TImageProgressBar *bar)
{
    QAccessible::State changed;
    changed.busy = true;
    QAccessibleStateChangeEvent event(bar, changed);
    QAccessible::updateAccessibility(&event);
    notifyProgressValueChanged(bar);
}

} // namespace kit
