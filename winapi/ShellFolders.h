// The shell's special folders of the machine the program runs on, mapped onto the
// XDG folders of Linux. The program's own folders (per-user and all-users data, the
// shared library folder) are built from these.
#pragma once

#include <QString>

namespace winapi {

// Shell folder numbers the program asks for on this machine.
enum ShellFolder : int {
    CSIDL_DESKTOP = 0,
    CSIDL_PERSONAL = 5,
    CSIDL_DESKTOPDIRECTORY = 16,
    CSIDL_APPDATA = 26,
    CSIDL_LOCAL_APPDATA = 28,
    CSIDL_COMMON_APPDATA = 35,
    CSIDL_WINDOWS = 36,
    CSIDL_PROGRAM_FILES = 38,
    CSIDL_PROFILE = 40,
};

// Environment variables that move the machine-wide folders (tests, packagers).
// Set but empty means the shell cannot give that folder.
inline constexpr char kCommonAppDataEnv[] = "DISPERSA_COMMON_APPDATA";
inline constexpr char kProgramFilesEnv[] = "DISPERSA_PROGRAM_FILES";

// The path of shell folder CSIDL without a trailing separator, or empty when this
// machine has no such folder:
//   26 and 28  per-user data: $XDG_DATA_HOME, else ~/.local/share
//   35         all-users data: $DISPERSA_COMMON_APPDATA, else /var/lib
//   38         programs: $DISPERSA_PROGRAM_FILES, else /opt
//   0, 16 desktop; 5 documents; 40 home. Linux has no Windows folder (36).
QString shellFolderPath(int csidl);

} // namespace winapi
