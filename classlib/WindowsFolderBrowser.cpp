/*
 * Lists the drives and special folders of the machine model, shows them as a tree and answers the
 * text of the edit below it. Each tree item carries its full path under kPathRole; selecting,
 * renaming or adding an item only writes such a path into the edit, which alone decides the
 * result. Making a new folder adds a tree item and a path, nothing on a disk.
 */
#include "WindowsFolderBrowser.h"

#include "WindowsMachine.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace classlib {

namespace {

// Inclusive upper end of the folder numbers that windowsFolderChoices tries; numbers without a
// path are dropped there.
constexpr int kLastSpecialFolder = 60;
constexpr int kPathRole = Qt::UserRole;

bool offeredDrive(const winapi::WindowsDrive &drive)
{
    return drive.ready && drive.type != DRIVE_UNKNOWN && drive.type != DRIVE_NO_ROOT_DIR;
}

// The folder tree of the model: one top item per ready drive, special folders below
// the drive they lie on.
class FolderTree
{
public:
    explicit FolderTree(QTreeWidget *tree) : FTree(tree) {}

    // Walks PATH down from its drive and creates the levels still missing. "C:\Users\Public" finds
    // the item "C:", then makes "C:\Users" and below it "C:\Users\Public"; a later
    // "C:\Users\Other" reuses "C:\Users". A path whose drive has no item is ignored, so addDrive
    // must have run for it first.
    void add(const QString &path)
    {
        const QStringList parts = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
        if (parts.isEmpty())
            return;
        QTreeWidgetItem *item = FItems.value(parts.first().toUpper());
        if (!item)
            return;
        QString sofar = parts.first();
        for (qsizetype i = 1; i < parts.size(); ++i) {
            sofar += QLatin1Char('\\') + parts[i];
            // Keys are upper case, so spellings that differ only in case share one item; the item
            // shows the spelling that came first.
            QTreeWidgetItem *child = FItems.value(sofar.toUpper());
            if (!child) {
                child = new QTreeWidgetItem(item, {parts[i]});
                child->setData(0, kPathRole, sofar);
                FItems.insert(sofar.toUpper(), child);
            }
            item = child;
        }
    }

    void addDrive(const QString &root)
    {
        auto *item = new QTreeWidgetItem(FTree, {root});
        item->setData(0, kPathRole, root);
        // The key of "C:\" is "C:", the first part that add splits off a path, while the item's
        // own path keeps the backslash.
        FItems.insert(root.left(2).toUpper(), item);
    }

private:
    QTreeWidget *FTree;
    QHash<QString, QTreeWidgetItem *> FItems;
};

// Tries "New Folder", then "New Folder (2)", "New Folder (3)" and so on until no child of PARENT
// has that text in any case.
QString uniqueChildName(QTreeWidgetItem *parent)
{
    const QString base = QStringLiteral("New Folder");
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? base : QStringLiteral("%1 (%2)").arg(base).arg(n);
        bool taken = false;
        for (int i = 0; i < parent->childCount() && !taken; ++i)
            taken = parent->child(i)->text(0).compare(name, Qt::CaseInsensitive) == 0;
        if (!taken)
            return name;
    }
}

QString childPath(QTreeWidgetItem *parent, const QString &name)
{
    QString path = parent->data(0, kPathRole).toString();
    // A drive's path "C:\" already ends in a backslash and gives "C:\New Folder"; "C:\Users" needs
    // one added.
    if (!path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('\\');
    return path + name;
}

} // namespace

QStringList windowsFolderChoices()
{
    const winapi::WindowsMachine machine = winapi::windowsMachine();
    QStringList out;
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        if (offeredDrive(machine.drive(QLatin1Char(letter))))
            out << QStringLiteral("%1:\\").arg(QLatin1Char(letter));
    for (int csidl = 0; csidl <= kLastSpecialFolder; ++csidl) {
        const QString path = machine.specialFolder(csidl);
        // Several folder numbers may name the same folder, so a path already listed, in whatever
        // case, is skipped.
        if (!path.isEmpty() && !out.contains(path, Qt::CaseInsensitive))
            out << path;
    }
    return out;
}

FileDialogAnswer browseWindowsFolder(const FileDialogRequest &request)
{
    QDialog dialog(request.owner);
    dialog.setWindowTitle(request.title);
    auto *layout = new QVBoxLayout(&dialog);
    auto *tree = new QTreeWidget(&dialog);
    tree->setHeaderHidden(true);
    tree->setAccessibleName(QStringLiteral("Folders"));
    FolderTree folders(tree);
    for (const QString &choice : windowsFolderChoices()) {
        // Three characters ending in ":\" can only be a drive root. The choices list the roots
        // first, so add finds the drive of each folder that follows.
        if (choice.size() == 3 && choice.endsWith(QLatin1String(":\\")))
            folders.addDrive(choice);
        else
            folders.add(choice);
    }
    auto *label = new QLabel(QStringLiteral("&Folder:"), &dialog);
    auto *edit = new QLineEdit(request.fileName, &dialog);
    label->setBuddy(edit);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton *newFolder = buttons->addButton(QStringLiteral("&Make New Folder"), QDialogButtonBox::ActionRole);
    layout->addWidget(tree);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(buttons);

    QObject::connect(tree, &QTreeWidget::currentItemChanged, edit, [edit](QTreeWidgetItem *item) {
        if (item)
            edit->setText(item->data(0, kPathRole).toString());
    });
    // Connected after the tree is filled, because setting an item's path emits this signal too.
    // For the same reason the handler runs again from its own setData; the second run computes the
    // same path, which changes nothing, and the recursion ends. Drives have no parent and keep
    // their root path.
    QObject::connect(tree, &QTreeWidget::itemChanged, edit, [edit](QTreeWidgetItem *item) {
        if (!item->parent())
            return;
        item->setData(0, kPathRole, childPath(item->parent(), item->text(0)));
        edit->setText(item->data(0, kPathRole).toString());
    });
    QObject::connect(newFolder, &QPushButton::clicked, tree, [tree] {
        QTreeWidgetItem *parent = tree->currentItem();
        if (!parent)
            return;
        const QString name = uniqueChildName(parent);
        auto *item = new QTreeWidgetItem(parent, {name});
        // The path must be set before the item becomes current, as the selection handler copies it
        // into the edit; the editable flag must be set before editItem, which otherwise opens no
        // editor.
        item->setData(0, kPathRole, childPath(parent, name));
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        parent->setExpanded(true);
        tree->setCurrentItem(item);
        tree->editItem(item);
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    dialog.resize(420, 460);

    FileDialogAnswer answer;
    // A cancelled dialog or a blank edit answers the folder that came in, not accepted.
    answer.fileName = request.fileName;
    if (dialog.exec() == QDialog::Accepted && !edit->text().trimmed().isEmpty()) {
        answer.accepted = true;
        answer.fileName = edit->text().trimmed();
    }
    return answer;
}

} // namespace classlib
