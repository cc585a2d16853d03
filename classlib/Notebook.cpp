/*
 * Keeps a stack of pages whose names live only in the page widgets' object names, so reading or
 * writing the list works on the widgets themselves.
 */
#include "Notebook.h"

#include <QVariant>

TNotebook::TNotebook(QWidget *parent) : QStackedWidget(parent) {}

void TNotebook::setPageIndex(int value)
{
    if (value < 0 || value >= count() || value == currentIndex())
        return;
    setCurrentIndex(value);
    if (OnPageChanged)
        OnPageChanged(this);
}

QStringList TNotebook::Pages() const
{
    QStringList names;
    for (int i = 0; i < count(); ++i)
        names << widget(i)->objectName();
    return names;
}

void TNotebook::setPages(const QStringList &names)
{
    // removeWidget takes a page out of the stack but leaves it alive, so it is deleted here.
    while (count() > 0) {
        QWidget *page = widget(0);
        removeWidget(page);
        delete page;
    }
    for (const QString &name : names)
        AddPage(name);
}

QWidget *TNotebook::AddPage(const QString &name)
{
    auto *page = new QWidget(this);
    page->setObjectName(name);
    addWidget(page);
    return page;
}
