#pragma once
// Arrivals and removals of serial ports and HID devices, one change per tty or hidraw
// node (or simulated device), as Windows announces them with WM_DEVICECHANGE. Real
// devices are watched through a libudev monitor (where udev does not run, through the
// device nodes in /dev), the simulated ones through the device table's folder; after each
// event the present devices are listed again and compared with the last list, so the
// several udev events of one plug give one change. Nothing is listed while nothing happens.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat::dev {

struct DeviceChange {
  bool arrival = true;
  bool hid = false;              // a HID device; else a serial port
  std::string node;              // tty path, hidraw node or the double's socket path
  unsigned comNumber = 0;        // serial: the COM number it is listed under
  std::string interfacePath;     // HID: \\?\hid#vid_vvvv&pid_pppp#<node>
  std::uint16_t vendorId = 0;    // HID
  std::uint16_t productId = 0;   // HID
};

// What is present at one moment.
struct PresentDevices {
  std::vector<DeviceChange> ports;  // arrival records of the present serial ports
  std::vector<DeviceChange> hids;   // and of the present HID devices
};

PresentDevices ListPresentDevices();

// The changes that lead from `before` to `after`: removals first (serial, then HID),
// then arrivals, each in listing order. A node whose identity changed (another COM
// number or other identifiers) is a removal and an arrival.
std::vector<DeviceChange> DeviceChanges(const PresentDevices& before, const PresentDevices& after);

using DeviceChangeListener = std::function<void(const DeviceChange&)>;

// Calls the listener, on the monitor's thread, for every change from now on. The
// present devices are listed before this returns, so anything plugged in afterwards
// arrives. The monitor runs while anyone listens. Returns the listener's id; 0 when the monitor cannot start.
int WatchDeviceChanges(DeviceChangeListener listener);

// Ends a listener. When it was the last, the monitor thread ends; the wait for it serves
// what other threads send to this one (the listener may be sending to it).
void StopWatchingDeviceChanges(int id);

}  // namespace plat::dev
