#include "PublishedClock.h"

namespace sim {

bool PublishedClock::Start(const std::string& path, std::string& error) {
  published_.emplace(path);
  if (!published_->Ok()) {
    error = published_->Error();
    published_.reset();
    return false;
  }
  paced_.emplace();
  return true;
}

}  // namespace sim
