// The device table as the client reads it, whatever an entry's file holds: a simulator of
// another user's build, a half-written file or a stray one in the folder. The entry is
// listed by the platform's port and HID enumeration, and read back through the calls the
// client makes: the ports' friendly names into its 128-character buffer, the HID devices'
// interface paths in the two-call form, a COM number's path. The first byte's low bit
// gives the entry a live owner (this process); the rest is the file.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "FuzzScratch.h"
#include "platform/dev/DeviceTable.h"
#include "platform/dev/SerialPorts.h"
#include "platform/dev/hid/HidPaths.h"
#include "platform/dev/hid/SetupApi.h"
#include "platform/win/CodePage.h"

namespace fs = std::filesystem;
using namespace plat::dev;

namespace {

fs::path g_table;

// The friendly names of the Ports class, each read as the client reads it.
void ReadPortNames() {
  HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  for (DWORD index = 0;; ++index) {
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    if (!SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVCLASS_PORTS, index, &data) ||
        !SetupDiEnumDeviceInfo(set, index, &device))
      break;
    wchar_t name[129];
    name[128] = L'#';
    std::memset(name, 0, 128 * sizeof(wchar_t));
    SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_FRIENDLYNAME, nullptr, reinterpret_cast<BYTE*>(name),
                                      128 * sizeof(wchar_t) - sizeof(wchar_t), nullptr);
    if (name[128] != L'#' || name[127] != L'\0') fuzz::Fail("a friendly name past the client's buffer");
  }
  SetupDiDestroyDeviceInfoList(set);
}

// The interface paths of the HID class, in the two-call form; each names a listed device.
void ReadHidPaths(const std::vector<TableEntry>& entries) {
  GUID hid{};
  HidD_GetHidGuid(&hid);
  HDEVINFO set = SetupDiGetClassDevsW(&hid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  for (DWORD index = 0;; ++index) {
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    if (!SetupDiEnumDeviceInterfaces(set, nullptr, &hid, index, &data)) break;
    DWORD needed = 0;
    if (SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &needed, nullptr) || needed < sizeof(DWORD)) continue;
    std::vector<unsigned char> room(needed);
    auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(room.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!SetupDiGetDeviceInterfaceDetailW(set, &data, detail, needed, nullptr, nullptr)) continue;
    const std::size_t chars = (needed - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(WCHAR);
    std::size_t length = 0;
    while (length < chars && detail->DevicePath[length]) ++length;
    if (length == chars) fuzz::Fail("an interface path without its terminator");
  }
  SetupDiDestroyDeviceInfoList(set);
  for (const TableEntry& e : entries)
    if (HidNodeFromPath(HidInterfacePath(e.vendorId, e.productId, e.path)) != e.path)
      fuzz::Fail("an interface path that does not lead back to its node", e.path);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_table = fuzz::ScratchRoot() / "devices";
  fs::create_directories(g_table);
  setenv("TRELM_DEVICE_TABLE", g_table.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Input in(data, size);
  std::error_code ignored;
  for (const auto& item : fs::directory_iterator(g_table, ignored)) fs::remove(item.path(), ignored);
  {
    std::ofstream file(g_table / (std::to_string(::getpid()) + "-1.dev"), std::ios::binary);
    if (in.pick & 1) file << "owner=" << ::getpid() << '\n';
    file << in.Text();
  }
  RemoveDeadTableEntries();
  const std::vector<TableEntry> serial = ListTableEntries(TableKind::Serial);
  const std::vector<TableEntry> hids = ListTableEntries(TableKind::Hid);
  if (serial.size() + hids.size() > 1) fuzz::Fail("one file listed as more than one device");
  for (const TableEntry& e : serial) {
    if (e.path.empty()) fuzz::Fail("a port without its path");
    if (e.comNumber != 0 && ComPortPath(e.comNumber) != e.path) fuzz::Fail("a COM number that leads elsewhere");
  }
  ReadPortNames();
  ReadHidPaths(hids);
  return 0;
}
