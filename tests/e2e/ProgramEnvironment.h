// The environment of a real start of the program in a test: no display, and every
// folder it keeps data in (registry, all-users data, program files, per-user data and
// the temporary folder) below ROOT, so starts never meet the machine's own or another
// test's files.
#pragma once

#include <QDir>
#include <QProcessEnvironment>
#include <QString>

namespace e2e {

inline QProcessEnvironment isolatedProgramEnvironment(const QString &root)
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    e.insert(QStringLiteral("DISPERSA_REGISTRY_DIR"), root + QStringLiteral("/registry"));
    e.insert(QStringLiteral("DISPERSA_COMMON_APPDATA"), root + QStringLiteral("/common"));
    e.insert(QStringLiteral("DISPERSA_PROGRAM_FILES"), root + QStringLiteral("/pf"));
    e.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/home"));
    // What a killed program leaves in its temporary folder goes with the test's.
    QDir().mkpath(root + QStringLiteral("/tmp"));
    e.insert(QStringLiteral("TMPDIR"), root + QStringLiteral("/tmp"));
    return e;
}

} // namespace e2e
