/*
 * Hands one request back and forth between a test thread and the device thread over one mutex and
 * condition variable: Arm, WaitHeld, then Release.
 */
#include "ReplyHold.h"

#include <chrono>
#include <utility>

#include "platform/win/Clock.h"

namespace sim {

void ReplyHold::Arm(int command) {
  std::lock_guard guard(lock_);
  command_ = command;
  arrived_ = false;
}

bool ReplyHold::WaitHeld(int timeoutMs) {
  std::unique_lock guard(lock_);
  return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return arrived_; });
}

void ReplyHold::Release() {
  bool clockHeld = false;
  {
    std::lock_guard guard(lock_);
    command_ = -1;
    // Taken under the lock, so a second Release, or the destructor's, does not release the clock
    // again.
    std::swap(clockHeld, clockHeld_);
    changed_.notify_all();
  }
  if (clockHeld) plat::ReleaseClock();
}

void ReplyHold::WaitIfHeld(int command) {
  std::unique_lock guard(lock_);
  if (command < 0 || command != command_) return;
  plat::HoldClock();
  clockHeld_ = true;
  arrived_ = true;
  changed_.notify_all();
  changed_.wait(guard, [&] { return command_ != command; });
}

}  // namespace sim
