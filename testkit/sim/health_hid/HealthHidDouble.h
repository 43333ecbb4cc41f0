#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "HealthDevice.h"
#include "OrderTap.h"
#include "ReplyHold.h"
#include "SeqPacketServer.h"

// A glucose meter or a scale on HID: 64-byte reports with report ID 0xA5 both ways
// (A5, payload length, payload), served over a SOCK_SEQPACKET socket registered in the
// device table. The order bytes arrive as a stream cut into reports; each whole order
// frame gets the device's reply, one report per frame. Faults hit one reply each.
namespace sim {

enum class HealthHidFault {
  None,
  Silence,           // no reply
  ShortReport,       // the reply in a report cut to 20 bytes
  OversizedLength,   // the report's length byte says 255
  OversizedCount,    // the reply frame's payload length says 255
  Gone,              // the device is unplugged instead of replying
};

class HealthHidDouble {
 public:
  static constexpr std::uint16_t kVendorId = 0x2F0E;
  static constexpr std::uint16_t kProductGlucose = 0x0501;
  static constexpr std::uint16_t kProductScale = 0x0502;
  static constexpr std::size_t kReportSize = 64;

  explicit HealthHidDouble(HealthKind kind);
  ~HealthHidDouble();
  HealthHidDouble(const HealthHidDouble&) = delete;
  HealthHidDouble& operator=(const HealthHidDouble&) = delete;

  bool Start();
  void Stop();
  // Plugged in from now on at the node `folder`/device (SeqPacketServer::PlugInto).
  void PlugInto(std::string folder) { server_.PlugInto(std::move(folder)); }
  void Unplug();

  HealthDevice& Device() { return device_; }
  const std::string& SocketPath() const { return server_.SocketPath(); }
  std::wstring InterfacePath() const;

  // Order frames received, oldest first.
  std::vector<Bytes> Requests() const;
  void ClearRequests();
  // The fault hits the reply `skip` replies from now (0: the next one), once.
  void InjectFault(HealthHidFault fault, int skip = 0);
  // The fault hits every reply to an order of this command from now.
  void InjectFaultOn(std::uint8_t command, HealthHidFault fault);
  // Sends one raw report to every reader (unasked input).
  void SendRaw(const Bytes& report);
  // Connections open now.
  int Readers() const { return server_.Readers(); }
  // Holds the reply to an order until the test lets it go (by the frame's command byte).
  ReplyHold& Held() { return held_; }
  // Sees each order frame (its command and what follows its header) before it is answered.
  void SetOrderTap(OrderTap::Tap tap) { tap_.Set(std::move(tap)); }

 private:
  void Receive(const std::uint8_t* report, std::size_t length);
  void Reply(const Bytes& frame);
  std::uint16_t ProductId() const;
  static Bytes Report(const Bytes& bytes);

  HealthDevice device_;
  SeqPacketServer server_;
  ReplyHold held_;
  OrderTap tap_;

  mutable std::mutex lock_;
  Bytes stream_;  // order bytes not yet a whole frame
  std::vector<Bytes> requests_;
  HealthHidFault fault_ = HealthHidFault::None;
  int faultSkip_ = 0;
  int faultCommand_ = -1;
  HealthHidFault commandFault_ = HealthHidFault::None;
  bool gone_ = false;
};

}  // namespace sim
