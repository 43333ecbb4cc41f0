/*
 * Reads a machine-wide proxy setting from the registry and reduces it to the "host:port" form that
 * TransferRequest::proxy takes. PreconfiguredProxy fetches the raw values and NormalizeProxy
 * checks them; an empty result stands for a direct connection, whether the setting is absent,
 * switched off or malformed.
 */
#include "platform/net/InternetProxy.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/reg/Registry.h"
#include "platform/win/CodePage.h"

namespace plat::net {
namespace {

constexpr wchar_t kSettingsKey[] = L"Software\\ZOLVI-SYSTEMS\\trelm\\";

// A value of another type may already have been copied into `value` when this returns false, so
// use it only on success.
bool ReadDword(HKEY key, const wchar_t* name, DWORD& value) {
  DWORD type = 0;
  DWORD size = sizeof value;
  return RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) == ERROR_SUCCESS &&
         type == REG_DWORD;
}

bool ReadText(HKEY key, const wchar_t* name, std::string& value) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) return false;
  // The size is in bytes, and the extra zeroed element keeps the text terminated even if the
  // stored string has no terminator.
  std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &size) != ERROR_SUCCESS)
    return false;
  value = plat::WideToUtf8(buffer.data());
  return true;
}

std::string TrimBlanks(const std::string& s) {
  auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

}  // namespace

std::string NormalizeProxy(const std::string& hostText, const std::string& portText) {
  std::string host = TrimBlanks(hostText);
  std::string port = TrimBlanks(portText);
  if (port.empty()) {
    auto colon = host.rfind(':');
    // Splits only at a sole colon, and only when no separate port was given: "proxy:3128" becomes
    // "proxy" and "3128".
    if (colon != std::string::npos && host.find(':') == colon) {
      port = host.substr(colon + 1);
      host = host.substr(0, colon);
    }
  }
  if (host.rfind("http://", 0) == 0) host = host.substr(7);
  // Only a bare host name or address: anything else would let a setting steer the URL.
  bool hostOk = !host.empty() && std::all_of(host.begin(), host.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-' || c == '_';
  });
  if (!hostOk) return {};
  if (port.empty()) port = "80";  // the proxy port the internet API assumes
  if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
    return {};
  // At most five digits get here, so stoul can neither throw nor overflow. Converting back drops
  // leading zeros: "08080" becomes 8080.
  unsigned long number = std::stoul(port);
  if (number == 0 || number > 65535) return {};
  return host + ":" + std::to_string(number);
}

std::string PreconfiguredProxy() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  DWORD type = 0;
  std::string host;
  std::string port;
  bool use = ReadDword(key, L"ProxyType", type) && type == 1 && ReadText(key, L"ProxyHost", host);
  // The result is ignored because the port is optional: left empty, it is taken from the host text
  // or defaults to 80.
  if (use) ReadText(key, L"ProxyPort", port);
  RegCloseKey(key);
  return use ? NormalizeProxy(host, port) : std::string();
}

}  // namespace plat::net
