#pragma once
// The program's locks and conditions: std-style (std::lock_guard, std::unique_lock and
// std::scoped_lock take them), and seen by the UI thread's rule (UiThreadRule.h). A lock
// held for a copy costs the UI thread nothing; one that another thread holds across a wait
// (a device's order, a service call, a send to a window, a wait on an event or a condition,
// the devices' conversation) keeps the UI thread as long as that wait, which in test builds
// is reported once the UI thread takes it too. Every lock and condition that a path of a UI
// thread can reach is one of these: the rule cannot see into a bare std::mutex. Only the
// waiting machinery itself keeps std's (the waits on objects, the program clock's sleeps,
// the threads' start and end, the rule's own records, the message queues' wait for their
// next message): each of its waits is told to the rule where it begins, and its locks are
// held for copies within those files.
//
//   plat::Lock lock;  plat::Condition changed;
//   { std::lock_guard guard(lock); ...copy... }
//   std::unique_lock guard(lock); changed.wait(guard, [&] { return done; });  // a wait
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/win/UiThreadRule.h"

namespace plat {

// A mutex of the std kind `Mutex`, told to the rule when taken and let go.
template <class Mutex>
class WatchedLock {
 public:
  WatchedLock() = default;
  WatchedLock(const WatchedLock&) = delete;
  WatchedLock& operator=(const WatchedLock&) = delete;

  void lock() {
    mutex_.lock();
    watch_.Took();
  }
  bool try_lock() {
    if (!mutex_.try_lock()) return false;
    watch_.Took();
    return true;
  }
  void unlock() {
    watch_.Leaving();
    mutex_.unlock();
  }
  const rules::LockWatch& Watch() const { return watch_; }

 private:
  Mutex mutex_;
  rules::LockWatch watch_;
};

using Lock = WatchedLock<std::mutex>;
// The same, taken again by the thread that holds it.
using RecursiveLock = WatchedLock<std::recursive_mutex>;

// A condition to wait on with a plat::Lock held (which it lets go while it waits). Time-outs
// are wall time, as std::condition_variable's are. Every wait is one to the rule, whether
// or not its predicate already holds: the path is made to wait.
class Condition {
 public:
  Condition() = default;
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;

  void notify_one() noexcept { cv_.notify_one(); }
  void notify_all() noexcept { cv_.notify_all(); }

  void wait(std::unique_lock<Lock>& guard) {
    Note(guard, -1);
    cv_.wait(guard);
  }
  template <class Predicate>
  void wait(std::unique_lock<Lock>& guard, Predicate done) {
    Note(guard, -1);
    cv_.wait(guard, done);
  }
  template <class Rep, class Period>
  std::cv_status wait_for(std::unique_lock<Lock>& guard, const std::chrono::duration<Rep, Period>& time) {
    Note(guard, Milliseconds(time));
    return cv_.wait_for(guard, time);
  }
  template <class Rep, class Period, class Predicate>
  bool wait_for(std::unique_lock<Lock>& guard, const std::chrono::duration<Rep, Period>& time, Predicate done) {
    Note(guard, Milliseconds(time));
    return cv_.wait_for(guard, time, done);
  }
  template <class Clock, class Duration>
  std::cv_status wait_until(std::unique_lock<Lock>& guard, const std::chrono::time_point<Clock, Duration>& at) {
    Note(guard, Milliseconds(at - Clock::now()));
    return cv_.wait_until(guard, at);
  }
  template <class Clock, class Duration, class Predicate>
  bool wait_until(std::unique_lock<Lock>& guard, const std::chrono::time_point<Clock, Duration>& at,
                  Predicate done) {
    Note(guard, Milliseconds(at - Clock::now()));
    return cv_.wait_until(guard, at, done);
  }

 private:
  template <class Rep, class Period>
  static std::int64_t Milliseconds(const std::chrono::duration<Rep, Period>& time) {
    // Any time left at all is a wait; a time already past is a look; one beyond a year has
    // no bound worth the name.
    const double ms = std::chrono::duration<double, std::milli>(time).count();
    if (!(ms > 0)) return 0;
    if (ms > 365.0 * 24 * 3600 * 1000) return -1;
    return static_cast<std::int64_t>(std::ceil(ms));
  }
  static void Note(std::unique_lock<Lock>& guard, std::int64_t ms);

  std::condition_variable_any cv_;
};

}  // namespace plat
