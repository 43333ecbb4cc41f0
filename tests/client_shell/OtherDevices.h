#pragma once
// Devices of other makers that a PC has plugged in beside ours: a serial port the client
// has no cable name for (a modem), and a HID device of another vendor (a mouse). They
// answer nothing; the client only sees them come and go.
#include <cstdint>
#include <string>

#include "RoadFixture.h"
#include "PtyDevice.h"
#include "SeqPacketServer.h"

namespace roadtest {

class OtherTty {
 public:
  bool Plug() { return pty_.Start(FreeComNumber(), "USB Modem", [](const unsigned char*, std::size_t) {}); }
  void Pull() { pty_.Unplug(); }

 private:
  sim::PtyDevice pty_;
};

class OtherHid {
 public:
  bool Plug() {
    plat::dev::TableEntry entry;
    entry.kind = plat::dev::TableKind::Hid;
    entry.friendlyName = "USB Optical Mouse";
    entry.vendorId = 0x046D;
    entry.productId = 0xC077;
    return server_.Start("mouse", entry, [](const std::uint8_t*, std::size_t) {});
  }
  void Pull() { server_.Unplug(); }

 private:
  sim::SeqPacketServer server_;
};

// Either kind, by a flag.
class OtherDevice {
 public:
  explicit OtherDevice(bool hid) : hid_(hid) {}
  bool Plug() { return hid_ ? mouse_.Plug() : modem_.Plug(); }
  void Pull() { hid_ ? mouse_.Pull() : modem_.Pull(); }

 private:
  bool hid_;
  OtherTty modem_;
  OtherHid mouse_;
};

}  // namespace roadtest
