/*
 * Builds and takes apart the text paths that carry a HID device's ids and node, and lists the
 * present devices with the table's simulated ones last.
 */
#include "platform/dev/hid/HidPaths.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "platform/dev/DeviceTable.h"

namespace plat::dev {
namespace {
constexpr char kPrefix[] = "\\\\?\\hid#";
}

std::string HidInterfacePath(std::uint16_t vendorId, std::uint16_t productId, const std::string& node) {
  char head[64];
  std::snprintf(head, sizeof head, "%svid_%04x&pid_%04x#", kPrefix, vendorId, productId);
  return head + node;
}

std::string HidNodeFromPath(const std::string& path) {
  const std::size_t prefix = sizeof kPrefix - 1;
  if (path.size() < prefix || ::strncasecmp(path.c_str(), kPrefix, prefix) != 0) return path;
  // The search starts behind the prefix, so it finds the '#' after the ids:
  // "\\?\hid#vid_0483&pid_5750#/dev/hidraw0" gives "/dev/hidraw0". A prefixed path without that
  // second '#' gives an empty node.
  std::size_t hash = path.find('#', prefix);
  return hash == std::string::npos ? std::string() : path.substr(hash + 1);
}

bool ParseHidId(const char* text, std::uint16_t& vendorId, std::uint16_t& productId) {
  unsigned bus = 0, vendor = 0, product = 0;
  // All three hex fields must be present, and the outputs are written only after every check, so a
  // failed parse leaves them as they were.
  if (!text || std::sscanf(text, "%x:%x:%x", &bus, &vendor, &product) != 3) return false;
  if (vendor > 0xFFFF || product > 0xFFFF) return false;
  vendorId = static_cast<std::uint16_t>(vendor);
  productId = static_cast<std::uint16_t>(product);
  return true;
}

std::vector<HidDeviceInfo> ListHidDevices() {
  std::vector<HidDeviceInfo> devices = EnumerateHidraw();
  for (const TableEntry& e : ListTableEntries(TableKind::Hid)) {
    HidDeviceInfo d;
    d.node = e.path;
    d.vendorId = e.vendorId;
    d.productId = e.productId;
    d.interfacePath = HidInterfacePath(e.vendorId, e.productId, e.path);
    d.simulated = true;
    devices.push_back(d);
  }
  return devices;
}

}  // namespace plat::dev
