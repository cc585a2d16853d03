// The class library's notebook: a stack of named pages of which one shows.
#pragma once

#include <QStackedWidget>
#include <QStringList>

#include <functional>

class TNotebook : public QStackedWidget
{
    Q_OBJECT
    Q_PROPERTY(int PageIndex READ PageIndex WRITE setPageIndex)
    Q_PROPERTY(QStringList Pages READ Pages WRITE setPages)

public:
    explicit TNotebook(QWidget *parent = nullptr);

    int PageIndex() const { return currentIndex(); }
    // Shows page VALUE; values outside the pages are ignored. OnPageChanged fires
    // when the page changed.
    void setPageIndex(int value);
    int PageCount() const { return count(); }
    QStringList Pages() const;
    // Makes one empty page per name, replacing the pages there are.
    void setPages(const QStringList &names);
    QWidget *AddPage(const QString &name);
    QWidget *Page(int index) const { return widget(index); }

    std::function<void(QObject *Sender)> OnPageChanged;
};
