#include "ImageProgressBarAccessible.h"

#include "ImageProgressBar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLocale>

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

    // What the bar would show as text: the share of its range reached, truncated to a
    // whole percent as Qt's own progress bars show it; a busy bar has none.
    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Value)
            return QAccessibleWidget::text(t);
        if (bar()->FakeProgress())
            return QString();
        const qint64 range = qint64(bar()->Max()) - bar()->Min();
        const qint64 percent = range == 0 ? 100 : (qint64(bar()->Position()) - bar()->Min()) * 100 / range;
        return widget()->locale().toString(percent) + u'%';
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
    // Any value of the range can show, so the step only tells screen readers how finely
    // to read it out: a hundredth of the range, as for Qt's own progress bars.
    QVariant minimumStepSize() const override
    {
        return (maximumValue().toDouble() - minimumValue().toDouble()) / 100;
    }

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
