/*
 * Checks a finished run for devices that had another in reach: it works out anew, from the
 * strengths each link kept, which place the client should have chosen, then holds the adapter's
 * links, the orders taken, the uploads and the binds against that. Each breach becomes one line of
 * text, and an empty result means the rule held.
 */
#include "Twins.h"

#include <algorithm>
#include <set>

namespace variation {
namespace {

std::string Named(int n) { return "device " + std::to_string(n); }

std::string StrengthsLine(const std::vector<int>& strengths) {
  std::string text;
  for (int s : strengths) text += (text.empty() ? "" : " ") + std::to_string(s);
  return text;
}

}  // namespace

// Strict comparison keeps the earlier of equals: 40 25 25 gives place 1. A first 0 stays chosen,
// since no strength is below it: 0 30 gives place 0. An empty list also gives 0, so the caller
// skips those.
int ChosenPlace(const std::vector<int>& strengths) {
  int best = 0;
  for (std::size_t i = 1; i < strengths.size(); ++i)
    if (strengths[i] != 0 && strengths[i] < strengths[static_cast<std::size_t>(best)]) best = static_cast<int>(i);
  return best;
}

std::vector<std::string> LinkedTheChosen(const RunRecord& run) {
  std::vector<std::string> found;
  for (VariedDevice* d : run.devices) {
    const std::vector<VariedDevice::InReach> near = d->InReachDevices();
    if (near.size() < 2) continue;
    const int n = d->Identity();
    // Both in reach, the places are those of the first road's scan; alone, it is first.
    const auto at = [&](const sim::AdapterOrders::Link& link, int place) {
      return link.strengths.size() >= near.size() ? near[static_cast<std::size_t>(place)].identity : n;
    };
    // Gathered over all the device's links: with devices 1 and 6 near, strengths 40 25 add device
    // 6, and a later scan of 30 alone adds device 1.
    std::set<int> chosen;
    for (const sim::AdapterOrders::Link& link : d->AdapterLinks()) {
      if (link.strengths.empty()) continue;  // no scan before it: no choice to keep
      const int place = ChosenPlace(link.strengths);
      chosen.insert(at(link, place));
      if (link.index != place)
        found.push_back(Named(n) + "'s adapter linked the device at place " + std::to_string(link.index + 1) + " (" +
                        Named(at(link, link.index)) + ") where the client chose place " + std::to_string(place + 1) +
                        " (" + Named(at(link, place)) + ") by the strengths " + StrengthsLine(link.strengths));
    }
    bool pressed = false;
    // The event carries the number of the plugged device, n, even where the records sent again are
    // the near one's.
    for (const Event& e : run.events)
      pressed = pressed || (e.device == n && e.kind == Event::Fired &&
                            e.value == static_cast<long long>(Planned::UploadPressed));
    for (const VariedDevice::InReach& other : near) {
      int uploads = 0;
      for (const ServiceWorld::Upload& u : run.uploads) uploads += u.identity == other.identity ? 1 : 0;
      if (chosen.count(other.identity)) {
        // The other one is near for one road: its records go up once, unless the user asked again.
        if (other.identity != n && uploads > 1 && !pressed)
          found.push_back("the service took " + std::to_string(uploads) + " uploads of " + Named(other.identity) +
                          ", near for one road");
        continue;
      }
      // From here on the device was chosen in no link, so a single order, upload or bind is a
      // breach, the plugged device's own included.
      if (other.orders > 0)
        found.push_back(Named(other.identity) + " took " + std::to_string(other.orders) +
                        " orders, though the client never chose it");
      if (uploads > 0)
        found.push_back("the service took records of " + Named(other.identity) + ", which the client never chose");
      if (std::count(run.bound.begin(), run.bound.end(), other.identity))
        found.push_back(Named(other.identity) + " was bound to the account, though the client never chose it");
    }
  }
  return found;
}

}  // namespace variation
