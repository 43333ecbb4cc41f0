/*
 * Asks libudev for the ttyUSB and ttyACM nodes and describes each by its device path, driver, USB
 * ids and a text identity. Facts about the cable come from the USB device above the tty in the
 * device tree, and the interface number from the USB interface between them. A missing attribute
 * ends as an empty string or a zero id, so a tty with sparse data is still listed.
 */
#include <libudev.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/dev/SerialPorts.h"

namespace plat::dev {
namespace {

struct UdevDeleter {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <class T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

std::string Attribute(udev_device* dev, const char* name) {
  // A null device is allowed, so a tty without a USB parent simply gets empty texts.
  const char* value = dev ? udev_device_get_sysattr_value(dev, name) : nullptr;
  return value ? value : "";
}

std::string Property(udev_device* dev, const char* name) {
  const char* value = udev_device_get_property_value(dev, name);
  return value ? value : "";
}

std::uint16_t HexId(const std::string& text) {
  return static_cast<std::uint16_t>(std::strtoul(text.c_str(), nullptr, 16));
}

// The driver bound nearest to the tty (the USB interface's: cp210x, pl2303, cdc_acm...).
std::string DriverOf(udev_device* tty) {
  // Parents are borrowed from the tty, so the walk releases none of them. It stops at the first
  // bound driver, before it can reach the generic one of the whole USB device.
  for (udev_device* d = udev_device_get_parent(tty); d; d = udev_device_get_parent(d)) {
    if (const char* driver = udev_device_get_driver(d)) return driver;
  }
  return "";
}

}  // namespace

std::vector<UsbSerialTty> EnumerateUsbSerialTtys() {
  std::vector<UsbSerialTty> found;
  UdevPtr<udev> u(udev_new());
  if (!u) return found;
  UdevPtr<udev_enumerate> e(udev_enumerate_new(u.get()));
  if (!e) return found;
  // The two name patterns are alternatives, while the subsystem must match as well.
  udev_enumerate_add_match_subsystem(e.get(), "tty");
  udev_enumerate_add_match_sysname(e.get(), "ttyUSB*");
  udev_enumerate_add_match_sysname(e.get(), "ttyACM*");
  udev_enumerate_scan_devices(e.get());
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e.get())) {
    UdevPtr<udev_device> tty(udev_device_new_from_syspath(u.get(), udev_list_entry_get_name(entry)));
    if (!tty) continue;
    const char* node = udev_device_get_devnode(tty.get());
    if (!node) continue;
    // Owned by tty: the parent needs no unref of its own.
    udev_device* usb = udev_device_get_parent_with_subsystem_devtype(tty.get(), "usb", "usb_device");
    UsbSerialTty info;
    info.devicePath = node;
    info.driver = DriverOf(tty.get());
    info.vendorId = HexId(Attribute(usb, "idVendor"));
    info.productId = HexId(Attribute(usb, "idProduct"));
    info.product = Attribute(usb, "product");
    std::string serial = Attribute(usb, "serial");
    std::string where = Property(tty.get(), "ID_PATH");
    if (where.empty()) where = udev_device_get_sysname(tty.get());
    // A serial number follows the cable to another socket; without one the socket
    // itself is what stays the same.
    udev_device* iface = udev_device_get_parent_with_subsystem_devtype(tty.get(), "usb", "usb_interface");
    // The interface number keeps apart the ports of a cable that has several. For example, vendor
    // 0403, product 6001, serial A1 and interface 00 give "0403:6001:serial=A1:if00".
    info.identity = Attribute(usb, "idVendor") + ":" + Attribute(usb, "idProduct") + ":" +
                    (serial.empty() ? "path=" + where : "serial=" + serial) + ":if" +
                    Attribute(iface, "bInterfaceNumber");
    found.push_back(std::move(info));
  }
  return found;
}

}  // namespace plat::dev
