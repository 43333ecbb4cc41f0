/*
 * Answers the Windows calls about system version and processor on a Linux machine. The version
 * comes from two fixed sets of constants, one for the GetVersion family and one for
 * RtlGetNtVersionNumbers, while the machine's facts are asked of uname and sysconf at each call,
 * with a fallback where those fail.
 */
#include "platform/win/OsInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <type_traits>

#include "platform/win/Error.h"

namespace {

constexpr DWORD kReportedMajor = 6;
constexpr DWORD kReportedMinor = 2;
constexpr DWORD kReportedBuild = 9200;
constexpr DWORD kTrueMajor = 10;
constexpr DWORD kTrueMinor = 0;
constexpr DWORD kTrueBuild = 19045;

template <typename Info>
BOOL FillVersion(Info* info) {
  // The caller's size field tells which record was passed. The wide call takes the plain or the EX
  // size, the ANSI call only its own; anything else fails before a field is written.
  if (!info || (info->dwOSVersionInfoSize != sizeof(Info) &&
                !(std::is_same_v<Info, OSVERSIONINFOW> && info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXW)))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  info->dwMajorVersion = kReportedMajor;
  info->dwMinorVersion = kReportedMinor;
  info->dwBuildNumber = kReportedBuild;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  info->szCSDVersion[0] = 0;
  if constexpr (std::is_same_v<Info, OSVERSIONINFOW>) {
    if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXW)) {
      // The size field is the only sign that the larger record is really there, so the cast must
      // stay behind that check.
      auto* ex = static_cast<OSVERSIONINFOEXW*>(info);
      ex->wServicePackMajor = ex->wServicePackMinor = ex->wSuiteMask = 0;
      ex->wProductType = VER_NT_WORKSTATION;
      ex->wReserved = 0;
    }
  }
  return TRUE;
}

WORD MachineArchitecture() {
  utsname name{};
  if (uname(&name) != 0) return PROCESSOR_ARCHITECTURE_UNKNOWN;
  std::string machine = name.machine;
  if (machine == "x86_64") return PROCESSOR_ARCHITECTURE_AMD64;
  if (machine == "aarch64" || machine == "arm64") return PROCESSOR_ARCHITECTURE_ARM64;
  if (machine == "ia64") return PROCESSOR_ARCHITECTURE_IA64;
  // Has to come after the "arm64" test, which this prefix would also match; "armv7l" ends up here.
  if (machine.rfind("arm", 0) == 0) return PROCESSOR_ARCHITECTURE_ARM;
  // Matches "i386" to "i686": four characters, the second left open.
  if (machine.size() == 4 && machine[0] == 'i' && machine.compare(2, 2, "86") == 0) return PROCESSOR_ARCHITECTURE_INTEL;
  return PROCESSOR_ARCHITECTURE_UNKNOWN;
}

bool MachineIs64Bit() {
  utsname name{};
  if (uname(&name) != 0) return sizeof(void*) == 8;
  // "x86_64", "aarch64" and "ppc64le" carry the 64 in their names; s390x is 64-bit without saying
  // so.
  return std::strstr(name.machine, "64") != nullptr || std::strcmp(name.machine, "s390x") == 0;
}

}  // namespace

// 9200 is 0x23F0, so 6.2 gives 0x23F00206.
DWORD GetVersion() { return (kReportedBuild << 16) | (kReportedMinor << 8) | kReportedMajor; }
BOOL GetVersionExW(LPOSVERSIONINFOW info) { return FillVersion(info); }
BOOL GetVersionExA(LPOSVERSIONINFOA info) { return FillVersion(info); }

void GetNativeSystemInfo(LPSYSTEM_INFO info) {
  if (!info) return;
  *info = SYSTEM_INFO{};
  info->wProcessorArchitecture = MachineArchitecture();
  long page = sysconf(_SC_PAGESIZE);
  info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
  info->dwAllocationGranularity = 65536;
  long processors = sysconf(_SC_NPROCESSORS_ONLN);
  info->dwNumberOfProcessors = processors > 0 ? static_cast<DWORD>(processors) : 1;
  // Shifting by the mask's full width is undefined, so 64 or more processors set every bit; 8 give
  // 0xFF.
  info->dwActiveProcessorMask = info->dwNumberOfProcessors >= 64 ? ~DWORD_PTR{0}
                                                                 : (DWORD_PTR{1} << info->dwNumberOfProcessors) - 1;
}

void GetSystemInfo(LPSYSTEM_INFO info) { GetNativeSystemInfo(info); }

BOOL IsWow64Process(HANDLE, PBOOL wow64) {
  if (!wow64) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *wow64 = MachineIs64Bit() ? TRUE : FALSE;
  return TRUE;
}

void RtlGetNtVersionNumbers(LPDWORD major, LPDWORD minor, LPDWORD build) {
  if (major) *major = kTrueMajor;
  if (minor) *minor = kTrueMinor;
  // 19045 is 0x4A65, so the caller gets 0xF0004A65 and must mask off the top bits to read the
  // build.
  if (build) *build = kTrueBuild | 0xF0000000u;  // the free-build mark Windows sets
}

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)); }
