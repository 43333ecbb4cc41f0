#pragma once
// The device a road is for, as the road found it: where it is plugged, who it is, and how
// many devices had gone when the road began. The road's later steps (the reading, the
// upload, the steps after the upload) go on only while the device there is still this
// one, and write only to it: a device that went or changed meanwhile ends them.
#include <memory>
#include <string>

#include "HidDevicePath.h"
#include "RoadStarts.h"
#include "platform/net/TransferAbort.h"

struct RoadBinding {
  RoadDevice device;      // the serial port's name, or the HID device's path
  int port = 0;           // the serial port's number (the adapter's behind a link)
  HidDevicePath hid{};    // points into the paths the window keeps for its life
  bool adapter = false;   // a device behind the Bluetooth adapter
  int link = -1;          // its link number
  int gone = 0;           // the window's count of devices gone when the road began
  int asked = 0;          // the window's count of roads asked for when it began
  // The serial number the device gave once the road had read it; empty when it gave
  // none, and then only where it is plugged is checked.
  std::string serial;
  // Raised when the device goes: the road's workers and those of the steps after its
  // upload send it no further order, and open its port no more, so none reaches a device
  // plugged in there after it.
  std::shared_ptr<plat::net::AbortFlag> left;

  bool Hid() const { return !device.hidPath.empty(); }
};
