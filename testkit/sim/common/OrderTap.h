#pragma once
// A test's look at each order a simulated device receives, on the device's thread before
// it answers: a moment to act on "the third order of the write" (close a page, step a
// clock) that no polling from another thread can hit. The device counts as busy while the
// tap runs, so a paced program clock waits for it.
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace sim {

class OrderTap {
 public:
  // `index` counts the orders since the tap was set, from 0; `command` is the order's,
  // `data` what follows its header.
  using Tap = std::function<void(int index, int command, const std::vector<std::uint8_t>& data)>;

  void Set(Tap tap) {
    std::lock_guard guard(lock_);
    tap_ = std::move(tap);
    count_ = 0;
  }
  // Called by the device with each order it takes, outside its own locks where it can.
  void Seen(int command, const std::vector<std::uint8_t>& data) {
    Tap tap;
    int index = 0;
    {
      std::lock_guard guard(lock_);
      if (!tap_) return;
      tap = tap_;
      index = count_++;
    }
    tap(index, command, data);
  }

 private:
  std::mutex lock_;
  Tap tap_;
  int count_ = 0;
};

}  // namespace sim
