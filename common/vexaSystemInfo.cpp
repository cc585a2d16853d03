/*
 * Works out the Windows version and publishes it in globals, tests whether the current user is an
 * administrator, and fills the security records of shared objects. InitWindowsVersion queries the
 * system and hands the record to DetectWindowsVersion, which touches no global and branches by
 * platform into the 95 and NT families. The two family tests read only WindowsVersion, so both
 * answer false until InitWindowsVersion has run.
 */
#include "vexaSystemInfo.h"

#include <grp.h>
#include <unistd.h>

#include <vector>

TWindowsVersion WindowsVersion = wvUnknown;
bool WinVistaSP1OrLater = false;
bool WinXPSP2OrLater = false;
bool WinXPSP3OrLater = false;
bool IsWindows64Bit = false;

namespace {

bool isWorkstation(const OSVERSIONINFOEXW &record)
{
    return record.wProductType == VER_NT_WORKSTATION;
}

void detect95Family(const OSVERSIONINFOEXW &record, TWindowsVersionInfo &info)
{
    // The release letter is the second character of the service-pack text, after a blank: 4.10
    // with " A" is Windows 98 SE. A shorter text gives a null mark and so the plain release.
    const QChar mark = record.szCSDVersion.size() > 1 ? record.szCSDVersion[1] : QChar();
    const uint32_t major = record.dwMajorVersion;
    const uint32_t minor = record.dwMinorVersion;
    if (major == 4 && minor == 0)
        info.version = (mark == QLatin1Char('C') || mark == QLatin1Char('B')) ? wvWin95OSR2 : wvWin95;
    else if (major == 4 && minor == 10)
        info.version = mark == QLatin1Char('A') ? wvWin98SE : wvWin98;
    else if (major == 4 && minor == 90)
        info.version = wvWinME;
}

// Service pack 2 sets only the first flag, service pack 3 or later sets both.
void setXPServicePackFlags(const OSVERSIONINFOEXW &record, TWindowsVersionInfo &info)
{
    info.xpSP2OrLater = record.wServicePackMajor >= 2;
    info.xpSP3OrLater = record.wServicePackMajor >= 3;
}

void detectNTFamily(const OSVERSIONINFOEXW &record, TWindowsVersionInfo &info)
{
    const uint32_t major = record.dwMajorVersion;
    const uint32_t minor = record.dwMinorVersion;
    if (major == 6 && minor >= 1 && minor <= 3) {
        // Set for servers too, though their version stays wvUnknown because the enumeration has no
        // entry for them.
        info.vistaSP1OrLater = true;
        if (isWorkstation(record))
            info.version = minor == 3 ? wvWin81 : minor == 2 ? wvWin8 : wvWin7;
    } else if (major == 6 && minor == 0) {
        info.vistaSP1OrLater = record.wServicePackMajor > 0;
        info.version = isWorkstation(record) ? wvWinVista : wvWin2008;
    } else if (major == 5 && minor == 2) {
        if (isWorkstation(record)) {
            // The 64-bit edition of XP reports 5.2, the number of Server 2003; only the product
            // type tells them apart.
            info.version = wvWinXP;
            setXPServicePackFlags(record, info);
        } else {
            info.version = wvWin2003;
        }
    } else if (major == 5 && minor == 1) {
        info.version = wvWinXP;
        setXPServicePackFlags(record, info);
    } else if (major == 5 && minor == 0) {
        info.version = wvWin2000;
    } else if (major <= 4) {
        // Takes in the NT releases before 4 as well.
        info.version = wvWinNT4;
    }
}

} // namespace

TWindowsVersionInfo DetectWindowsVersion(const OSVERSIONINFOEXW &record, uint16_t nativeArchitecture)
{
    TWindowsVersionInfo info;
    switch (record.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
        info.version = wvWin32s;
        break;
    case VER_PLATFORM_WIN32_WINDOWS:
        detect95Family(record, info);
        break;
    case VER_PLATFORM_WIN32_NT:
        detectNTFamily(record, info);
        break;
    default:
        break;
    }
    // Relies on the order of TWindowsVersion: the range takes in the server versions between XP
    // and 8.1, while wvUnknown stays outside and leaves the flag false.
    if (info.version >= wvWinXP && info.version <= wvWin81)
        info.windows64Bit = nativeArchitecture == PROCESSOR_ARCHITECTURE_AMD64
            || nativeArchitecture == PROCESSOR_ARCHITECTURE_IA64;
    return info;
}

void InitWindowsVersion()
{
    // Everything is reset before the query, so that a failed one leaves no result of an earlier
    // run behind.
    WinVistaSP1OrLater = WinXPSP2OrLater = WinXPSP3OrLater = false;
    IsWindows64Bit = false;
    WindowsVersion = wvUnknown;
    OSVERSIONINFOEXW record;
    // A failed query leaves a zeroed record, which would read as Win32s: stay unknown.
    if (!winapi::GetVersionExW(record))
        return;
    const TWindowsVersionInfo info = DetectWindowsVersion(record, winapi::nativeProcessorArchitecture());
    WindowsVersion = info.version;
    WinVistaSP1OrLater = info.vistaSP1OrLater;
    WinXPSP2OrLater = info.xpSP2OrLater;
    WinXPSP3OrLater = info.xpSP3OrLater;
    IsWindows64Bit = info.windows64Bit;
}

bool IsWinNTFamily()
{
    // Also relies on the enumeration's order: the 95 family and wvUnknown come before
    // wvNTReserved.
    return WindowsVersion >= wvNTReserved && WindowsVersion <= wvWin81;
}

bool IsPreVistaNT()
{
    return WindowsVersion == wvWinNT4 || WindowsVersion == wvWin2000 || WindowsVersion == wvWinXP;
}

bool IsCurrentUserAdmin()
{
    // The administrators of a Linux machine: root, and the members of the groups
    // that may use sudo.
    if (geteuid() == 0)
        return true;
    // A size of 0 only asks how many groups there are.
    const int count = getgroups(0, nullptr);
    if (count < 0)
        return false;
    std::vector<gid_t> groups(size_t(count) + 1);
    const int got = getgroups(count, groups.data());
    if (got < 0)
        return false;
    groups.resize(size_t(got));
    // The system may leave the effective group out of the list, so it is added; a duplicate does
    // no harm to the search.
    groups.push_back(getegid());
    for (const char *name : {"sudo", "wheel", "admin"}) {
        group entry{};
        group *found = nullptr;
        std::vector<char> buffer(16384);
        // A group that does not exist, or whose entry does not fit the buffer, is passed over and
        // the next name tried.
        if (getgrnam_r(name, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
            continue;
        // Only the numeric id is compared, with the groups this process holds; the group's member
        // list is not read.
        for (gid_t id : groups)
            if (id == found->gr_gid)
                return true;
    }
    return false;
}

// Overwrites every field of both records, so the caller need not initialise them.
void InitSharedSecurityAttributes(SECURITY_ATTRIBUTES &attributes, SECURITY_DESCRIPTOR &descriptor)
{
    descriptor = SECURITY_DESCRIPTOR{};
    descriptor.Revision = 1;
    descriptor.hasDacl = true;
    // Everyone reads and writes; changing mode or owner stays with the owner, as
    // the system allows only the owner that.
    descriptor.permissions = 0666;
    // The record's length in the layout the system's 32-bit callers know.
    attributes.nLength = 12;
    attributes.lpSecurityDescriptor = &descriptor;
    attributes.bInheritHandle = true;
}
