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

} // namespace helptest
