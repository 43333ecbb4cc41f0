// hidraw nodes and the identifiers of the HID device behind each, through libudev.
#include <libudev.h>

#include "platform/dev/hid/HidPaths.h"

namespace plat::dev {

std::vector<HidDeviceInfo> EnumerateHidraw() {
  std::vector<HidDeviceInfo> devices;
  udev* context = udev_new();
  if (!context) return devices;
  udev_enumerate* scan = udev_enumerate_new(context);
  if (scan && udev_enumerate_add_match_subsystem(scan, "hidraw") >= 0 && udev_enumerate_scan_devices(scan) >= 0) {
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(scan)) {
      udev_device* raw = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
      if (!raw) continue;
      const char* node = udev_device_get_devnode(raw);
      // The parent belongs to the device; it is released with it.
      udev_device* hid = udev_device_get_parent_with_subsystem_devtype(raw, "hid", nullptr);
      HidDeviceInfo d;
      if (node && hid && ParseHidId(udev_device_get_property_value(hid, "HID_ID"), d.vendorId, d.productId)) {
        d.node = node;
        d.interfacePath = HidInterfacePath(d.vendorId, d.productId, d.node);
        devices.push_back(d);
      }
      udev_device_unref(raw);
    }
  }
  if (scan) udev_enumerate_unref(scan);
  udev_unref(context);
  return devices;
}

}  // namespace plat::dev
