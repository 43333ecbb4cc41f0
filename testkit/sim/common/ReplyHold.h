#pragma once
// A simulated device's reply to one request, held until the test lets it go: the moment
// a request has reached the device and its answer has not yet left, fixed for as long as
// the test looks at it. The device thread waits before it works on the request, inside
// its DeviceBusy, and the program clock is held meanwhile, so no wait of the client runs
// out, paced clock or not. A thread of the client that ends its wait for another reason
// (a stop, a device gone) still does.
#include <condition_variable>
#include <mutex>

namespace sim {

class ReplyHold {
 public:
  ReplyHold() = default;
  ~ReplyHold() { Release(); }
  ReplyHold(const ReplyHold&) = delete;
  ReplyHold& operator=(const ReplyHold&) = delete;

  // The next request of `command` is held.
  void Arm(int command);
  // True once that request has come (real time, at most `timeoutMs`).
  bool WaitHeld(int timeoutMs);
  // Lets the held request go on, and the program clock with it.
  void Release();

  // On the device thread, before it works on a request of `command`: waits while the hold
  // is armed for it.
  void WaitIfHeld(int command);

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int command_ = -1;
  bool arrived_ = false;
  bool clockHeld_ = false;
};

}  // namespace sim
