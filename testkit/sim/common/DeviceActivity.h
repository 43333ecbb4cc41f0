#pragma once
// What the simulated devices are doing, so a test's program clock need not run past them.
//
// A device is busy from the moment the client's bytes reach it until it has answered: its
// transport reports input it has not read yet (InputWatch), and the device thread counts
// itself busy while it works on what it read (DeviceBusy). A device that takes time on
// purpose says so: DeviceSleep for program time (a late reply, the pace of its line),
// DeviceTakesTime for a wait on the client. PacedClock lets program time run only
// while no device is busy, so no reply window of the client closes because a simulator
// thread was slow to get the processor on a loaded machine.
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace sim {

// The calling device thread works on what the client sent, for the object's lifetime.
class DeviceBusy {
 public:
  DeviceBusy();
  ~DeviceBusy();
  DeviceBusy(const DeviceBusy&) = delete;
  DeviceBusy& operator=(const DeviceBusy&) = delete;
};

// Within DeviceBusy: the device waits on the client (for room to write, for a port to be
// opened again) or takes time as a real line does, for the object's lifetime: not busy
// meanwhile. Nothing on a thread that is not busy.
class DeviceTakesTime {
 public:
  DeviceTakesTime();
  ~DeviceTakesTime();
  DeviceTakesTime(const DeviceTakesTime&) = delete;
  DeviceTakesTime& operator=(const DeviceTakesTime&) = delete;

 private:
  bool active_;
};

// The device waits `programMs` of program time on purpose (a late reply, the pace of its
// line): not busy meanwhile, and busy again as soon as the time has come.
void DeviceSleep(std::int64_t programMs);

// A transport's check for input that its device has not read yet, asked for as long as the
// object lives (from any thread: it must take its own locks).
class InputWatch {
 public:
  explicit InputWatch(std::function<bool()> pending);
  ~InputWatch();
  InputWatch(const InputWatch&) = delete;
  InputWatch& operator=(const InputWatch&) = delete;

 private:
  std::uint64_t id_;
};

// True while no device is busy and none has input to read.
bool DevicesQuiet();

// Holds the program clock for its lifetime and moves it on at the pace the time scale
// gives, while the devices are quiet and nothing else holds the clock (a test reading
// something transient): in steps of `tickMs`, or up to `longestTicks` at once where no
// wait of this process and no device's sleep falls sooner (a clock another process
// follows, whose waits this one does not see, takes one tick at a time). One made while another paces the clock (a fixture's
// and a test's own) leaves the pacing to that one: its hold would stop both.
class PacedClock {
 public:
  // Whether one paces the clock now: its hold is one of those that stand.
  static bool Pacing();

  explicit PacedClock(std::int64_t tickMs = 2, std::int64_t longestTicks = 10);
  ~PacedClock();
  PacedClock(const PacedClock&) = delete;
  PacedClock& operator=(const PacedClock&) = delete;

 private:
  void Run();

  const std::int64_t tickMs_;
  const std::int64_t longestMs_;
  const bool pacing_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace sim
