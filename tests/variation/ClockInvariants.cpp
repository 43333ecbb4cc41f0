// The device clocks, all through a run and at its end. The client sets a device's clock
// from the service's time, moved on by the program clock since the answer: a PC whose owner
// set its date back or forward, or changed its zone, must not show in any device, nor may
// another device's road write its clock in its own bytes. The simulated devices' clocks
// stand where they were set (or made, near the run's start), so a clock set right is at
// most the run's length from the true time.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "ChinaClock.h"
#include "Invariants.h"

namespace variation {
namespace {

// Longer than any run takes, shorter than the least the plan sets a PC's date by.
constexpr std::int64_t kClockSlackSeconds = 30 * 60;

std::string ChinaText(std::int64_t seconds) {
  const std::tm t = sim::ChinaTime(seconds);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

// A clock that moved by more than this between two looks was set (the simulated clocks
// stand where they were set).
constexpr std::int64_t kSetSeconds = 120;
// The orders of a device after a setting far from the true time within which a group of
// orders (a record closed, the date, the time) comes back to it.
constexpr long long kGroupOrders = 3;

std::string Minutes(std::int64_t seconds) { return std::to_string(seconds / 60) + " minutes"; }

}  // namespace

std::vector<std::string> ClocksNeverSetWrong(const RunRecord& run) {
  std::vector<std::string> found;
  if (!run.plan) return found;
  // A step of the PC's program clock moves the service's time the client counts on.
  std::int64_t allowed = kClockSlackSeconds;
  for (const Visit& v : run.plan->visits)
    if (v.clock == ClockKind::Pc) allowed += std::llabs(v.clockStepMs) / 1000 + 1;
  const auto wrong = [&](const Held& h) { return std::llabs(h.clock - h.trueSeconds) > allowed; };
  std::map<int, std::vector<const Held*>> byDevice;
  for (const Held& h : run.held) byDevice[h.device].push_back(&h);
  for (const auto& [n, samples] : byDevice) {
    for (std::size_t i = 1; i < samples.size(); ++i) {
      const Held& h = *samples[i];
      if (h.byWorld || std::llabs(h.clock - samples[i - 1]->clock) <= kSetSeconds || !wrong(h)) continue;
      // Set right again within its group's orders: it was on its way.
      bool back = false;
      for (std::size_t k = i + 1; k < samples.size() && !back; ++k)
        back = samples[k]->order >= 0 && h.order >= 0 && samples[k]->order <= h.order + kGroupOrders && !wrong(*samples[k]);
      if (back) continue;
      found.push_back("device " + std::to_string(n) + "'s clock was set to " + ChinaText(h.clock) +
                      (h.order > 0 ? " by its order " + std::to_string(h.order - 1) : std::string(" by its last orders")) +
                      ", " +
                      Minutes(h.clock - h.trueSeconds) + " from the true time " + ChinaText(h.trueSeconds) +
                      ", and left so");
      break;
    }
  }
  return found;
}

std::vector<std::string> DeviceClocksTrue(const RunRecord& run) {
  std::vector<std::string> found;
  for (std::size_t i = 0; i < run.devices.size(); ++i) {
    // A clock the world set wrong itself may stay so where the client's tolerance keeps it.
    if (i < run.plan->visits.size() && run.plan->visits[i].clock == ClockKind::Device) continue;
    VariedDevice* d = run.devices[i];
    const std::int64_t shown = d->ClockSeconds();
    if (std::llabs(shown - run.endedAt) <= kClockSlackSeconds) continue;
    found.push_back("device " + std::to_string(d->Identity()) + " shows " + ChinaText(shown) + " at the run's end, " +
                    std::to_string((shown - run.endedAt) / 60) + " minutes from the true time " +
                    ChinaText(run.endedAt) + ": its clock was set from the PC's date, not the service's time");
  }
  return found;
}

}  // namespace variation
