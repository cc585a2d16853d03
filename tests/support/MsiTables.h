// Reads a Windows Installer package's tables with libmsi, for tests that check
// what the WiX tools built.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace testmsi {

struct Table {
    QStringList columns;
    QList<QStringList> rows;  // every field as text; integers in decimal, null as ""
    bool ok = false;          // false when the package or table cannot be read
    QString error;

    // The row whose first column is key, or an empty list.
    QStringList row(const QString &key) const;
    // The value of column in the row whose first column is key.
    QString value(const QString &key, const QString &column) const;
};

Table readTable(const QString &package, const QString &table);

} // namespace testmsi
