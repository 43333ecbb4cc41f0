/*
 * Reads the USB identifiers from the registry over their defaults, takes those in a device path
 * out of it, and tells a product's kind by the first match.
 */
#include "HidIdentifiers.h"

#include <cwchar>

#include "TrelmApp.h"

namespace {

void ReadDword(HKEY key, const wchar_t* name, unsigned& value) {
  DWORD data = 0, size = sizeof data, type = 0;
  // Only a REG_DWORD that fits 16 bits replaces the value; otherwise the default the caller passed
  // in stays.
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&data), &size) == ERROR_SUCCESS &&
      type == REG_DWORD && data <= 0xFFFF)
    value = data;
}

}  // namespace

HidIdentifiers ReadHidIdentifiers() {
  HidIdentifiers ids;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kClientKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return ids;
  ReadDword(key, L"HidVendorId", ids.vendor);
  ReadDword(key, L"HidProductId1", ids.product1);
  ReadDword(key, L"HidProductId2", ids.product2);
  RegCloseKey(key);
  return ids;
}

bool ParseHidPathIds(const wchar_t* path, unsigned& vendor, unsigned& product) {
  if (!path) return false;
  // Literal letters match by case, so each spelling has its own pattern; %4x takes either.
  return std::swscanf(path, L"\\\\?\\hid#vid_%4x&pid_%4x", &vendor, &product) == 2 ||
         std::swscanf(path, L"\\\\?\\HID#VID_%4x&PID_%4x", &vendor, &product) == 2;
}

int HidKindOf(const HidIdentifiers& ids, unsigned product) {
  if (product == ids.product1) return 1;
  if (product == ids.product2) return 2;
  return 0;
}
