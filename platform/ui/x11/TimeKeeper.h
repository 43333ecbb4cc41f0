#pragma once
// A thread that answers waits on the display's threads when they take too long: each task
// given it runs at its time (real time: a display's pace is not the program's clock), on
// a thread that touches no display. A wait on a display's thread is thus bounded whatever
// that thread is doing (a request to a server that stopped answering, say).
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/win/Handle.h"
#include "platform/win/Lock.h"
#include "platform/win/Sync.h"
#include "platform/win/UiThreadRule.h"
#include "platform/win/Wait.h"

namespace plat::ui::x11 {

class TimeKeeper {
 public:
  using Clock = std::chrono::steady_clock;

  TimeKeeper() = default;
  ~TimeKeeper();
  TimeKeeper(const TimeKeeper&) = delete;
  TimeKeeper& operator=(const TimeKeeper&) = delete;

  // Runs `task` at `at`, or soon after.
  void At(Clock::time_point at, std::function<void()> task);

 private:
  void Run();

  plat::Lock lock_;
  plat::Condition due_;
  std::multimap<Clock::time_point, std::function<void()>> tasks_;  // under lock_
  bool stop_ = false;                                              // under lock_
  std::thread thread_;
};

// An answer that one thread gives another once: the display's thread with what it found,
// or the keeper with nothing when the time runs out. Whoever comes first decides.
template <class T>
class OneAnswer {
 public:
  OneAnswer() : done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~OneAnswer() { CloseHandle(done_); }
  OneAnswer(const OneAnswer&) = delete;
  OneAnswer& operator=(const OneAnswer&) = delete;

  // False when it had been answered already.
  bool Give(T value, bool inTime = true) {
    {
      std::lock_guard g(lock_);
      if (given_) return false;
      given_ = true;
      inTime_ = inTime;
      value_ = std::move(value);
    }
    SetEvent(done_);
    return true;
  }
  // Waits for the answer, serving the messages other threads send the calling thread
  // meanwhile (a wait of ours); `inTime` tells whether it came before its time ran out.
  T Take(bool* inTime = nullptr) {
    const plat::rules::AllowBlocking display(plat::rules::AllowedWait::DisplayAnswer);
    WaitForSingleObject(done_, INFINITE);
    std::lock_guard g(lock_);
    if (inTime) *inTime = inTime_;
    return value_;
  }
  // Asks `keeper` to answer `fallback` at `at` unless an answer came before.
  static void Bound(const std::shared_ptr<OneAnswer>& answer, TimeKeeper& keeper, TimeKeeper::Clock::time_point at,
                    T fallback) {
    keeper.At(at, [weak = std::weak_ptr<OneAnswer>(answer), fallback = std::move(fallback)] {
      if (auto a = weak.lock()) a->Give(fallback, false);
    });
  }

 private:
  plat::Lock lock_;
  bool given_ = false;  // under lock_
  bool inTime_ = true;  // under lock_
  T value_{};           // under lock_
  const HANDLE done_;
};

}  // namespace plat::ui::x11
