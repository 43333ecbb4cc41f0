#pragma once
#include <memory>
#include <mutex>

#include "BtDevice.h"
#include "HealthDevice.h"

namespace sim {

// A glucose meter or a scale behind the adapter. It takes the same order frames as on
// HID (10 cmd n chk payload, link byte 0) and its answer comes back as 10 85 frames of at
// most 20 device bytes each, unpadded: the health devices' frames end where their bytes end.
class HealthBtDevice : public BtDevice {
 public:
  explicit HealthBtDevice(HealthKind kind) : device_(kind) {}

  std::vector<Bytes> Answer(const Bytes& frame) override {
    {
      std::lock_guard guard(lock_);
      requests_.push_back(frame);
    }
    return Chunks(device_.Answer(frame));
  }
  bool PaddedSlots() const override { return false; }

  HealthDevice& Device() { return device_; }
  // The order frames relayed to the device, oldest first.
  std::vector<Bytes> Requests() const {
    std::lock_guard guard(lock_);
    return requests_;
  }

 private:
  HealthDevice device_;
  mutable std::mutex lock_;
  std::vector<Bytes> requests_;
};

}  // namespace sim
