// What system the program runs on: the detected Windows version with its
// service-pack and 64-bit flags, the administrator test, and the security
// attributes for objects that several users' processes share.
#pragma once

#include "OsVersion.h"

#include <cstdint>

enum TWindowsVersion : uint8_t {
    wvUnknown = 0,
    wvWin32s,
    wvWin95,
    wvWin95OSR2,
    wvWin98,
    wvWin98SE,
    wvWinME,
    wvNTReserved,
    wvWinNT4,
    wvWin2000,
    wvWinXP,
    wvWin2003,
    wvWinVista,
    wvWin2008,
    wvWin7,
    wvWin8,
    wvWin81,
};

// Detected once at start-up; wvUnknown until then.
extern TWindowsVersion WindowsVersion;
// Set by detection; nothing in the program reads them, they are published state.
extern bool WinVistaSP1OrLater;
extern bool WinXPSP2OrLater;
extern bool WinXPSP3OrLater;
extern bool IsWindows64Bit;

// The outcome of detection for one version record.
struct TWindowsVersionInfo
{
    TWindowsVersion version = wvUnknown;
    bool vistaSP1OrLater = false;
    bool xpSP2OrLater = false;
    bool xpSP3OrLater = false;
    bool windows64Bit = false;
};

// Detection as a function of the record and the native processor architecture
// (consulted only for XP and later).
TWindowsVersionInfo DetectWindowsVersion(const OSVERSIONINFOEXW &record, uint16_t nativeArchitecture);
// Runs detection on this machine and sets the globals above.
void InitWindowsVersion();

bool IsWinNTFamily();
bool IsPreVistaNT();

// Whether the current user may administer this machine; false on any failure.
bool IsCurrentUserAdmin();

// A security descriptor: who may do what with a shared object. The permission bits
// are those a shared file or folder gets here.
struct SECURITY_DESCRIPTOR
{
    uint8_t Revision = 0;
    bool hasDacl = false;
    unsigned permissions = 0; // the object's mode bits
};

struct SECURITY_ATTRIBUTES
{
    uint32_t nLength = 0;
    SECURITY_DESCRIPTOR *lpSecurityDescriptor = nullptr;
    bool bInheritHandle = false;
};

// Fills ATTRIBUTES for an object every user may open and use but whose permissions
// and owner only the owner may change. DESCRIPTOR is the caller's and must outlive
// ATTRIBUTES.
void InitSharedSecurityAttributes(SECURITY_ATTRIBUTES &attributes, SECURITY_DESCRIPTOR &descriptor);
