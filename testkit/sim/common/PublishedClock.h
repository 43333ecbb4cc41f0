#pragma once
// A simulator command's program clock for a client in another process that follows it
// (TRELM_CLOCK_FILE, platform/win/SharedClock.h): paced by the command's devices and
// published, so no reply window of the client closes while this process waits for the
// processor.
#include <optional>
#include <string>

#include "DeviceActivity.h"
#include "platform/win/SharedClock.h"

namespace sim {

class PublishedClock {
 public:
  // Publishes at `path` from now on; false, with `error` saying why, when it cannot.
  bool Start(const std::string& path, std::string& error);

 private:
  std::optional<plat::ClockPublisher> published_;
  std::optional<PacedClock> paced_;  // made after the publisher, gone before it
};

}  // namespace sim
