/*
 * Starts publishing and pacing the program clock when the environment names a file; an unset or
 * empty variable counts as success.
 */
#include "PublishedClock.h"

#include <cstdlib>

namespace sim {

bool PublishedClock::StartFromEnvironment(std::string& error) {
  const char* path = std::getenv("TRELM_PUBLISH_CLOCK_FILE");
  if (!path || !*path) return true;
  published_.emplace(path);
  if (!published_->Ok()) {
    error = published_->Error();
    published_.reset();
    return false;
  }
  paced_.emplace(2, 1);
  return true;
}

}  // namespace sim
