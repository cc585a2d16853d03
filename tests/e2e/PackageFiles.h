// File helpers of the end-to-end builds: reading and writing inputs, copying the
// staged program's files, generated payload bytes, and unpacking a package.
#pragma once

#include "TestFiles.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QString>

namespace e2e {

using testfiles::readAll;
using testfiles::writeFile;

// Copies a file into DIR (ending in '/') with its permissions.
inline bool copyInto(const QString &from, const QString &dir)
{
    const QString to = dir + QFileInfo(from).fileName();
    return QFile::copy(from, to) && QFile::setPermissions(to, QFile(from).permissions());
}

// SIZE bytes that differ for every SEED and do not compress.
inline QByteArray patternBytes(int size, int seed)
{
    QByteArray bytes(size, '\0');
    quint32 state = 2166136261u ^ quint32(seed);
    for (int i = 0; i < size; ++i) {
        state = state * 16777619u + 0x9e3779b9u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

// The files a package holds, by file name, as msiextract unpacks them into INTO.
inline QMap<QString, QString> extract(const QString &package, const QString &into)
{
    QProcess p;
    p.start(QStringLiteral("msiextract"), {QStringLiteral("-C"), into, package});
    p.waitForFinished(60000);
    QMap<QString, QString> files;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return files;
    QDirIterator it(into, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files.insert(it.fileName(), it.filePath());
    }
    return files;
}

} // namespace e2e
