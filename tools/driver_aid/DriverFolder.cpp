// Where the driver helper finds its installers.
#include <algorithm>
#include <vector>

#include "DriverAidDlg.h"
#include "platform/reg/Registry.h"
#include "platform/win/CodePage.h"
#include "platform/win/Folders.h"
#include "platform/win/OsInfo.h"

namespace {

constexpr const wchar_t* kInstallKey = L"Software\\ZOLVI-SYSTEMS\\trelm\\";

// "InstallPath", written by the setup; empty when it is missing or no text.
std::wstring ReadInstallPath() {
  HKEY key = nullptr;
  // KEY_WOW64_32KEY reads the 32-bit registry view, so a 32-bit and a 64-bit build look in the
  // same place.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstallKey, 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS) return {};
  std::wstring path;
  DWORD type = REG_NONE, size = 0;
  if (RegQueryValueExW(key, L"InstallPath", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size > 0 &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    // The size is in bytes, and registry text may be stored without its terminator; the extra
    // zeroed element ends the string in that case.
    std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
    DWORD got = size;
    if (RegQueryValueExW(key, L"InstallPath", nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &got) ==
        ERROR_SUCCESS)
      path = text.data();  // up to the first NUL
  }
  RegCloseKey(key);
  return path;
}

// The install's data folder, where the project ships the driver folders.
std::wstring DataFolder() {
  std::string install = plat::InstallFolder();
  return install.empty() ? std::wstring() : plat::Utf8ToWide(install + "/share/trelm");
}

bool Is64BitMachine() {
  SYSTEM_INFO info{};
  // Unlike GetSystemInfo, this gives the machine's real processor even to a 32-bit process running
  // under WOW64.
  GetNativeSystemInfo(&info);
  switch (info.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_AMD64:
    case PROCESSOR_ARCHITECTURE_IA64:
    case PROCESSOR_ARCHITECTURE_ARM64: return true;
    default: return false;
  }
}

}  // namespace

// Builds the path without testing that it exists; a missing folder shows up later as an empty
// installer list, which fails the run.
bool CDriverAidDlg::GetDriverFolder(std::wstring& folder, BOOL& oldShell) {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExW(&version);
  std::wstring base = ReadInstallPath();
  // Quotes must go before the folder name is appended, or it would land outside them. A value of
  // nothing but quotes becomes empty and falls back to the data folder.
  base.erase(std::remove(base.begin(), base.end(), L'"'), base.end());
  if (base.empty()) base = DataFolder();
  if (base.empty()) {
    Report(WM_INSTALL_PROGRESS, 1, kNoDriverFolder);
    return false;
  }
  folder = base + (Is64BitMachine() ? L"\\GIXDrivers64" : L"\\GIXDrivers32");
  // Major version 5 covers Windows 2000, XP and Server 2003.
  oldShell = version.dwMajorVersion == 5;
  return true;
}
