/*
 * Maps CSIDL numbers to folder paths, worked out afresh on each call, without creating the
 * folders. User data follows XDG_DATA_HOME or else the home folder, machine-wide folders follow an
 * override variable or else a fixed path, and desktop and documents come from QStandardPaths. An
 * unhandled number answers an empty path.
 */
#include "ShellFolders.h"

#include <QDir>
#include <QStandardPaths>

#include <optional>

namespace winapi {

namespace {

// An environment override: none when unset, the (possibly empty) value otherwise.
std::optional<QString> overrideFrom(const char *name)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qEnvironmentVariable(name);
}

QString withoutTrailingSeparator(QString path)
{
    // The size test keeps the root "/" from shrinking to nothing; "/data//" becomes "/data".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString home()
{
    return withoutTrailingSeparator(QDir::homePath());
}

QString userDataHome()
{
    // XDG: a relative XDG_DATA_HOME is invalid and must be ignored.
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return withoutTrailingSeparator(xdg);
    const QString base = home();
    // Without the empty test, an empty home would give "/.local/share", directly below the
    // filesystem root.
    return base.isEmpty() ? QString() : base + QStringLiteral("/.local/share");
}

QString machineFolder(const char *env, const char *fallback)
{
    // This tests presence, not content: a variable set to nothing answers an empty path, not the
    // fallback.
    if (const auto value = overrideFrom(env))
        return withoutTrailingSeparator(*value);
    return QString::fromLatin1(fallback);
}

} // namespace

QString shellFolderPath(int csidl)
{
    switch (csidl) {
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
        return userDataHome();
    case CSIDL_COMMON_APPDATA:
        return machineFolder(kCommonAppDataEnv, "/var/lib");
    case CSIDL_PROGRAM_FILES:
        return machineFolder(kProgramFilesEnv, "/opt");
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
        return withoutTrailingSeparator(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    case CSIDL_PERSONAL:
        return withoutTrailingSeparator(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    case CSIDL_PROFILE:
        return home();
    default:
        return {};
    }
}

} // namespace winapi
