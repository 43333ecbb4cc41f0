/*
 * Reads text settings from the machine-wide registry, opening and closing the key on each call, so
 * nothing is cached between reads.
 */
#include "UpdateSettings.h"

#include <vector>

#include "platform/win/Windows.h"

namespace {

// A string value of the client's key; empty when missing or not a string.
std::wstring ReadSetting(const wchar_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUpdateSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  DWORD type = 0, size = 0;
  std::wstring value;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ && size > 0) {
    // The size is in bytes: "abc" stored with its terminator is 4 characters and gets 5 elements.
    // The spare zero ends a value stored without a terminator.
    std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
    DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &bytes) == ERROR_SUCCESS)
      value = text.data();
  }
  RegCloseKey(key);
  return value;
}

}  // namespace

std::wstring UpdateHostSetting() {
  std::wstring host = ReadSetting(L"UpdateHost");
  // A missing, non-string or empty value takes the default here.
  return host.empty() ? kDefaultUpdateHost : host;
}

std::string PublisherKeySetting(const wchar_t* valueName) { return plat::WideToUtf8(ReadSetting(valueName)); }

std::string UpdatePublisherKeySetting() { return PublisherKeySetting(L"UpdatePublisherKey"); }
