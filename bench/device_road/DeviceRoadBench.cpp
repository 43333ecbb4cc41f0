// The serial pedometer's whole road through the client program: the simulator (RX488)
// is plugged in once the client's window is up, and the time runs to the success notice.
// The client is headless, logs in by the QR code on the way, and uploads to the fake
// service.
//
// The floor is what no road can beat. Its fixed waits (the libraries' pauses and reply
// windows, the client's own pauses and progress steps, the login dialog's poll) all run
// on the program clock, so with the simulator answering at once they are the part of the
// road's time that grows with the clock's scale: a road at three times the scale takes
// them three times, and nothing else of it changes. On the line (57600 baud, the
// simulator's replies paced as the line would carry them) each exchange takes its pause
// or its line time, whichever is longer (Floors.h): what a data packet's exchange needs
// on the line beyond its 15 ms pause adds to the fixed waits. A road below its floor
// shows the floor is wrong and fails the benchmark. Goal: the road at real time at most
// 1.05 times its floor; exits non-zero when a road fails, or the road misses the goal or
// falls below its floor.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ClientProcess.h"
#include "DemoDevices.h"
#include "Floors.h"
#include "RoadOutcome.h"
#include "SimulatedWorld.h"
#include "platform/win/Clock.h"

namespace {

constexpr int kRuns = 3;
constexpr double kGoal = 1.05;
constexpr double kSlowScale = 3.0;
constexpr double kPacketPauseMs = 15.0;

struct Road {
  double ms = 0;          // plug-in to the success notice
  double lineExtraMs = 0;  // what the data packets' exchanges need on the line beyond their pauses
  bool ok = false;
};

// Line time beyond the pause, of the exchanges whose line time can exceed it: the data
// packets (hours, days, prescription results). Every other exchange's frames are short,
// and counting none of them keeps the floor a floor.
double LineBeyondPauses(const std::vector<sim::SerialPedometer::LineExchange>& exchanges) {
  double extra = 0;
  for (const auto& e : exchanges) {
    if (e.command != 0x50 && e.command != 0x52 && e.command != 0x54) continue;
    const double line = static_cast<double>(e.requestBytes + e.replyBytes) * bench::kLineMsPerByte;
    extra += bench::ExchangeFloorMs(kPacketPauseMs, line) - kPacketPauseMs;
  }
  return extra;
}

// One road in a world of its own, with the client at `scale` and the line paced or not.
Road RunRoad(double scale, bool paced, std::FILE* quiet) {
  Road road;
  demo::SimulatedWorld world;
  demo::ClientProcess client;
  std::string error;
  plat::SetTimeScale(1.0);
  const sim::SimModel* model = sim::FindSimModel("RX488", sim::kDefaultFirmware);
  if (!model || !world.MakeHome(error) || !world.Start(quiet, error)) {
    std::fprintf(stderr, "bench_device_road: %s\n", error.empty() ? "no RX488 simulator" : error.c_str());
    return road;
  }
  demo::SerialPedometerDevice device(*model, sim::kDefaultFirmware);
  sim::SerialPedometer& pedometer = device.Simulator();
  if (!client.Start(TRELM_CLIENT, true, scale, "", true, error) || !client.WaitForMainWindow(60000)) {
    std::fprintf(stderr, "bench_device_road: %s\n", error.empty() ? "the client showed no window" : error.c_str());
    return road;
  }
  // The client settles after its start (its own first requests) before the device comes.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  pedometer.SetLinePacing(paced);
  pedometer.ClearLog();
  const auto plugged = std::chrono::steady_clock::now();
  if (!device.Plug(quiet, error)) {
    std::fprintf(stderr, "bench_device_road: %s\n", error.c_str());
    return road;
  }
  demo::RoadOutcome outcome;
  std::size_t seen = 0;
  while (std::chrono::steady_clock::now() - plugged < std::chrono::seconds(300) && client.Running()) {
    const std::string log = world.ClientLog();
    if (log.size() != seen) {
      seen = log.size();
      outcome = demo::ReadRoadOutcome(log);
      if (outcome.ended) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  road.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - plugged).count();
  road.lineExtraMs = LineBeyondPauses(pedometer.Exchanges());
  road.ok = outcome.success && world.Json().Requests("pcUploadData").size() == 1;
  if (!road.ok)
    std::fprintf(stderr, "bench_device_road: the road at scale %g %s\n", scale,
                 outcome.ended ? ("failed: " + outcome.failure).c_str() : "did not end");
  client.End();
  return road;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  std::FILE* quiet = std::fopen("/dev/null", "w");
  if (!quiet) return 1;
  std::vector<double> real, atOne, atSlow, extra;
  for (int run = 0; run < kRuns; ++run) {
    const Road paced = RunRoad(1.0, true, quiet);
    const Road quick = RunRoad(1.0, false, quiet);
    const Road slow = RunRoad(kSlowScale, false, quiet);
    if (!paced.ok || !quick.ok || !slow.ok) return 1;
    std::printf("run %d: %.0f ms on the line; at once %.0f ms at real time, %.0f ms at %g times the clock; the line "
                "beyond the packets' pauses %.0f ms\n",
                run, paced.ms, quick.ms, slow.ms, kSlowScale, paced.lineExtraMs);
    std::fflush(stdout);
    real.push_back(paced.ms);
    atOne.push_back(quick.ms);
    atSlow.push_back(slow.ms);
    extra.push_back(paced.lineExtraMs);
  }
  const double roadMs = Median(real);
  const double waitsMs = (Median(atSlow) - Median(atOne)) / (kSlowScale - 1.0);
  const double floorMs = waitsMs + Median(extra);
  const bench::Verdict verdict = bench::Judge(roadMs, floorMs, kGoal);
  std::printf("plug-in to success notice: %.0f ms; floor %.0f ms (fixed waits %.0f ms, line beyond them %.0f ms); "
              "ratio %.3f (goal <= %.2f) %s\n",
              roadMs, floorMs, waitsMs, Median(extra), roadMs / floorMs, kGoal, bench::VerdictText(verdict));
  std::fclose(quiet);
  return verdict == bench::Verdict::kMet ? 0 : 1;
}
