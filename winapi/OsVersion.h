// The system's version record and processor information. This machine is not
// Windows: the record it gives names a platform that no Windows detection knows.
#pragma once

#include <QString>

#include <cstdint>

// Platform identifiers of the version record.
enum : uint32_t {
    VER_PLATFORM_WIN32s = 0,
    VER_PLATFORM_WIN32_WINDOWS = 1,
    VER_PLATFORM_WIN32_NT = 2,
    // What this machine reports: neither of the three Windows families.
    VER_PLATFORM_OTHER = 0xFFFF,
};

// Product types of the extended record.
enum : uint8_t { VER_NT_WORKSTATION = 1, VER_NT_DOMAIN_CONTROLLER = 2, VER_NT_SERVER = 3 };

// Processor architectures of the native system information.
enum : uint16_t {
    PROCESSOR_ARCHITECTURE_INTEL = 0,
    PROCESSOR_ARCHITECTURE_IA64 = 6,
    PROCESSOR_ARCHITECTURE_AMD64 = 9,
    PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF,
};

// The extended version record; the service-pack text is the record's 128-character field.
struct OSVERSIONINFOEXW
{
    uint32_t dwOSVersionInfoSize = 284;
    uint32_t dwMajorVersion = 0;
    uint32_t dwMinorVersion = 0;
    uint32_t dwBuildNumber = 0;
    uint32_t dwPlatformId = 0;
    QString szCSDVersion;
    uint16_t wServicePackMajor = 0;
    uint16_t wServicePackMinor = 0;
    uint16_t wSuiteMask = 0;
    uint8_t wProductType = 0;
    uint8_t wReserved = 0;
};

namespace winapi {

// Fills RECORD for this machine and answers whether that worked: the platform is
// VER_PLATFORM_OTHER with the kernel's release numbers.
bool GetVersionExW(OSVERSIONINFOEXW &record);

// The processor architecture of the machine (not of this process).
uint16_t nativeProcessorArchitecture();

} // namespace winapi
