#pragma once
// A simulator command's program clock for a client in another process that follows it
// (TRELM_CLOCK_FILE, platform/win/SharedClock.h): with TRELM_PUBLISH_CLOCK_FILE naming a
// file, the command paces its clock by its devices and publishes it there, so no reply
// window of the client closes while this process waits for the processor.
#include <optional>
#include <string>

#include "DeviceActivity.h"
#include "platform/win/SharedClock.h"

namespace sim {

class PublishedClock {
 public:
  // Publishes at $TRELM_PUBLISH_CLOCK_FILE from now on when it is set; false, with `error`
  // saying why, when it cannot.
  bool StartFromEnvironment(std::string& error);

 private:
  std::optional<plat::ClockPublisher> published_;
  std::optional<PacedClock> paced_;  // made after the publisher, gone before it
};

}  // namespace sim
