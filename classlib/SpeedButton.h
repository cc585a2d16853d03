// The class library's speed button: a glyph-and-caption button without focus that
// can be flat, grouped (one down per group) and transparent. The kit's buttons
// paint themselves; this layer keeps the properties, the events and the group rule.
#pragma once

#include "Canvas.h"
#include "Graphics.h"

#include <QPoint>
#include <QWidget>

#include <functional>

using TNotifyEvent = std::function<void(QObject *Sender)>;
using TMouseEvent = std::function<void(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(QObject *Sender, Qt::KeyboardModifiers Shift, int X, int Y)>;

class TSpeedButton : public QWidget
{
    Q_OBJECT
    Q_CLASSINFO("default:AllowAllUp", "False")
    Q_CLASSINFO("default:Flat", "False")
    Q_CLASSINFO("default:GroupIndex", "0")
    Q_CLASSINFO("default:Layout", "blGlyphLeft")
    Q_CLASSINFO("default:Margin", "-1")
    Q_CLASSINFO("default:Spacing", "4")
    Q_CLASSINFO("default:Transparent", "True")

public:
    enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
    Q_ENUM(TButtonLayout)

private:
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(TFont *Font READ Font WRITE setFont)
    Q_PROPERTY(TColor Color READ Color WRITE setColor)
    Q_PROPERTY(TCursor Cursor READ Cursor WRITE setCursorNumber)
    Q_PROPERTY(bool AllowAllUp READ AllowAllUp WRITE setAllowAllUp)
    Q_PROPERTY(bool Flat READ Flat WRITE setFlat)
    Q_PROPERTY(int GroupIndex READ GroupIndex WRITE setGroupIndex)
    Q_PROPERTY(TButtonLayout Layout READ Layout WRITE setLayout)
    Q_PROPERTY(int Margin READ Margin WRITE setMargin)
    Q_PROPERTY(int Spacing READ Spacing WRITE setSpacing)
    Q_PROPERTY(bool Transparent READ Transparent WRITE setTransparent)
    Q_PROPERTY(int Left READ x WRITE setLeft)
    Q_PROPERTY(int Top READ y WRITE setTop)
    Q_PROPERTY(int Width READ width WRITE setWidth)
    Q_PROPERTY(int Height READ height WRITE setHeight)

public:
    explicit TSpeedButton(QWidget *parent = nullptr);

    QString Caption() const { return FCaption; }
    void setCaption(const QString &value);
    TFont *Font() const { return FFont; }
    void setFont(TFont *value) { FFont->Assign(value); }
    TColor Color() const { return FColor; }
    void setColor(TColor value);
    TCursor Cursor() const { return FCursor; }
    void setCursorNumber(TCursor value);
    bool AllowAllUp() const { return FAllowAllUp; }
    virtual void setAllowAllUp(bool value);
    bool Flat() const { return FFlat; }
    void setFlat(bool value);
    int GroupIndex() const { return FGroupIndex; }
    void setGroupIndex(int value);
    TButtonLayout Layout() const { return FLayout; }
    void setLayout(TButtonLayout value);
    int Margin() const { return FMargin; }
    void setMargin(int value);
    int Spacing() const { return FSpacing; }
    void setSpacing(int value);
    bool Transparent() const { return FTransparent; }
    void setTransparent(bool value);

    // Every change of position or size passes through here.
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    void setLeft(int value) { SetBounds(value, y(), width(), height()); }
    void setTop(int value) { SetBounds(x(), value, width(), height()); }
    void setWidth(int value) { SetBounds(x(), y(), value, height()); }
    void setHeight(int value) { SetBounds(x(), y(), width(), value); }

    // Fires OnClick.
    virtual void Click();
    // Runs the button's accelerator: answers true when KEY was its own and it clicked.
    virtual bool DialogChar(QChar key);
    // Called once the button's stored properties are read.
    Q_INVOKABLE virtual void Loaded() {}
    // Paints the button onto CANVAS (the widget's size).
    virtual void Paint(TCanvas &canvas);

    // The group message: a button of GROUPINDEX was pressed.
    virtual void ButtonPressed(int groupIndex, TSpeedButton *sender);

    TNotifyEvent OnClick;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;

protected:
    enum class BaseState { Up, Down };

    // Sends the group message to every speed button beside this one.
    void SendButtonPressed();
    virtual void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    virtual void MouseMove(Qt::KeyboardModifiers shift, int x, int y);
    virtual void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    virtual void CMMouseEnter() {}
    virtual void CMMouseLeave() {}
    virtual void CMEnabledChanged() { update(); }
    virtual void CMTextChanged() { update(); }
    void Invalidate() { update(); }
    // True while Paint reads back what it has drawn (a flood fill): it then draws on
    // an image of its own at the screen's resolution instead of straight on the widget.
    virtual bool PaintReadsPixels() const { return false; }

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

    BaseState FBaseState = BaseState::Up;
    bool FBaseDragging = false;

private:
    QString FCaption;
    TFont *FFont;
    TColor FColor = clBtnFace;
    TCursor FCursor = crDefault;
    bool FAllowAllUp = false;
    bool FFlat = false;
    int FGroupIndex = 0;
    TButtonLayout FLayout = blGlyphLeft;
    int FMargin = -1;
    int FSpacing = 4;
    bool FTransparent = true;
    // The window-wide Alt+letter shortcut of the caption's accelerator; 0 when none.
    int FAcceleratorId = 0;
};

using enum TSpeedButton::TButtonLayout;

namespace classlib {

// Where the mouse cursor is, in screen coordinates; tests may place it.
QPoint cursorPos();
void setCursorPosForTesting(const QPoint *pos);
// The widget under the cursor, or none.
QWidget *widgetAtCursor();

} // namespace classlib
