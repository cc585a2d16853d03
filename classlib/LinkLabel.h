// The hot-tracking link label: underlined text that opens something when clicked.
// Keyboard users reach it with Tab and open it with Enter or Space, and screen
// readers see a link they can press.
#pragma once

#include <QLabel>

namespace classlib {

class LinkLabel : public QLabel
{
    Q_OBJECT

public:
    explicit LinkLabel(QWidget *parent = nullptr);

    // Does what a click on the link does.
    void click();

signals:
    void clicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

} // namespace classlib
