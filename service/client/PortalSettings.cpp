#include "PortalSettings.h"

#include "ServiceSettings.h"
#include "platform/win/Windows.h"

namespace zolvi {

const wchar_t kPortalHostValue[] = L"PortalHost";
const wchar_t kPortalPortValue[] = L"PortalPort";

namespace {

// Reads one value of the client's key; false when the key or the value is missing or of
// another type.
bool ReadValue(const wchar_t* name, DWORD wantedType, void* data, DWORD size) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, svc::kClientKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0;
  const bool ok = RegQueryValueExW(key, name, nullptr, &type, static_cast<BYTE*>(data), &size) == ERROR_SUCCESS &&
                  type == wantedType;
  RegCloseKey(key);
  return ok;
}

}  // namespace

std::string PortalHost() {
  wchar_t host[256] = {};
  if (!ReadValue(kPortalHostValue, REG_SZ, host, sizeof host - sizeof host[0]) || host[0] == L'\0') {
    return kDefaultPortalHost;
  }
  return plat::WideToGbk(host);
}

unsigned short PortalPort() {
  DWORD port = 0;
  if (!ReadValue(kPortalPortValue, REG_DWORD, &port, sizeof port) || port == 0 || port > 65535) {
    return kDefaultPortalPort;
  }
  return static_cast<unsigned short>(port);
}

}  // namespace zolvi
