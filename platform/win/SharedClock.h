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
// free is published only at those moments. The file is made anew and put at `path` whole
// (ClockFile.h); a follower of an earlier publisher there keeps following that one.
// Followers run free again once it is gone: destroyed, or its process ended however it
// ended (the publisher holds a lock on its file for as long as it lives).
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
// False when it is set and cannot be followed (no clock published there, or its publisher
// is gone; the clock then runs free); true otherwise. A file cut short or written over
// while followed is read again until it holds a clock or its publisher is gone; no time
// read there takes the clock back or past its range.
bool FollowClockFromEnvironment();

}  // namespace plat
