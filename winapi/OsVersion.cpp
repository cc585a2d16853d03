/*
 * Translates what uname() says about the running kernel into a Windows version record and a
 * Windows architecture code; the two functions work independently of each other.
 */
#include "OsVersion.h"

#include <QRegularExpression>

#include <sys/utsname.h>

namespace winapi {

bool GetVersionExW(OSVERSIONINFOEXW &record)
{
    // The caller must leave the size at 284: 20 bytes of numbers, 256 of text and 8 of trailing
    // fields.
    if (record.dwOSVersionInfoSize != 284)
        return false;
    record.dwPlatformId = VER_PLATFORM_OTHER;
    utsname names{};
    if (uname(&names) == 0) {
        // "6.1.0-13-amd64": major, minor and the patch level as the build.
        static const QRegularExpression numbers(QStringLiteral("^(\\d+)\\.(\\d+)(?:\\.(\\d+))?"));
        const auto match = numbers.match(QString::fromLatin1(names.release));
        if (match.hasMatch()) {
            record.dwMajorVersion = match.captured(1).toUInt();
            record.dwMinorVersion = match.captured(2).toUInt();
            // A release without a third number, such as "6.1-rc1", captures nothing here, and
            // toUInt() turns that into build 0.
            record.dwBuildNumber = match.captured(3).toUInt();
        }
    }
    return true;
}

uint16_t nativeProcessorArchitecture()
{
    utsname names{};
    if (uname(&names) != 0)
        return PROCESSOR_ARCHITECTURE_UNKNOWN;
    const QByteArray machine(names.machine);
    if (machine == "x86_64")
        return PROCESSOR_ARCHITECTURE_AMD64;
    if (machine == "ia64")
        return PROCESSOR_ARCHITECTURE_IA64;
    // Matches i386 through i686.
    if (machine.size() == 4 && machine[0] == 'i' && machine.endsWith("86"))
        return PROCESSOR_ARCHITECTURE_INTEL;
    return PROCESSOR_ARCHITECTURE_UNKNOWN;
}

} // namespace winapi
