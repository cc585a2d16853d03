// The maker's theme resource library: found and loaded once at start-up, its module
// handle kept for the pictures that a theme library may restyle.
#pragma once

#include "ResourceModules.h"

#include <QString>

// Module handle of the loaded theme library; 0 when none was loaded (then the
// program's own pictures are used).
extern HMODULE CommonResHandle;

// Whether the maker's installer is running: its key below HKEY_LOCAL_MACHINE opens
// for reading (true as well when the test itself fails).
bool GetIsProdInstallerRunning();
// Whether AFILENAME is a running installer's temporary copy (extension ".tmp").
bool IsInvokerInstaller(const QString &AFileName);
// Whether AFILENAME is the maker's update tool: its version resource names it and it
// carries the maker's signature.
bool IsInvokerUpdateStub(const QString &AFileName);
// The theme library to load, or empty: the installer's temporary copy when the
// installer or the update tool runs us, else the shared library folder's, else the
// one beside the program.
QString GetCommonResFileName();
// Loads the theme library (the user-interface language's variant when there is one)
// into CommonResHandle; RESET clears the handle first.
void AssignCommonResHandle(bool Reset);

// Start-up: takes the shared library folder and loads the theme library.
void InitCommonRes();

namespace common {

inline constexpr char16_t kCommonResFileName[] = u"Quorvane.dll";
inline constexpr char16_t kInstallerKey[] = u"software\\vexa\\installer";

} // namespace common
