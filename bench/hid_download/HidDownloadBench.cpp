// Downloads the whole hour ring (744 packets, with the 48-packet margin) and the day ring
// of an RX442 double over HID, in both protocols. Prints the wall time as a ratio to the
// floor that the orders' fixed pauses set (Floors.h): 20 ms a packet, plus 300 ms for the
// unlink that ends an hour read. Goal: at most 1.10; exits non-zero when a read fails,
// misses the goal or falls below its floor.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

#include "Floors.h"
#include "HidDevicePath.h"
#include "ZolviHidGixPulicOrder.h"
#include "platform/win/Clock.h"
#include "testkit/sim/rx442_hid/Rx442HidDouble.h"

namespace {

class Orders : public CZolviHidGixPulicOrder {};

struct Leg {
  const char* name;
  int kind;
  int packets;  // requests the read makes
  double extraMs;
};

}  // namespace

int main() {
  char folder[] = "/tmp/trelm-bench-XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) ::setenv(name, folder, 1);
  ::setenv("TRELM_DEVICE_TABLE", (std::string(folder) + "/table").c_str(), 1);
  plat::SetTimeScale(1.0);

  constexpr double kGoal = 1.10;
  double worst = 0;
  bool ok = true;
  for (sim::Rx442Protocol protocol : {sim::Rx442Protocol::Old, sim::Rx442Protocol::New}) {
    sim::Rx442HidDouble device(protocol);
    for (int p = 0; p < sim::Rx442HidDouble::kHourRing; ++p)
      device.PutHour({p, 1704038400 + 3600LL * p, 60, 20, 10, 6000});
    for (int p = 0; p < sim::Rx442HidDouble::kDayRing; ++p) device.PutDay({p, 1704038400 + 86400LL * p, 9000});
    if (!device.Start()) return 1;
    const std::wstring interfacePath = device.InterfacePath();
    HidDevicePath path;
    path.devicePath = interfacePath.c_str();
    Orders orders;
    orders.SetNewProtocol(protocol == sim::Rx442Protocol::New);
    std::vector<CommhosuInfo> records(sim::Rx442HidDouble::kHourRing);

    // Out-of-range start packets ask for the whole ring.
    const Leg legs[] = {{"hours", 0, 744, 300}, {"days", 1, 31, 0}};
    for (const Leg& leg : legs) {
      int count = 0, start = -1;
      const auto begin = std::chrono::steady_clock::now();
      const int done = orders.GixHidUsbGetStepData(path, records.data(), &count, leg.kind, &start, "2024/01/01",
                                                   "00:00:00", "2024/02/15 10:00:00");
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
      const double floor = leg.packets * 20.0 + leg.extraMs;
      const double ratio = ms / floor;
      worst = ratio > worst ? ratio : worst;
      const bench::Verdict verdict = bench::Judge(ms, floor, kGoal);
      ok = ok && done == 1 && verdict == bench::Verdict::kMet;
      std::printf("%s protocol, %s: %d records in %.0f ms, floor %.0f ms, ratio %.3f %s%s\n",
                  protocol == sim::Rx442Protocol::New ? "new" : "old", leg.name, count, ms, floor, ratio,
                  bench::VerdictText(verdict), done == 1 ? "" : " (failed)");
    }
  }
  std::filesystem::remove_all(folder);
  std::printf("worst ratio %.3f (goal <= %.2f) %s\n", worst, kGoal, ok ? "met" : "MISSED");
  return ok ? 0 : 2;
}
