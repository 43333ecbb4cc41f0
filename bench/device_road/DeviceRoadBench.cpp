// The serial pedometer's whole road through the client program: the simulator (RX488,
// its replies paced at 57600 baud) is plugged in once the client's window is up, and the
// time runs to the success notice. The client is headless, logs in by the QR code on
// the way, and uploads to the fake service.
//
// The floor is the library download's floor (every byte on the line at 57600 baud) plus
// the fixed waits on the road: the library's pauses and reply windows, the client's own
// pauses and its progress steps, the login dialog's poll. All of those run on the program
// clock, so they are measured as the part of the road's time that grows with it: a road
// at twice the clock's scale takes them twice, and nothing else of it changes. Goal: the
// road at real time at most 1.05 times its floor.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ClientProcess.h"
#include "DemoDevices.h"
#include "RoadOutcome.h"
#include "SimulatedWorld.h"
#include "platform/win/Clock.h"

namespace {

constexpr int kRuns = 3;
constexpr double kBitsPerByte = 10.0;  // start, 8 data, stop
constexpr double kBaud = 57600.0;
constexpr double kGoal = 1.05;

struct Road {
  double ms = 0;          // plug-in to the success notice
  double lineMs = 0;      // every byte of the road on the line
  bool ok = false;
};

// One road in a world of its own, with the client at `scale`.
Road RunRoad(double scale, std::FILE* quiet) {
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
  pedometer.SetLinePacing(true);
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
  road.lineMs = pedometer.LineBytes() * kBitsPerByte / kBaud * 1000.0;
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
  std::vector<double> real, doubled, line;
  for (int run = 0; run < kRuns; ++run) {
    const Road atOne = RunRoad(1.0, quiet);
    const Road atTwo = RunRoad(2.0, quiet);
    if (!atOne.ok || !atTwo.ok) return 1;
    std::printf("run %d: %.0f ms at real time, %.0f ms at twice the clock, line %.0f ms\n", run, atOne.ms, atTwo.ms,
                atOne.lineMs);
    real.push_back(atOne.ms);
    doubled.push_back(atTwo.ms);
    line.push_back(atOne.lineMs);
  }
  const double roadMs = Median(real);
  const double waitsMs = Median(doubled) - roadMs;
  const double floorMs = waitsMs + Median(line);
  const double ratio = roadMs / floorMs;
  std::printf("plug-in to success notice: %.0f ms; floor %.0f ms (fixed waits %.0f ms, line %.0f ms); ratio %.3f "
              "(goal <= %.2f) %s\n",
              roadMs, floorMs, waitsMs, Median(line), ratio, kGoal, ratio <= kGoal ? "met" : "MISSED");
  // The line time overlaps the pauses, as it does on a real line; against the fixed waits
  // alone the ratio bounds what the client and the libraries add themselves.
  std::printf("against the fixed waits alone: ratio %.3f\n", roadMs / waitsMs);
  std::fclose(quiet);
  return 0;
}
