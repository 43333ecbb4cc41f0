#pragma once
// What the system asks about the operating system. The answers describe a current
// NT-family system: GetVersionEx reports 6.2 (as Windows does to programs that do
// not declare newer versions) and ntdll's RtlGetNtVersionNumbers reports 10.0, so the
// version rules take their newest branch. IsWow64Process answers whether the machine
// is 64-bit: the system was a 32-bit program asking exactly that.
#include "platform/win/Types.h"

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};
struct OSVERSIONINFOEXW : OSVERSIONINFOW {
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
typedef OSVERSIONINFOW* LPOSVERSIONINFOW;
typedef OSVERSIONINFOA* LPOSVERSIONINFOA;
typedef OSVERSIONINFOW OSVERSIONINFO;
typedef OSVERSIONINFOEXW OSVERSIONINFOEX;

#define VER_PLATFORM_WIN32_NT 2
#define VER_NT_WORKSTATION 1

// Packed as Windows does: build in the high word (high bit clear for NT), minor version
// in the second byte, major in the low byte.
DWORD GetVersion();
// dwOSVersionInfoSize must be the size of the record passed (plain or EX).
BOOL GetVersionExW(LPOSVERSIONINFOW info);
BOOL GetVersionExA(LPOSVERSIONINFOA info);
#define GetVersionEx GetVersionExW

struct SYSTEM_INFO {
  WORD wProcessorArchitecture;
  WORD wReserved;
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
};
typedef SYSTEM_INFO* LPSYSTEM_INFO;

#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_ARCHITECTURE_ARM 5
#define PROCESSOR_ARCHITECTURE_IA64 6
#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_ARCHITECTURE_ARM64 12
#define PROCESSOR_ARCHITECTURE_UNKNOWN 0xFFFF

// The machine's processor (GetNativeSystemInfo) and, for this process, the same:
// programs here run at the machine's own width.
void GetNativeSystemInfo(LPSYSTEM_INFO info);
void GetSystemInfo(LPSYSTEM_INFO info);

BOOL IsWow64Process(HANDLE process, PBOOL wow64);
void RtlGetNtVersionNumbers(LPDWORD major, LPDWORD minor, LPDWORD build);
HANDLE GetCurrentProcess();
