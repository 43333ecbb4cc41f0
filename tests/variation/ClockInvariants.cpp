// The device clocks at the end of a run. The client sets a device's clock from the
// service's time, moved on by the program clock since the answer: a PC whose owner set its
// date back or forward, or changed its zone, must not show in any device. The simulated
// devices' clocks stand where they were set (or made, near the run's start), so a clock
// set right is at most the run's length from the true time at its end.
#include <cstdio>
#include <cstdlib>
#include <ctime>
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

}  // namespace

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
