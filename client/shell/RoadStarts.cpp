/*
 * Keeps the waiting starts in order of arrival and hands out the front one while both counters are
 * zero. Next does not count the start it returns, so the caller reports it with Started, and its
 * end with Ended.
 */
#include "RoadStarts.h"

#include <algorithm>

void CRoadStarts::Request(Worker kind, const RoadDevice& device, bool newRoad) {
  for (RoadStart& start : waiting_) {
    if (start.kind != kind) continue;
    start.device = device;
    // Once set it stays: a waiting new road merged with a mere next step is still a new road.
    start.newRoad = start.newRoad || newRoad;
    return;
  }
  waiting_.push_back({kind, device, newRoad});
}

void CRoadStarts::Drop(const RoadDevice& device) {
  std::erase_if(waiting_, [&](const RoadStart& start) { return start.device == device; });
}

void CRoadStarts::DropAll() { waiting_.clear(); }

std::optional<RoadStart> CRoadStarts::Next() {
  if (running_ > 0 || holds_ > 0 || waiting_.empty()) return std::nullopt;
  RoadStart start = std::move(waiting_.front());
  waiting_.pop_front();
  return start;
}

void CRoadStarts::Started() { ++running_; }

void CRoadStarts::Ended() { running_ = std::max(0, running_ - 1); }

void CRoadStarts::Hold() { ++holds_; }

void CRoadStarts::Release() { holds_ = std::max(0, holds_ - 1); }

bool CRoadStarts::Waiting(Worker kind) const {
  return std::any_of(waiting_.begin(), waiting_.end(), [&](const RoadStart& start) { return start.kind == kind; });
}
