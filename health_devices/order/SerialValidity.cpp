/*
 * Reads the code afresh from the registry on each call and falls back to the default when the key,
 * the value or its form does not fit.
 */
#include "SerialValidity.h"

#include <cctype>

#include "platform/win/Windows.h"

namespace health {
namespace {
constexpr wchar_t kClientKey[] = L"Software\\ZOLVI-SYSTEMS\\trelm\\";
constexpr wchar_t kCodeValue[] = L"HealthSerialCode";
constexpr char kDefaultCode[] = "001002";

bool SixDigits(const std::string& text) {
  if (text.size() != 6) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}
}  // namespace

std::string SerialValidityCode() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kClientKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return kDefaultCode;
  wchar_t buffer[16] = {};
  DWORD type = 0;
  // One wchar_t is held back, so text stored without a terminator still ends in the zeroed buffer.
  // A longer value fails the query and gives the default.
  DWORD size = sizeof buffer - sizeof(wchar_t);
  std::string code;
  if (RegQueryValueExW(key, kCodeValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS &&
      type == REG_SZ)
    code = plat::WideToUtf8(buffer);
  RegCloseKey(key);
  return SixDigits(code) ? code : kDefaultCode;
}

}  // namespace health
