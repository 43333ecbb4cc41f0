// Reads each device fully on each route and prints the wall time as a ratio to the floor
// of the fixed pauses (Floors.h). Goal: at most 1.10; exits non-zero when a read fails,
// misses the goal or falls below its floor.
#include "HealthReadBench.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "Floors.h"
#include "platform/win/Clock.h"

namespace {
constexpr double kGoal = 1.10;
}  // namespace

int main() {
  char folder[] = "/tmp/trelm-bench-XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) ::setenv(name, folder, 1);
  ::setenv("TRELM_DEVICE_TABLE", (std::string(folder) + "/table").c_str(), 1);
  plat::SetTimeScale(1.0);
  int missed = 0;
  for (const ReadLeg& leg : MakeLegs()) {
    const auto begin = std::chrono::steady_clock::now();
    const int count = leg.run();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    const bool ok = count == leg.expected;
    const bench::Verdict verdict = bench::Judge(ms, leg.floorMs, kGoal);
    std::printf("%-28s %s: %5d readings, %7.0f ms, floor %7.0f ms, ratio %.3f (goal <= %.2f) %s\n", leg.name,
                ok ? "ok" : "FAILED", count, ms, leg.floorMs, ms / leg.floorMs, kGoal, bench::VerdictText(verdict));
    if (!ok || verdict != bench::Verdict::kMet) ++missed;
  }
  return missed == 0 ? 0 : 2;
}
