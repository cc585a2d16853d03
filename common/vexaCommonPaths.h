// The program's own folder and the maker's data and library folders, worked out
// once at start-up and read by every module, on any thread, afterwards. Each ends in
// '/'.
#pragma once

#include <QString>

// The folder of the running program's file.
extern const QString &ExeDir;
// The current user's data folder followed by "vexa/".
extern const QString &AppDataDir;
// The all-users data folder followed by "vexa/"; the log folder lies below it.
extern const QString &CommonAppDataDir;
// The maker's shared library folder, or AppDataDir when that folder is missing.
extern const QString &CommonLibDir;

// Sets the four globals above and creates missing data folders (silently giving up
// when that fails). Runs once at start-up, before the log.
void InitCommonPaths();

// CommonAppDataDir followed by "TempResources/" when that folder exists, else empty.
QString GetInstallerTempResourcesDir();

// Whether the folder of each global exists (a link counts when its target does).
bool AppDataDirExists();
bool CommonAppDataDirExists();
bool CommonLibDirExists();

namespace common {

// Start-up only: each sets one of the four folders above, and is refused once start-up
// has finished (see vexaStartup.h).
bool setExeDir(const QString &folder);
bool setAppDataDir(const QString &folder);
bool setCommonAppDataDir(const QString &folder);
bool setCommonLibDir(const QString &folder);

// The maker's folder below the shell folder SHELL_PATH: the path, a separator when
// missing, then "vexa/". An empty path gives the maker's folder below the root.
QString makerFolderBelow(const QString &shellPath);

// PATH with a trailing '/' added when missing (also to an empty path).
QString withTrailingSeparator(const QString &path);

// Whether PATH names an existing folder; a path that holds a NUL names nothing.
bool folderExists(const QString &path);

} // namespace common
