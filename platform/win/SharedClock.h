#pragma once
// One program clock for two processes. A test that runs the client as a program of its
// own, with the simulated devices in the test's process, paces its own clock (held, and
// stepped only while no device is busy) and publishes it; the client, started with
// TRELM_CLOCK_FILE naming the published file, follows it: its clock stands still but for
// the publisher's steps, so no reply window of the client closes while a simulator in the
// other process waits for the processor.
#include <cstdint>
#include <memory>
#include <string>

namespace plat {

// Publishes this process's program time at `path` at every step, release and change of
// scale (Clock.h); meant for a clock that is held and stepped, since a clock that runs
// free is published only at those moments. Followers run free again once it is gone.
class ClockPublisher {
 public:
  explicit ClockPublisher(const std::string& path);
  ~ClockPublisher();
  ClockPublisher(const ClockPublisher&) = delete;
  ClockPublisher& operator=(const ClockPublisher&) = delete;

  // False when the file could not be made; `Error` says why.
  bool Ok() const { return page_ != nullptr; }
  const std::string& Error() const { return error_; }

  struct Page;

 private:
  std::shared_ptr<Page> page_;
  std::uint64_t listener_ = 0;
  std::string error_;
};

// With TRELM_CLOCK_FILE set, holds this process's clock and moves it on as the clock
// published there moves, for the rest of the process or until the publisher is gone.
// False when it is set and cannot be followed (the clock then runs free); true otherwise.
bool FollowClockFromEnvironment();

}  // namespace plat
