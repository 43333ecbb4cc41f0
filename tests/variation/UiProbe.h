#pragma once
// Asks the client's UI thread, all along, to answer a posted message, and holds the
// program clock while it is asked: a UI thread that handles its messages answers however
// slowly the machine runs it, one that sleeps or waits for a worker or a device on the
// program clock does not. After a second of real time without an answer the clock is let
// on by 250 ms (once the simulated devices are quiet, so no reply window closes on a
// device still at work); a UI thread that then keeps still without answering, neither
// running nor ready to run for five seconds on end, waits on the program clock (or on a
// thread that does): it is recorded as late, with what the client logged last and the
// program time the answer took in the end.
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "ShellTestSupport.h"
#include "Timeline.h"

namespace variation {

class UiProbe {
 public:
  static constexpr std::int64_t kAnswerWithinMs = 250;

  // `lastLogged`: the line the client logged last, read from any thread.
  UiProbe(shelltest::ClientWindows& client, Timeline& timeline, std::function<std::string()> lastLogged);
  // Stops asking: before the client ends.
  ~UiProbe();
  UiProbe(const UiProbe&) = delete;
  UiProbe& operator=(const UiProbe&) = delete;

  int Asked() const { return asked_; }

 private:
  void Run();
  void AskOnce();

  // Whether the UI thread runs or is ready to run.
  bool UiThreadRuns() const;

  shelltest::ClientWindows& client_;
  Timeline& timeline_;
  std::function<std::string()> lastLogged_;
  int uiTask_ = 0;  // the UI thread's id in the kernel
  std::atomic<bool> stop_{false};
  std::atomic<int> asked_{0};
  std::thread thread_;
};

}  // namespace variation
