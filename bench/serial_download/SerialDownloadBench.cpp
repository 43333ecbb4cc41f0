// Downloads every hour and day packet of the largest serial ring (RX488: 744 hours,
// 31 days) from the simulator, which answers each request once the request and its
// reply would have crossed a 57600-baud line. The floor (Floors.h) of each exchange is
// the pause the protocol prescribes after its request (connect start 100 ms, connect end
// 25 ms, 15 ms a packet) or its line time when longer. Goal: at most 1.10 of the floor;
// exits non-zero when a read fails, a figure misses the goal or falls below its floor.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FactoryOperation.h"
#include "Floors.h"
#include "SerialPedometer.h"
#include "platform/win/Clock.h"

namespace {

constexpr int kCom = 7;
constexpr double kGoal = 1.10;

struct Leg {
  const char* name;
  int kind;
};

// The protocol's pause after a request of this command.
double PauseAfter(int command) {
  switch (command) {
    case 0x20: return 100;  // connect start
    case 0x24: return 25;   // connect end
    case 0x50:
    case 0x52: return 15;   // a packet
    default: return 0;
  }
}

struct Floor {
  double ms = 0, pausesMs = 0, lineMs = 0;
};

Floor FloorOf(const std::vector<sim::SerialPedometer::LineExchange>& exchanges) {
  Floor f;
  for (const auto& e : exchanges) {
    const double pause = PauseAfter(e.command);
    const double line = static_cast<double>(e.requestBytes + e.replyBytes) * bench::kLineMsPerByte;
    f.ms += bench::ExchangeFloorMs(pause, line);
    f.pausesMs += pause;
    f.lineMs += line;
  }
  return f;
}

}  // namespace

int main() {
  char folder[] = "/tmp/trelm-bench-XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) ::setenv(name, folder, 1);
  plat::SetTimeScale(1.0);

  const sim::SimModel* model = sim::FindSimModel("RX488", "0bd101");
  sim::SerialPedometer device(*model, "0bd101");
  device.FillRings(0);
  device.SetLinePacing(true);
  if (!device.Start(kCom)) {
    std::fprintf(stderr, "bench_serial_download: no pseudo-terminal\n");
    return 1;
  }
  IComOperation* op = CFactoryOperation::CreateInstance(GIX_RX488);
  std::vector<CommhosuInfo> records(model->hourRing);

  bool ok = true;
  double totalMs = 0;
  Floor total;
  for (const Leg& leg : {Leg{"hours", 0}, Leg{"days", 1}}) {
    device.ClearLog();
    int count = 0, start = -1;
    const auto begin = std::chrono::steady_clock::now();
    const bool read = op->GetData(kCom, records.data(), &count, leg.kind, &start, "2015/01/01", "00:00:00",
                                  "2015/03/04 10:16:05", "0bd101");
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    const auto exchanges = device.Exchanges();
    const Floor floor = FloorOf(exchanges);
    const bench::Verdict verdict = bench::Judge(ms, floor.ms, kGoal);
    std::printf("%-5s %s: %d records, %zu exchanges, %.0f ms, floor %.0f ms (pauses %.0f, line %.0f), ratio %.3f %s\n",
                leg.name, read ? "ok" : "FAILED", count, exchanges.size(), ms, floor.ms, floor.pausesMs, floor.lineMs,
                ms / floor.ms, bench::VerdictText(verdict));
    ok = ok && read && verdict == bench::Verdict::kMet;
    totalMs += ms;
    total.ms += floor.ms;
  }
  const bench::Verdict verdict = bench::Judge(totalMs, total.ms, kGoal);
  std::printf("full download: %.0f ms, floor %.0f ms, ratio %.3f (goal <= %.2f) %s\n", totalMs, total.ms,
              totalMs / total.ms, kGoal, bench::VerdictText(verdict));
  CFactoryOperation::Release();
  device.Stop();
  return ok && verdict == bench::Verdict::kMet ? 0 : 1;
}
