/*
 * Presents a speed button to screen readers as a button they can name and press. The factory
 * creates the interface when Qt asks for one; the interface takes its texts from the caption and
 * hands a press to Click through pressFromEventLoop. TSpeedButton's constructor installs the
 * factory.
 */
#include "SpeedButtonAccessible.h"

#include "AccessiblePress.h"
#include "Canvas.h"
#include "SpeedButton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QRegularExpression>

namespace classlib {

namespace {

class SpeedButtonAccessible : public QAccessibleWidget
{
public:
    explicit SpeedButtonAccessible(TSpeedButton *button) : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString own = widget()->accessibleName();
            // A name set explicitly on the widget wins over the caption.
            return own.isEmpty() ? stripAccelerator(button()->Caption()) : own;
        }
        if (t == QAccessible::Accelerator) {
            const qsizetype at = button()->Caption().indexOf(QRegularExpression(QStringLiteral("&[^&]")));
            return at >= 0 ? QStringLiteral("Alt+") + button()->Caption().at(at + 1).toUpper() : QString();
        }
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        // The base class's actions are left out, so a disabled button offers none.
        return widget()->isEnabled() ? QStringList{pressAction()} : QStringList{};
    }

    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction())
            pressFromEventLoop(button(), [button = button()] { button->Click(); });
    }

private:
    TSpeedButton *button() const { return static_cast<TSpeedButton *>(widget()); }
};

QAccessibleInterface *speedButtonFactory(const QString &className, QObject *object)
{
    // Qt asks with the object's own class name first and then with those of its base classes, so a
    // derived button without its own factory is matched here too.
    if (className == QLatin1String("TSpeedButton") && object && object->isWidgetType())
        return new SpeedButtonAccessible(static_cast<TSpeedButton *>(object));
    return nullptr;
}

} // namespace

void installSpeedButtonAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(speedButtonFactory);
}

} // namespace classlib
