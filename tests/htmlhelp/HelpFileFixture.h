// The program's staged help file and what its contexts open, shared by the help tests.
#pragma once

#include "TestPaths.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace helptest {

inline QString stagedHelpFile()
{
    return testpaths::stageDir() + QStringLiteral("TunewrightBusiness_MSIBuilder.chm");
}

inline QString stagedControl()
{
    return testpaths::stageDir() + QStringLiteral("HHCTRL.OCX");
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

struct ContextCase
{
    quint32 context;
    const char *topic;
    const char *title;
};

// Help contexts 1 to 3 are the wizard's input pages, 4 the result page, 5 the
// Tendloop options dialog.
inline constexpr ContextCase kContexts[] = {
    {1, "/t1.htm", "Step 1: Select Installation File"},
    {2, "/t2.htm", "Step 2: Configure Setup"},
    {3, "/t3.htm", "Step 3: Configure Tendloop"},
    {4, "/t4.htm", "Step 4: Build Results"},
    {5, "/t5.htm", "Tendloop Advanced Options"},
};

// The crafted help files of tests/fixtures/help/ (made by make-help-fixtures.py).
inline QString craftedFile(const char *name)
{
    return testpaths::fixture(QStringLiteral("help/") + QString::fromLatin1(name));
}

// A crafted help file and what becomes of it: the reader's error, or (error null) the
// levels its contents show and the entries of its index, each file's context 1 opening
// "/t1.htm", titled "First Topic".
struct CraftedFile
{
    const char *name;
    const char *error;
    int contentsLevels;
    int indexEntries;
};

inline constexpr CraftedFile kCraftedFiles[] = {
    {"sound.chm", nullptr, 1, 1},
    // Nested 20,000 lists deep, its index 5,000 entries inside as many lists: the
    // deepest entries are shown at level 64, below 64 parents.
    {"deep-contents.chm", nullptr, 65, 5000},
    {"nul-name-control-data.chm", "a directory name holds a NUL", 0, 0},
    {"zero-reset-interval.chm", "its compression settings are out of range", 0, 0},
    {"zero-window-size.chm", "its compression settings are out of range", 0, 0},
    {"zero-windows-per-reset.chm", "its compression settings are out of range", 0, 0},
    {"huge-window-size.chm", "its compression settings are out of range", 0, 0},
    {"huge-reset-interval.chm", "its compression settings are out of range", 0, 0},
    {"huge-windows-per-reset.chm", "its compression settings are out of range", 0, 0},
    {"wrapping-reset-interval.chm", "its compression settings are out of range", 0, 0},
};

} // namespace helptest
