#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "testkit/sim/common/OrderTap.h"
#include "testkit/sim/common/ReplyHold.h"
#include "testkit/sim/common/SeqPacketServer.h"
#include "testkit/sim/rx442_hid/Rx442Device.h"

// A HID pedometer of the RX442 family, old or new protocol, serving 65-byte reports
// (report ID 0, then the frame) over a SOCK_SEQPACKET socket that it registers in the
// device table. Every connection is a separate reader, as with hidraw: a reply goes to
// every connection open when it is sent. Faults are injected one request at a time.
// What it answers is the device model's.
namespace sim {

enum class Rx442Fault {
  None,
  StaleFirst,    // the previous reply again, then the right one
  StaleOnly,     // the previous reply again instead of the right one
  WrongCommand,  // the right reply with another command byte
  ShortReport,   // the right reply cut to a 20-byte report
  Silence,       // no reply
  Gone,          // the device is unplugged while the request waits
  Late,          // the right reply, but later than any order's pause
  AnswerLost,    // the request is taken, its reply never arrives
  GoneAfterAnswer,  // the right reply, then the device is unplugged
};

class Rx442HidDouble : public Rx442Device {
 public:
  static constexpr std::uint16_t kVendorId = 0x2F0E;
  static constexpr std::uint16_t kProductOld = 0x0442;  // hidKind 1
  static constexpr std::uint16_t kProductNew = 0x0443;  // hidKind 2

  explicit Rx442HidDouble(Rx442Protocol protocol);
  ~Rx442HidDouble();
  Rx442HidDouble(const Rx442HidDouble&) = delete;
  Rx442HidDouble& operator=(const Rx442HidDouble&) = delete;

  // Listens and registers; false when the socket cannot be made.
  bool Start();
  void Stop();
  // Plugged in from now on at the node `folder`/device (SeqPacketServer::PlugInto).
  void PlugInto(std::string folder) { server_.PlugInto(std::move(folder)); }
  // Unplugs the device: connections closed, socket removed, registration dropped.
  void Unplug();

  const std::string& SocketPath() const { return server_.SocketPath(); }
  // The path as the platform's HID enumeration lists it.
  std::wstring InterfacePath() const;

  // Frames received (report ID stripped, cut to their own length), oldest first.
  std::vector<std::vector<std::uint8_t>> Requests() const;
  void ClearRequests();

  // The fault hits the request `skip` requests from now (0: the next one), once.
  void InjectFault(Rx442Fault fault, int skip = 0);
  // The fault hits every request of this command from now.
  void InjectFaultOn(int command, Rx442Fault fault);
  // Answers nothing while set.
  void SetSilent(bool silent);
  // Holds the reply to a request until the test lets it go (by the frame's command byte).
  ReplyHold& Held() { return held_; }
  // Sees each request (its command byte) before it is answered.
  void SetOrderTap(OrderTap::Tap tap) { tap_.Set(std::move(tap)); }

 private:
  void Serve(const std::uint8_t* report, std::size_t length);

  SeqPacketServer server_;
  ReplyHold held_;
  OrderTap tap_;

  mutable std::mutex lock_;
  std::vector<Bytes> requests_;
  Bytes lastReply_;
  Rx442Fault fault_ = Rx442Fault::None;
  int faultSkip_ = 0;
  int faultCommand_ = -1;
  Rx442Fault commandFault_ = Rx442Fault::None;
  bool silent_ = false;
  bool unplug_ = false;
};

}  // namespace sim
