/*
 * Checks how a Windows version record becomes a version, a set of flags and a kind of question
 * dialog. The table test passes hand-made records and a processor type straight to
 * DetectWindowsVersion, so it does not depend on the system it runs on. The other tests work
 * through the global WindowsVersion, which InitWindowsVersion fills and which the family and
 * dialog functions follow. Because that global is shared by the whole process, the last test puts
 * the old value back.
 */
#include "vexaFileTools.h"
#include "vexaSystemInfo.h"

#include <gtest/gtest.h>

namespace {

// Builds a record from the fields that the table varies. The defaults describe a workstation
// without a service pack; rows that need a CSD text pass 0 for the two arguments before it just to
// reach the last one.
OSVERSIONINFOEXW record(uint32_t platform, uint32_t major, uint32_t minor, uint8_t productType = VER_NT_WORKSTATION,
                        uint16_t servicePack = 0, const char *csd = "")
{
    OSVERSIONINFOEXW r;
    r.dwPlatformId = platform;
    r.dwMajorVersion = major;
    r.dwMinorVersion = minor;
    r.wProductType = productType;
    r.wServicePackMajor = servicePack;
    r.szCSDVersion = QString::fromLatin1(csd);
    return r;
}

constexpr uint32_t kNT = VER_PLATFORM_WIN32_NT;
constexpr uint32_t k9x = VER_PLATFORM_WIN32_WINDOWS;
constexpr uint16_t kAmd64 = PROCESSOR_ARCHITECTURE_AMD64;
constexpr uint16_t kX86 = PROCESSOR_ARCHITECTURE_INTEL;

} // namespace

TEST(WindowsVersionDetection, TableOfVersionRecords)
{
    struct Case
    {
        const char *what;
        OSVERSIONINFOEXW record;
        uint16_t arch;
        // Flags left out of a row's braces keep their defaults, so {wvWin95} names only the
        // version.
        TWindowsVersionInfo expected; // version, vistaSP1, xpSP2, xpSP3, 64-bit
    };
    // The CSD letter counts in second place: " C" on 4.0 gives OSR2, while "C" alone stays plain
    // 95. Version 5.2 is XP for a workstation and 2003 for a server. A server is known as 2008 at
    // 6.0, but at 6.1 and 6.2 it is unknown, yet keeps vistaSP1OrLater. AMD64 and IA64 set the
    // 64-bit flag for versions that can have it; 2000 and the unknown ones on AMD64 do not get it.
    const Case cases[] = {
        {"Win32s", record(VER_PLATFORM_WIN32s, 3, 10), kX86, {wvWin32s}},
        {"95", record(k9x, 4, 0, 0, 0, " A"), kX86, {wvWin95}},
        {"95 OSR2 (C)", record(k9x, 4, 0, 0, 0, " C"), kX86, {wvWin95OSR2}},
        {"95 OSR2 (B)", record(k9x, 4, 0, 0, 0, " B"), kX86, {wvWin95OSR2}},
        {"95 with one-letter CSD", record(k9x, 4, 0, 0, 0, "C"), kX86, {wvWin95}},
        {"98", record(k9x, 4, 10), kX86, {wvWin98}},
        {"98 SE", record(k9x, 4, 10, 0, 0, " A"), kX86, {wvWin98SE}},
        {"ME", record(k9x, 4, 90), kX86, {wvWinME}},
        {"unknown 9x", record(k9x, 4, 50), kAmd64, {wvUnknown}},
        {"NT 3.51", record(kNT, 3, 51), kX86, {wvWinNT4}},
        {"NT 4", record(kNT, 4, 0), kX86, {wvWinNT4}},
        {"2000 never 64-bit", record(kNT, 5, 0), kAmd64, {wvWin2000}},
        {"XP SP1", record(kNT, 5, 1, VER_NT_WORKSTATION, 1), kX86, {wvWinXP}},
        {"XP SP2", record(kNT, 5, 1, VER_NT_WORKSTATION, 2), kX86, {wvWinXP, false, true, false}},
        {"XP SP3", record(kNT, 5, 1, VER_NT_WORKSTATION, 3), kX86, {wvWinXP, false, true, true}},
        {"XP x64 SP2", record(kNT, 5, 2, VER_NT_WORKSTATION, 2), kAmd64, {wvWinXP, false, true, false, true}},
        {"2003 SP2 server", record(kNT, 5, 2, VER_NT_SERVER, 2), kAmd64, {wvWin2003, false, false, false, true}},
        {"Vista no SP", record(kNT, 6, 0), kX86, {wvWinVista}},
        {"Vista SP1", record(kNT, 6, 0, VER_NT_WORKSTATION, 1), kX86, {wvWinVista, true}},
        {"2008 IA64", record(kNT, 6, 0, VER_NT_SERVER, 1), PROCESSOR_ARCHITECTURE_IA64, {wvWin2008, true, false, false, true}},
        {"7 x64", record(kNT, 6, 1), kAmd64, {wvWin7, true, false, false, true}},
        {"2008 R2 server", record(kNT, 6, 1, VER_NT_SERVER), kAmd64, {wvUnknown, true}},
        {"8", record(kNT, 6, 2), kX86, {wvWin8, true}},
        {"2012 domain controller", record(kNT, 6, 2, VER_NT_DOMAIN_CONTROLLER), kAmd64, {wvUnknown, true}},
        {"8.1", record(kNT, 6, 3), kAmd64, {wvWin81, true, false, false, true}},
        {"10", record(kNT, 10, 0), kAmd64, {wvUnknown}},
        {"NT 5.3", record(kNT, 5, 3), kAmd64, {wvUnknown}},
        {"6.4", record(kNT, 6, 4), kAmd64, {wvUnknown}},
        {"this machine's platform", record(VER_PLATFORM_OTHER, 6, 1), kAmd64, {wvUnknown}},
    };
    for (const Case &c : cases) {
        // Each field is compared on its own, so a failure names both the row and the flag that
        // differs.
        const TWindowsVersionInfo got = DetectWindowsVersion(c.record, c.arch);
        EXPECT_EQ(got.version, c.expected.version) << c.what;
        EXPECT_EQ(got.vistaSP1OrLater, c.expected.vistaSP1OrLater) << c.what;
        EXPECT_EQ(got.xpSP2OrLater, c.expected.xpSP2OrLater) << c.what;
        EXPECT_EQ(got.xpSP3OrLater, c.expected.xpSP3OrLater) << c.what;
        EXPECT_EQ(got.windows64Bit, c.expected.windows64Bit) << c.what;
    }
}

TEST(WindowsVersionDetection, ThisMachineIsUnknownAndNotNT)
{
    // Both globals start with values that are wrong for this system, so the checks prove that
    // InitWindowsVersion overwrites them and does not merely leave their initial state.
    WindowsVersion = wvWinXP;
    IsWindows64Bit = true;
    InitWindowsVersion();
    EXPECT_EQ(WindowsVersion, wvUnknown);
    EXPECT_FALSE(IsWindows64Bit);
    EXPECT_FALSE(IsWinNTFamily());
    EXPECT_FALSE(IsPreVistaNT());
    EXPECT_EQ(GetQuestionDlgType(), mtCustom);
}

TEST(WindowsVersionDetection, FamilyTestsAndQuestionKindFollowTheVersion)
{
    struct Case { TWindowsVersion version; bool nt; bool preVista; TMsgDlgType question; };
    // In these rows the question is mtConfirmation exactly where preVista is true: NT 4, 2000 and
    // XP. Being of the NT family is not enough, as wvNTReserved and wvWin2003 show, which are NT
    // but get mtCustom.
    const Case cases[] = {
        {wvUnknown, false, false, mtCustom},
        {wvWin98, false, false, mtCustom},
        {wvWinME, false, false, mtCustom},
        {wvNTReserved, true, false, mtCustom},
        {wvWinNT4, true, true, mtConfirmation},
        {wvWin2000, true, true, mtConfirmation},
        {wvWinXP, true, true, mtConfirmation},
        {wvWin2003, true, false, mtCustom},
        {wvWinVista, true, false, mtCustom},
        {wvWin81, true, false, mtCustom},
    };
    const TWindowsVersion saved = WindowsVersion;
    for (const Case &c : cases) {
        WindowsVersion = c.version;
        EXPECT_EQ(IsWinNTFamily(), c.nt) << int(c.version);
        EXPECT_EQ(IsPreVistaNT(), c.preVista) << int(c.version);
        EXPECT_EQ(GetQuestionDlgType(), c.question) << int(c.version);
    }
    // Reached even when a check fails, because EXPECT, unlike ASSERT, does not leave the function.
    WindowsVersion = saved;
}
