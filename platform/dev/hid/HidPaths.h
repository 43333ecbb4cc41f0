#pragma once
#include <cstdint>
#include <string>
#include <vector>

// HID devices as the system's own code sees them: an interface path that starts the way
// Windows' does ("\\?\hid#vid_0483&pid_5750#...") so the vendor and product identifiers
// can be read from it, followed by the Linux node (hidraw) or the double's socket path.
namespace plat::dev {

struct HidDeviceInfo {
  std::string interfacePath;  // \\?\hid#vid_vvvv&pid_pppp#<node>
  std::string node;           // /dev/hidrawN or a socket path
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  bool simulated = false;
};

std::string HidInterfacePath(std::uint16_t vendorId, std::uint16_t productId, const std::string& node);

// The node behind an interface path; a path without the prefix is taken as a node itself.
std::string HidNodeFromPath(const std::string& path);

// Present HID devices: hidraw nodes through libudev, then the device table's doubles.
std::vector<HidDeviceInfo> ListHidDevices();

// hidraw nodes with their identifiers as libudev lists them.
std::vector<HidDeviceInfo> EnumerateHidraw();

// Parses the HID_ID property of a hid device ("0003:00000483:00005750").
bool ParseHidId(const char* text, std::uint16_t& vendorId, std::uint16_t& productId);

}  // namespace plat::dev
