/*
 * Holds the properties, mouse handling and plain painting of a button that never takes the focus.
 * Qt's events are translated into overridable methods, which call the user's handler first and
 * then update the pressed state. A left press arms the button and a release inside it ends in
 * Click; the caption's accelerator reaches Click through DialogChar. Setters that change the look
 * request a repaint, and painting goes through Paint, either straight onto the widget or by way of
 * an image. The cursor helpers at the end share one position that tests can replace.
 */
#include "SpeedButton.h"

#include "SpeedButtonAccessible.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcutEvent>

#include <optional>

namespace {

// Empty means the real mouse position is used.
std::optional<QPoint> gCursorOverride;

} // namespace

TSpeedButton::TSpeedButton(QWidget *parent) : QWidget(parent), FFont(new TFont(this))
{
    classlib::installSpeedButtonAccessibility();
    setAttribute(Qt::WA_Hover, false);
    setFocusPolicy(Qt::NoFocus);
    // Tracking makes MouseMove run even while no mouse button is held.
    setMouseTracking(true);
    resize(23, 22);
    connect(FFont, &TFont::Changed, this, [this] { update(); });
}

void TSpeedButton::setCaption(const QString &value)
{
    if (value == FCaption)
        return;
    FCaption = value;
    // A speed button never takes the focus, so its accelerator must reach it from
    // anywhere in its window, as the class library's dialog characters do.
    if (FAcceleratorId != 0)
        releaseShortcut(FAcceleratorId);
    // "&Open" yields Alt+O; a caption without a mnemonic yields an empty sequence, and the id
    // stays 0. The old shortcut is released first so that the former letter stops working.
    const QKeySequence accelerator = QKeySequence::mnemonic(value);
    FAcceleratorId = accelerator.isEmpty() ? 0 : grabShortcut(accelerator, Qt::WindowShortcut);
    CMTextChanged();
}

void TSpeedButton::setColor(TColor value)
{
    if (value == FColor)
        return;
    FColor = value;
    update();
}

void TSpeedButton::setCursorNumber(TCursor value)
{
    FCursor = value;
    setCursor(QCursor(toQtCursor(value)));
}

void TSpeedButton::setAllowAllUp(bool value)
{
    if (value == FAllowAllUp)
        return;
    FAllowAllUp = value;
}

void TSpeedButton::setFlat(bool value)
{
    if (value == FFlat)
        return;
    FFlat = value;
    update();
}

void TSpeedButton::setGroupIndex(int value)
{
    if (value == FGroupIndex)
        return;
    FGroupIndex = value;
}

void TSpeedButton::setLayout(TButtonLayout value)
{
    if (value == FLayout)
        return;
    FLayout = value;
    update();
}

void TSpeedButton::setMargin(int value)
{
    // -1 is the lowest margin accepted; anything below it leaves the old margin in place.
    if (value == FMargin || value < -1)
        return;
    FMargin = value;
    update();
}

void TSpeedButton::setSpacing(int value)
{
    if (value == FSpacing)
        return;
    FSpacing = value;
    update();
}

void TSpeedButton::setTransparent(bool value)
{
    if (value == FTransparent)
        return;
    FTransparent = value;
    // An opaque button fills its whole rectangle in Paint, so Qt need not draw the background
    // beneath it. The attribute must follow FTransparent, or stale pixels would show through.
    setAttribute(Qt::WA_OpaquePaintEvent, !value);
    update();
}

void TSpeedButton::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    // Negative sizes become 0, so setWidth(-5) gives a width of 0.
    setGeometry(ALeft, ATop, std::max(0, AWidth), std::max(0, AHeight));
}

void TSpeedButton::Click()
{
    if (OnClick)
        OnClick(this);
}

// Letters match regardless of case. A button without a parent never answers, and neither does one
// that is hidden or disabled, itself or through its parent.
bool TSpeedButton::DialogChar(QChar key)
{
    const QChar accel = classlib::acceleratorOf(FCaption);
    if (accel.isNull() || accel.toUpper() != key.toUpper())
        return false;
    if (!isEnabled() || !isVisible() || !parentWidget() || !parentWidget()->isVisible()
        || !parentWidget()->isEnabled())
        return false;
    Click();
    return true;
}

void TSpeedButton::Paint(TCanvas &canvas)
{
    // The plain look: face, a frame unless flat (sunken while down), centred caption.
    const TRect client{0, 0, width(), height()};
    if (!FTransparent)
        canvas.FillRect(client, FColor);
    const bool down = FBaseState == BaseState::Down;
    if (!FFlat || down) {
        // Light on the top and left with shadow on the bottom and right looks raised; swapping the
        // two looks sunken.
        canvas.PenColor = down ? clBtnShadow : clBtnHighlight;
        canvas.Polyline({{0, height() - 1}, {0, 0}, {width(), 0}});
        canvas.PenColor = down ? clBtnHighlight : clBtnShadow;
        canvas.Polyline({{width() - 1, 0}, {width() - 1, height() - 1}, {-1, height() - 1}});
    }
    canvas.Font.Assign(FFont);
    if (!isEnabled())
        canvas.Font.setColor(clGrayText);
    // Moving only the left and top edges shifts the centre by half a pixel each way: on a 23 pixel
    // wide button it goes from 11.5 to 12.
    TRect text = client;
    if (down) {
        text.Left += 1;
        text.Top += 1;
    }
    canvas.DrawCentredText(text, FCaption);
}

void TSpeedButton::ButtonPressed(int groupIndex, TSpeedButton *sender)
{
    Q_UNUSED(groupIndex);
    Q_UNUSED(sender);
}

void TSpeedButton::SendButtonPressed()
{
    QObject *owner = parent();
    if (!owner)
        return;
    // Copy first: a receiver may change the parent's children while it reacts.
    const QObjectList siblings = owner->children();
    // The list holds the parent's direct children, this button included, so a receiver has to
    // compare the sender with itself if it must skip its own message.
    for (QObject *child : siblings) {
        if (auto *button = qobject_cast<TSpeedButton *>(child))
            button->ButtonPressed(FGroupIndex, this);
    }
}

void TSpeedButton::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
    // The enabled state is tested after the handler has run, so a handler that disables the button
    // also stops the press.
    if (button == Qt::LeftButton && isEnabled()) {
        FBaseState = BaseState::Down;
        FBaseDragging = true;
        update();
    }
}

void TSpeedButton::MouseMove(Qt::KeyboardModifiers shift, int x, int y)
{
    if (OnMouseMove)
        OnMouseMove(this, shift, x, y);
}

void TSpeedButton::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    if (OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
    // The state is reset before Click, so OnClick already finds the button up. A release outside
    // cancels the press: on a 23 by 22 button, (22, 21) still clicks and (23, 21) does not.
    if (FBaseDragging) {
        FBaseDragging = false;
        FBaseState = BaseState::Up;
        update();
        if (rect().contains(x, y))
            Click();
    }
}

void TSpeedButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!PaintReadsPixels()) {
        TCanvas canvas(painter, size());
        Paint(canvas);
        return;
    }
    // The image takes the painter's device ratio so that it stays sharp on scaled screens. The
    // inner block ends the canvas before the image is drawn onto the widget.
    QImage buffer = classlib::surfaceImage(size(), classlib::deviceRatioOf(painter));
    {
        TCanvas canvas(buffer);
        Paint(canvas);
    }
    painter.drawImage(QPoint(0, 0), buffer);
}

void TSpeedButton::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    MouseDown(event->button(), event->modifiers(), p.x(), p.y());
}

void TSpeedButton::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    MouseMove(event->modifiers(), p.x(), p.y());
}

void TSpeedButton::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    MouseUp(event->button(), event->modifiers(), p.x(), p.y());
}

void TSpeedButton::enterEvent(QEnterEvent *)
{
    CMMouseEnter();
}

void TSpeedButton::leaveEvent(QEvent *)
{
    CMMouseLeave();
}

void TSpeedButton::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Qt also sends this event when the button is enabled or disabled through its parent.
    if (event->type() == QEvent::EnabledChange)
        CMEnabledChanged();
}

bool TSpeedButton::event(QEvent *event)
{
    if (event->type() == QEvent::Shortcut && FAcceleratorId != 0
        && static_cast<QShortcutEvent *>(event)->shortcutId() == FAcceleratorId) {
        // The event counts as handled even if DialogChar refuses, for example because the parent
        // is disabled.
        DialogChar(classlib::acceleratorOf(FCaption));
        return true;
    }
    return QWidget::event(event);
}

namespace classlib {

QPoint cursorPos()
{
    return gCursorOverride ? *gCursorOverride : QCursor::pos();
}

void setCursorPosForTesting(const QPoint *pos)
{
    // The point is copied, so the caller's need not outlive the call; null brings back the real
    // cursor.
    gCursorOverride = pos ? std::optional<QPoint>(*pos) : std::nullopt;
}

QWidget *widgetAtCursor()
{
    // Going through cursorPos lets a position set by a test decide the widget found here as well.
    return QApplication::widgetAt(cursorPos());
}

} // namespace classlib
