/*
 * Lists HID devices or COM ports through the Windows SetupDi calling pattern. SetupDiGetClassDevsW
 * copies the devices present at that moment into a set behind a handle, and the two enumeration
 * calls walk that copy by index. They stamp an item number into the caller's record, which the
 * detail and property calls read back to find the item, so a record must be enumerated first.
 * Failures return FALSE with the reason in the last error.
 */
#include "platform/dev/hid/SetupApi.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dev/SerialPorts.h"
#include "platform/dev/hid/HidPaths.h"
#include "platform/win/CodePage.h"
#include "platform/win/Error.h"

const GUID GUID_DEVCLASS_PORTS = {0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

namespace {

constexpr GUID kHidGuid = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
// The two cbSize values callers may pass: 6 is a four-byte DWORD plus one two-byte character,
// packed without padding.
constexpr DWORD kDetailHeaderSizes[] = {6, sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)};

struct DeviceItem {
  std::wstring interfacePath;
  std::wstring friendlyName;  // empty: none
};

class DeviceInfoSet : public plat::KernelObject {
 public:
  GUID classGuid{};
  std::vector<DeviceItem> items;
};

// Sets the last error itself, so callers just return FALSE. The shared pointer they hold keeps the
// set alive for the length of their call.
std::shared_ptr<DeviceInfoSet> SetOf(HDEVINFO set) {
  auto s = plat::HandleObject<DeviceInfoSet>(set);
  if (!s) SetLastError(ERROR_INVALID_HANDLE);
  return s;
}

// Items are numbered from 1 in the records' spare fields, so 0 marks a record never filled.
const DeviceItem* ItemOf(const DeviceInfoSet& set, ULONG_PTR number) {
  // With three items, 1 gives items[0], 3 gives items[2], and 0 or 4 fail.
  if (number == 0 || number > set.items.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return &set.items[number - 1];
}

}  // namespace

void HidD_GetHidGuid(LPGUID hidGuid) {
  if (hidGuid) *hidGuid = kHidGuid;
}

// The enumerator, window and flags are ignored. A null or other class still yields a handle, to an
// empty set, so the first enumeration call reports ERROR_NO_MORE_ITEMS.
HDEVINFO SetupDiGetClassDevsW(LPCGUID classGuid, LPCWSTR, HWND, DWORD) {
  auto set = std::make_shared<DeviceInfoSet>();
  if (classGuid) set->classGuid = *classGuid;
  if (classGuid && *classGuid == kHidGuid) {
    for (const plat::dev::HidDeviceInfo& d : plat::dev::ListHidDevices())
      set->items.push_back({plat::Utf8ToWide(d.interfacePath), L""});
  } else if (classGuid && *classGuid == GUID_DEVCLASS_PORTS) {
    for (const plat::dev::SerialPortInfo& p : plat::dev::ListSerialPorts())
      set->items.push_back({plat::Utf8ToWide(p.devicePath), plat::Utf8ToWide(p.friendlyName)});
  }
  return plat::NewHandle(set);
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO handle, PSP_DEVINFO_DATA, LPCGUID, DWORD index,
                                 PSP_DEVICE_INTERFACE_DATA data) {
  auto set = SetOf(handle);
  if (!set) return FALSE;
  if (!data || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  // Callers count up from 0 until this error, which marks the normal end of the list.
  if (index >= set->items.size()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  data->InterfaceClassGuid = set->classGuid;
  data->Flags = SPINT_ACTIVE;
  data->Reserved = index + 1;
  return TRUE;
}

BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO handle, PSP_DEVICE_INTERFACE_DATA data,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD detailSize,
                                      LPDWORD requiredSize, PSP_DEVINFO_DATA device) {
  auto set = SetOf(handle);
  if (!set) return FALSE;
  const DeviceItem* item = data ? ItemOf(*set, data->Reserved) : nullptr;
  if (!item) return FALSE;
  const DWORD needed =
      static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                         (item->interfacePath.size() + 1) * sizeof(WCHAR));
  // Stored before the buffer test, so a first call with a null buffer fails with
  // ERROR_INSUFFICIENT_BUFFER yet tells the caller how much to allocate for the second.
  if (requiredSize) *requiredSize = needed;
  if (!detail || detailSize < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (detail->cbSize != kDetailHeaderSizes[0] && detail->cbSize != kDetailHeaderSizes[1]) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  std::memcpy(detail->DevicePath, item->interfacePath.c_str(), (item->interfacePath.size() + 1) * sizeof(WCHAR));
  // The device record is optional: one with another cbSize is left untouched and the call still
  // succeeds.
  if (device && device->cbSize == sizeof(SP_DEVINFO_DATA)) {
    device->ClassGuid = set->classGuid;
    device->DevInst = static_cast<DWORD>(data->Reserved);
  }
  return TRUE;
}

BOOL SetupDiEnumDeviceInfo(HDEVINFO handle, DWORD index, PSP_DEVINFO_DATA device) {
  auto set = SetOf(handle);
  if (!set) return FALSE;
  if (!device || device->cbSize != sizeof(SP_DEVINFO_DATA)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  if (index >= set->items.size()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  device->ClassGuid = set->classGuid;
  device->DevInst = index + 1;
  // This is the field the property call looks items up by; DevInst merely carries the same number.
  device->Reserved = index + 1;
  return TRUE;
}

BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO handle, PSP_DEVINFO_DATA device, DWORD property,
                                       LPDWORD valueType, BYTE* buffer, DWORD bufferSize, LPDWORD requiredSize) {
  auto set = SetOf(handle);
  if (!set) return FALSE;
  const DeviceItem* item = device ? ItemOf(*set, device->Reserved) : nullptr;
  if (!item) return FALSE;
  if (property != SPDRP_FRIENDLYNAME || item->friendlyName.empty()) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  // Counted in bytes with the terminator: a name of 4 characters needs 5 * sizeof(WCHAR).
  const DWORD needed = static_cast<DWORD>((item->friendlyName.size() + 1) * sizeof(WCHAR));
  if (requiredSize) *requiredSize = needed;
  if (valueType) *valueType = REG_SZ;
  if (!buffer || bufferSize < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, item->friendlyName.c_str(), needed);
  return TRUE;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) {
  // Checked first, so a handle that does not resolve to a set is refused without reaching
  // CloseHandle.
  if (!SetOf(set)) return FALSE;
  return CloseHandle(set);
}
