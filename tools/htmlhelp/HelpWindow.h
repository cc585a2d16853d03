// The help window of the HTML Help control: a help file's topics with its contents
// and index beside them.
#pragma once

#include "ChmFile.h"

#include <QTextBrowser>
#include <QWidget>

#include <memory>

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTreeWidget;

namespace htmlhelp {

// Shows the objects of one help file: pages, pictures and style sheets come from
// inside the file, addressed as chm:/<path inside the file>.
class HelpBrowser : public QTextBrowser
{
public:
    HelpBrowser(const ChmFile &file, QWidget *parent);
    QVariant loadResource(int type, const QUrl &name) override;

private:
    const ChmFile &fFile;
};

class HelpWindow : public QWidget
{
public:
    explicit HelpWindow(std::unique_ptr<ChmFile> file);
    ~HelpWindow() override;

    const ChmFile &file() const { return *fFile; }

    // Shows the topic at OBJECTPATH; false (and nothing changes) when the file does
    // not hold it.
    bool showTopic(const QString &objectPath);
    // Shows the file's first topic unless a topic is shown already.
    void showDefaultTopic();
    void showContents();
    // The index, with the first entry that starts with KEYWORD selected.
    void showIndex(const QString &keyword);

    HelpBrowser *browser() const { return fBrowser; }

    // chm:/<object path>, the address of an object inside the file.
    static QUrl urlOf(const QString &objectPath);

private:
    void fillContents();
    void fillIndex();
    void selectKeyword(const QString &keyword);
    void followLink(const QUrl &link);

    std::unique_ptr<ChmFile> fFile;
    QTabWidget *fTabs = nullptr;
    QTreeWidget *fContents = nullptr;
    QLineEdit *fKeyword = nullptr;
    QListWidget *fIndex = nullptr;
    HelpBrowser *fBrowser = nullptr;
};

} // namespace htmlhelp
