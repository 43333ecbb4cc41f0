#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

// COM ports as the system's own code sees them: a number, a device path and the
// friendly name Windows' driver would show ("Prolific USB-to-Serial Comm Port (COM5)").
namespace plat::dev {

struct SerialPortInfo {
  unsigned comNumber = 0;
  std::string devicePath;    // tty path
  std::string friendlyName;  // ends with " (COMn)"
  bool simulated = false;
  // Who the port is, the same whatever number or node it gets when plugged in again: a
  // real port's USB identity (UsbSerialTty::identity), a simulated one's name and number.
  std::string identity;
};

// What the enumeration knows of a real USB serial tty before it gets its number.
struct UsbSerialTty {
  std::string devicePath;  // /dev/ttyUSB0
  std::string identity;    // stable across replugging: vendor, product, serial or port path
  std::string driver;      // cp210x, pl2303, ftdi_sio, ch341, cdc_acm, ...
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::string product;     // USB product string, may be empty
};

// Present ports: real USB serial ports (ttyUSB*, ttyACM*) and the simulated ports of the
// device table, in that order.
std::vector<SerialPortInfo> ListSerialPorts();

// Device path of COMn; empty when no such port is present.
std::string ComPortPath(unsigned comNumber);

// 7 for "COM7", "\\.\COM7" or "com7"; 0 when the text names no COM port.
unsigned ComNumberFromName(const char* name);

// The display name Windows' driver gives such a port, without the " (COMn)" suffix.
std::string SerialFriendlyName(const UsbSerialTty& tty);
// The USB vendor ids of the bridges named above (the maker ids, not the cables' own):
// the serial ports our udev rule opens to the user.
std::vector<std::uint16_t> BridgeVendorIds();

// Real USB serial ttys as libudev lists them.
std::vector<UsbSerialTty> EnumerateUsbSerialTtys();

// The COM number kept for a port identity in the registry store; a new identity gets the
// lowest free number from 3 up that is not in `taken`, and keeps it from then on.
unsigned StableComNumber(const std::string& identity, const std::set<unsigned>& taken);

}  // namespace plat::dev
