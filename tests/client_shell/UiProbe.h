#pragma once
// Asks the client's UI thread, all along, to answer a posted message, and holds the
// program clock while it is asked: a UI thread that handles its messages answers however
// slowly the machine runs it, one that sleeps or waits for a worker or a device on the
// program clock does not. After a second of real time without an answer the clock is let
// on by 250 ms (once the simulated devices are quiet, so no reply window closes on a
// device still at work), unless the test holds it too; a UI thread that then keeps still without answering, neither
// running nor ready to run for five seconds on end, waits on the program clock (or on a
// thread that does): it is recorded as late, with what the client logged last and the
// program time the answer took in the end, handed to `late`.
//
// The road tests, the client's tests on X11 and the variation run ask so throughout
// (ClientWindows::AnswerWatch).
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace shelltest {

class ClientWindows;

class UiProbe {
 public:
  static constexpr std::int64_t kAnswerWithinMs = 250;

  // `late` gets what happened to an answer that came late (any thread); `lastLogged`, the
  // line the client logged last, read from any thread (or none).
  UiProbe(ClientWindows& client, std::function<void(const std::string&)> late,
          std::function<std::string()> lastLogged);
  // Stops asking: before the client ends.
  ~UiProbe();
  UiProbe(const UiProbe&) = delete;
  UiProbe& operator=(const UiProbe&) = delete;

  int Asked() const { return asked_; }
  // Questions not answered within a second of real time, counted once the clock was let on
  // or left alone.
  int Overdue() const { return overdue_; }

 private:
  void Run();
  void AskOnce();

  // Whether the UI thread runs or is ready to run.
  bool UiThreadRuns() const;

  ClientWindows& client_;
  std::function<void(const std::string&)> late_;
  std::function<std::string()> lastLogged_;
  int uiTask_ = 0;  // the UI thread's id in the kernel
  std::atomic<bool> stop_{false};
  std::atomic<int> asked_{0};
  std::atomic<int> overdue_{0};
  std::thread thread_;
};

}  // namespace shelltest
