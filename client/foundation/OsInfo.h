#pragma once
// The Windows description table of the feedback reports, as a function of the version
// facts a Windows system reports. The running system here is described from
// /etc/os-release and uname instead (COsInfo::GetWindowsDescription).
#include <optional>
#include <string>

#include "platform/win/Windows.h"

struct WindowsVersionFacts {
  DWORD platformId = 2;  // 0 Win32s, 1 Windows 9x, 2 NT
  DWORD major = 0, minor = 0, build = 0;
  std::wstring servicePack;  // szCSDVersion
  bool extended = true;      // the extended record was read
  BYTE productType = 1;      // 1 workstation, 2 domain controller, 3 server
  WORD suiteMask = 0;
  WORD processor = 0;        // 0 x86, 6 Itanium, 9 x64
  std::optional<std::wstring> registryProductType;  // without the extended record
  bool hasQ246009 = false;
};

// The text appended to the description; nullopt where the system would report failure.
std::optional<std::wstring> DescribeWindows(const WindowsVersionFacts& facts);

// "PRETTY_NAME (kernel release machine)" from the text of os-release and uname's fields.
std::wstring DescribeLinux(const std::string& osRelease, const std::string& release, const std::string& machine);
