// Downloads every hour and day packet of the largest serial ring (RX488: 744 hours,
// 31 days) from the simulator, which spends on each reply the time its bytes take at
// 57600 baud. Prints the wall time as a ratio to the floor: the protocol's fixed pauses
// (connect start 100 ms, connect end 25 ms, 15 ms a packet) plus every byte on the line
// at 57600 baud. Goal: at most 1.10.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FactoryOperation.h"
#include "SerialPedometer.h"
#include "platform/win/Clock.h"

namespace {

constexpr int kCom = 7;
constexpr double kBitsPerByte = 10.0;  // start, 8 data, stop
constexpr double kBaud = 57600.0;
constexpr double kConnectPausesMs = 100.0 + 25.0;
constexpr double kPacketPauseMs = 15.0;

struct Leg {
  const char* name;
  int kind;
};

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

  double totalMs = 0, totalFloorMs = 0, totalPausesMs = 0;
  for (const Leg& leg : {Leg{"hours", 0}, Leg{"days", 1}}) {
    device.ClearLog();
    int count = 0, start = -1;
    const auto begin = std::chrono::steady_clock::now();
    const bool ok = op->GetData(kCom, records.data(), &count, leg.kind, &start, "2015/01/01", "00:00:00",
                                "2015/03/04 10:16:05", "0bd101");
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    const auto packets = device.PacketRequests(leg.kind == 0 ? 0x50 : 0x52).size();
    const double floorMs =
        kConnectPausesMs + kPacketPauseMs * packets + device.LineBytes() * kBitsPerByte / kBaud * 1000.0;
    std::printf("%-5s %s: %d records, %zu packets, %zu bytes, %.0f ms, floor %.0f ms, ratio %.3f\n", leg.name,
                ok ? "ok" : "FAILED", count, packets, device.LineBytes(), ms, floorMs, ms / floorMs);
    if (!ok) return 1;
    totalMs += ms;
    totalFloorMs += floorMs;
    totalPausesMs += kConnectPausesMs + kPacketPauseMs * packets;
  }
  const double ratio = totalMs / totalFloorMs;
  std::printf("full download: %.0f ms, floor %.0f ms, ratio %.3f (goal <= 1.10) %s\n", totalMs, totalFloorMs, ratio,
              ratio <= 1.10 ? "met" : "MISSED");
  // The line time overlaps the pauses here, as it does on a real line; against the
  // pauses alone the ratio shows what the library itself adds.
  std::printf("against the fixed pauses alone: ratio %.3f\n", totalMs / totalPausesMs);
  CFactoryOperation::Release();
  device.Stop();
  return 0;
}
