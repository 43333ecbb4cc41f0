#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "CableNames.h"
#include "OrderTap.h"
#include "PtyDevice.h"
#include "ReplyHold.h"

// What the glucose meter and the blood-pressure monitor share on a serial line: the
// request framing (DLE frames 10 02 cmd len payload chk 10 03 with 0x10 doubled in cmd,
// len and payload, or short orders 10 order n chk payload), a log of what came in, and
// the reply. Written apart from the libraries' codec so a shared mistake shows.
namespace sim {

using Bytes = std::vector<std::uint8_t>;

// 10 02 cmd len payload chk 10 03: cmd, len and payload stuffed, chk (cmd + len + payload)
// sent as it is.
Bytes EncodeHealthDle(int command, const Bytes& payload);
// Seconds since 1970 of a China-time calendar date.
std::int64_t ChinaSeconds(int year, int month, int day, int hour, int minute, int second);

struct SerialRequest {
  bool dle = false;  // else a short order
  int command = 0;
  Bytes payload;     // de-stuffed
  Bytes raw;         // as it arrived
};

class HealthSerialDevice {
 public:
  HealthSerialDevice() = default;
  virtual ~HealthSerialDevice();
  HealthSerialDevice(const HealthSerialDevice&) = delete;
  HealthSerialDevice& operator=(const HealthSerialDevice&) = delete;

  // Listed as the cable the client finds a health device on.
  bool Start(unsigned comNumber, const std::string& friendlyName = kProlificCable);
  void Stop();
  // Pulled out: the line leaves the device table (Start plugs it in again). Safe from the
  // order tap.
  void Unplug() { pty_.Unplug(); }
  // Sees each request (its command and payload) before it is answered.
  void SetOrderTap(OrderTap::Tap tap) { tap_.Set(std::move(tap)); }

  std::vector<SerialRequest> Requests() const;
  void ClearRequests();
  // Replies after this many more requests go unanswered (-1: never silent).
  void SilenceAfter(int requests) { silenceAfter_ = requests; }
  // DLE replies go out with a check byte that does not add up, as some devices' long
  // replies do.
  void SetCheckByteOff(bool off) { checkByteOff_ = off; }
  // Every reply to this command stops halfway, as a device's that stops mid-frame.
  void CutRepliesTo(int command) { cutCommand_ = command; }
  // Requests of this command go unanswered from now on.
  void SilenceOn(int command) { silentCommand_ = command; }
  // Holds the reply to a request until the test lets it go (by the request's command).
  ReplyHold& Held() { return held_; }

  // The device's clock: it stands where it was set (by a test or a set-time request).
  void SetClock(int year, int month, int day, int hour, int minute, int second);
  // The clock as seconds since 1970, shown as China time.
  void SetClock(std::int64_t seconds);
  std::int64_t Clock() const;

 protected:
  // The reply to one request; empty for a request the device does not know.
  virtual Bytes Answer(const SerialRequest& request) = 0;
  mutable std::mutex lock_;  // the device's contents
  int clock_[6] = {24, 3, 5, 10, 20, 30};  // yy MM dd hh mm ss, under lock_
  // Sets clock_ from seconds since 1970 shown as China time; lock_ held.
  void SetClockLocked(std::int64_t seconds);

 private:
  static constexpr std::chrono::seconds kGiveUp{5};

  void Receive(const unsigned char* data, std::size_t length);
  void SendAll(const Bytes& reply);
  // Takes one request off the front of pending_; false when none is whole yet.
  bool TakeRequest(SerialRequest& request);

  PtyDevice pty_;
  ReplyHold held_;
  OrderTap tap_;
  Bytes pending_;
  mutable std::mutex requestsLock_;
  std::vector<SerialRequest> requests_;
  std::atomic<int> silenceAfter_{-1};
  std::atomic<bool> checkByteOff_{false};
  std::atomic<int> cutCommand_{-1};
  std::atomic<int> silentCommand_{-1};
};

}  // namespace sim
