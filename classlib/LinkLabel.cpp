#include "LinkLabel.h"

#include "AccessiblePress.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTextDocumentFragment>

namespace classlib {

namespace {

// The label's text as a screen reader reads it: without the link's markup.
QString plainText(const QLabel &label)
{
    return QTextDocumentFragment::fromHtml(label.text()).toPlainText();
}

class LinkLabelAccessible : public QAccessibleWidget
{
public:
    explicit LinkLabelAccessible(LinkLabel *label) : QAccessibleWidget(label, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return plainText(*label());
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.linked = true;
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction()) {
            pressFromEventLoop(label(), [label = label()] { label->click(); });
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

private:
    LinkLabel *label() const { return static_cast<LinkLabel *>(widget()); }
};

QAccessibleInterface *linkLabelFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String(LinkLabel::staticMetaObject.className()) && object && object->isWidgetType())
        return new LinkLabelAccessible(static_cast<LinkLabel *>(object));
    return nullptr;
}

// Before the first label exists: an interface made for a label before its factory is
// known would stay a plain text for the label's whole life.
void installLinkLabelAccessibility()
{
    static const bool installed = (QAccessible::installFactory(linkLabelFactory), true);
    Q_UNUSED(installed);
}

} // namespace

LinkLabel::LinkLabel(QWidget *parent) : QLabel(parent)
{
    installLinkLabelAccessibility();
    setTextFormat(Qt::RichText);
    // The mouse opens the link through the label's own link handling; the keyboard
    // opens it here, so Tab passes over the label in one step.
    setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QLabel::linkActivated, this, &LinkLabel::clicked);
}

void LinkLabel::click()
{
    emit clicked();
}

void LinkLabel::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (event->modifiers() & ~Qt::KeypadModifier) {
            QLabel::keyPressEvent(event);
            return;
        }
        event->accept();
        if (!event->isAutoRepeat())
            click();
        return;
    default:
        QLabel::keyPressEvent(event);
    }
}

void LinkLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    // Show where the keyboard is: a focus frame around the link's text.
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = style()->itemTextRect(fontMetrics(), contentsRect(), int(alignment()), true,
                                        plainText(*this)).adjusted(-1, 0, 1, 0);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

} // namespace classlib
