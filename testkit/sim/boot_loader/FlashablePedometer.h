#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testkit/sim/boot_loader/BootLoaderSim.h"
#include "testkit/sim/rx442_hid/Rx442HidDouble.h"

// An RX442 on USB HID (walked up to now) as it goes through a firmware
// update: the boot order restarts it into its boot loader, which comes up as a serial port
// (BootLoaderSim); once the boot loader holds a whole image it restarts the pedometer into
// its firmware, back on HID. A real one leaves HID for its boot loader and comes back as a
// new arrival; a double that stays on HID throughout (and so takes the boot order again
// while its boot loader runs) shows what a writer does on a retry.
namespace sim {

class FlashablePedometer {
 public:
  static constexpr unsigned kBootLoaderCom = 9;

  struct Restarts {
    bool leaveHid = true;   // the boot order takes it off HID
    bool backOnHid = true;  // a whole image takes its boot loader's port away and brings it back on HID
  };

  explicit FlashablePedometer(Restarts restarts, Rx442Protocol protocol = Rx442Protocol::New);
  FlashablePedometer() : FlashablePedometer(Restarts{}) {}
  ~FlashablePedometer();
  FlashablePedometer(const FlashablePedometer&) = delete;
  FlashablePedometer& operator=(const FlashablePedometer&) = delete;

  // Plugged in on HID; false when its socket cannot be made.
  bool Start();
  Rx442HidDouble& Hid() { return hid_; }
  std::wstring InterfacePath() const { return hid_.InterfacePath(); }
  // The boot loader of the last ArmBootLoader (one is armed at construction).
  BootLoaderSim& BootLoader();

  // A fresh boot loader, with this fault, that comes up as COM`com` after the next boot
  // order, and not before `alsoAfter` turns true (when given).
  void ArmBootLoader(const BootFaultPlan& fault = {}, std::function<bool()> alsoAfter = nullptr,
                     unsigned com = kBootLoaderCom);
  // The boot loader comes up at once, as a pedometer left in it by a flash that did not end.
  bool StartInBootLoader(unsigned com = kBootLoaderCom);

  // The image bytes that must reach the device: all but the boot loader's own blocks.
  static bool SentPartEquals(const std::vector<std::uint8_t>& received, const std::string& image);

 private:
  void Watch();

  const Restarts restarts_;
  Rx442HidDouble hid_;
  std::mutex lock_;  // the boot loader and what the watcher waits for
  std::unique_ptr<BootLoaderSim> loader_;
  bool armed_ = false;
  int ordersAtArm_ = 0;
  std::function<bool()> alsoAfter_;
  unsigned com_ = kBootLoaderCom;
  int wholeSeen_ = 0;
  std::atomic<bool> watching_{true};
  std::thread watcher_;
};

}  // namespace sim
