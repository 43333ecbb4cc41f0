/*
 * Writes the host and port settings that lead the client to a service on this machine, creating
 * their registry key when it is missing.
 */
#include "ClientSettings.h"

#include <string>

#include "platform/reg/Registry.h"

namespace fake {

bool PointClientAt(int port) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\ZOLVI-SYSTEMS\\trelm\\", 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  const std::wstring host = L"127.0.0.1";
  const std::wstring site = host + L":" + std::to_wstring(port);
  auto text = [key](const wchar_t* name, const std::wstring& value) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  };
  auto number = [key](const wchar_t* name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) == ERROR_SUCCESS;
  };
  // The data server, the portal, the web site and the network probe.
  const DWORD p = static_cast<DWORD>(port);
  // Stops at the first value that fails, leaving those before it written; the result is held so
  // that the key is closed either way.
  const bool written = text(L"DataServerHost", host) && number(L"DataServerPort", p) && text(L"PortalHost", host) &&
                       number(L"PortalPort", p) && text(L"WebSiteHost", site) && text(L"ProbeHost", site);
  RegCloseKey(key);
  return written;
}

}  // namespace fake
