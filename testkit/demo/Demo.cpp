#include "Demo.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "ClientProcess.h"
#include "DemoDevices.h"
#include "SimulatedWorld.h"
#include "platform/win/Clock.h"
#include "platform/win/Folders.h"

namespace demo {
namespace {

// Ctrl-C or a termination: the waits end, and the client and the world go with the demo.
std::atomic<bool> g_interrupted{false};

void OnInterrupt(int) { g_interrupted = true; }

double TimeScale(const DemoOptions& options) {
  if (options.speed) return *options.speed;
  if (const char* text = std::getenv("TRELM_TIME_SCALE")) {
    const double scale = std::atof(text);
    if (scale > 0) return scale;
  }
  return kDefaultTimeScale;
}

// The local time as the client's log stamps its lines.
std::string Stamp(std::time_t at) {
  std::tm t{};
  ::localtime_r(&at, &t);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &t);
  return text;
}

// A stamp that no line of the road before has: the clock's next second.
std::string NextSecond() {
  const std::time_t now = std::time(nullptr);
  while (std::time(nullptr) == now) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return Stamp(now + 1);
}

// Waits (real time) until the client's log from `since` on tells the road has ended, or the client ends.
bool WaitForRoadEnd(SimulatedWorld& world, ClientProcess& client, const std::string& since, int timeoutSeconds,
                    RoadOutcome& road) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  for (;;) {
    road = ReadRoadOutcome(world.ClientLog(), since);
    if (road.ended) return true;
    if (!client.Running() || g_interrupted || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Waits (real time) until the client logs its idle state from `since` on: the device's
// removal has been handled and the next one may come.
bool WaitForIdle(SimulatedWorld& world, ClientProcess& client, const std::string& since, int timeoutSeconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  for (;;) {
    const RoadOutcome seen = ReadRoadOutcome(world.ClientLog(), since);
    if (std::find(seen.states.begin(), seen.states.end(), "ZolviIdleState 0") != seen.states.end()) return true;
    if (!client.Running() || g_interrupted || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void PrintRoad(const DeviceKind& kind, const RoadReport& road, std::FILE* out) {
  std::fprintf(out, "    device: %s\n", road.road.device.empty() ? "(not identified)" : road.road.device.c_str());
  std::string states;
  for (const std::string& s : road.road.states) states += (states.empty() ? "" : " > ") + s;
  std::fprintf(out, "    client states: %s\n", states.c_str());
  std::fprintf(out, "    fake service received %d %s\n", road.uploads, kind.upload);
  if (road.road.success)
    std::fprintf(out, "    the client showed its success notice\n");
  else if (!road.road.failure.empty())
    std::fprintf(out, "    the road failed: %s\n", road.road.failure.c_str());
  else
    std::fprintf(out, "    the road did not end\n");
}

bool Uploaded(const RoadReport& road) { return road.road.success && road.uploads == 1; }

}  // namespace

int RunDemo(const DemoOptions& options, std::FILE* out, DemoReport& report) {
  report = DemoReport{};
  std::vector<const DeviceKind*> kinds;
  for (const std::string& name : options.devices)
    if (const DeviceKind* kind = FindDeviceKind(name)) kinds.push_back(kind);
  if (options.devices.empty())
    for (const DeviceKind& kind : DeviceKinds()) kinds.push_back(&kind);

  std::fprintf(out, "[1] setting up\n");
  SimulatedWorld world;
  std::string error;
  if (!world.MakeHome(error)) {
    std::fprintf(out, "    FAILED: %s\n", error.c_str());
    return 1;
  }
  if (options.keepHome) world.KeepHome();
  std::fprintf(out, "    private settings, log and device folder %s%s\n", world.Home().c_str(),
               options.keepHome ? " (kept)" : "");
  const double scale = TimeScale(options);
  plat::SetTimeScale(scale);
  std::fprintf(out, "    time scale %g\n", scale);
  if (options.ui && (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))) {
    std::fprintf(out, "    FAILED: --ui needs a display, and DISPLAY is not set\n");
    return 1;
  }
  if (!world.Start(out, error)) {
    std::fprintf(out, "    FAILED: %s\n", error.c_str());
    return 1;
  }
  // Every device is made before the client starts: a kind the simulators lack ends the demo here.
  std::vector<std::unique_ptr<DemoDevice>> devices;
  for (const DeviceKind* kind : kinds) {
    devices.push_back(kind->make(world, options, error));
    if (!devices.back()) {
      std::fprintf(out, "    FAILED: %s\n", error.c_str());
      return 1;
    }
  }

  const std::string program = options.client.empty() ? plat::ProgramFolder() + "/trelm" : options.client;
  std::fprintf(out, "[2] the client %s, %s\n", program.c_str(),
               options.ui ? ("on display " + std::string(std::getenv("DISPLAY"))).c_str() : "headless");
  ClientProcess client;
  if (!client.Start(program, !options.ui, scale, !options.verbose, error)) {
    std::fprintf(out, "    FAILED: %s\n", error.c_str());
    return 1;
  }
  if (!client.WaitForMainWindow(60000)) {
    client.End();
    std::fprintf(out, "    FAILED: the client showed no main window (%s)\n", client.Status().c_str());
    return 1;
  }
  std::fprintf(out, "    its main window is up\n");
  report.log = world.Home() + "/Trelm_New/trelm.NewLog.0";

  for (std::size_t i = 0; i < kinds.size() && !g_interrupted; ++i) {
    const DeviceKind& kind = *kinds[i];
    std::fprintf(out, "[%zu] the device road: %s\n", i + 3, kind.title);
    RoadReport road;
    road.kind = kind.name;
    const std::string since = NextSecond();
    const int before = world.Received(kind.upload);
    if (!devices[i]->Plug(out, error)) {
      std::fprintf(out, "    FAILED: %s\n", error.c_str());
      report.roads.push_back(road);
      break;
    }
    WaitForRoadEnd(world, client, since, options.timeoutSeconds, road.road);
    road.uploads = world.Received(kind.upload) - before;
    PrintRoad(kind, road, out);
    report.roads.push_back(road);
    const std::string unplugged = Stamp(std::time(nullptr));
    devices[i]->Unplug();
    if (!Uploaded(road)) break;
    if (i + 1 < kinds.size() && !WaitForIdle(world, client, unplugged, options.timeoutSeconds)) {
      std::fprintf(out, "    FAILED: the client did not go back to idle after the device was unplugged\n");
      break;
    }
  }

  if (options.ui && client.Running()) {
    std::fprintf(out, "    end the client with the tray menu's \"退出\" when you have seen enough\n");
    while (client.Running() && !g_interrupted) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  client.End();
  report.client = client.Status();
  for (const fake::JsonRequest& request : world.Json().Requests()) report.commands.push_back(request.command);

  std::fprintf(out, "[%zu] outcome\n", kinds.size() + 3);
  int uploaded = 0;
  for (const RoadReport& road : report.roads) {
    std::fprintf(out, "    %-8s %s\n", road.kind.c_str(),
                 Uploaded(road) ? "uploaded" : road.road.failure.empty() ? "FAILED" : ("FAILED: " + road.road.failure).c_str());
    uploaded += Uploaded(road);
  }
  std::string commands;
  for (const std::string& c : report.commands) commands += (commands.empty() ? "" : ", ") + c;
  std::fprintf(out, "    fake service JSON commands: %s\n", commands.empty() ? "none" : commands.c_str());
  std::fprintf(out, "    client: %s\n", report.client.c_str());
  std::fprintf(out, "    client log: %s (each upload moves it into trelmNewAllLog.txt beside it)%s\n",
               report.log.c_str(), options.keepHome ? "" : ", removed with the private folder: --keep-home keeps it");
  if (uploaded != static_cast<int>(kinds.size())) {
    std::fprintf(out, "demo FAILED: %d of %zu devices uploaded\n", uploaded, kinds.size());
    return 1;
  }
  std::fprintf(out, "demo OK: %d of %zu devices uploaded\n", uploaded, kinds.size());
  return 0;
}

int DemoMain(int argc, char** argv) {
  DemoOptions options;
  std::string error;
  if (!ParseDemoOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    if (!error.empty()) std::fprintf(stderr, "trelm-demo: %s\n", error.c_str());
    std::fputs(DemoUsage(), error.empty() ? stdout : stderr);
    return error.empty() ? 0 : 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  DemoReport report;
  const int status = RunDemo(options, stdout, report);
  std::fflush(stdout);
  return status;
}

}  // namespace demo
