#include "Demo.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "ClientProcess.h"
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

void ReadServiceRecord(SimulatedWorld& world, DemoReport& report) {
  report.commands.clear();
  report.uploadsReceived = 0;
  for (const fake::JsonRequest& request : world.Json().Requests()) {
    report.commands.push_back(request.command);
    if (request.command != "pcUploadData") continue;
    ++report.uploadsReceived;
    if (!request.parsed) continue;
    report.uploadedDays = static_cast<int>(request.json["listday"].size());
    report.uploadedHourDays = static_cast<int>(request.json["listhour"].size());
    report.uploadedPrescriptions = static_cast<int>(request.json["listRecipeData"].size());
    report.uploadedModel = request.json["deviceType"].asString();
  }
}

// Waits (real time) until the client's log tells the road has ended, or the client ends.
bool WaitForRoadEnd(SimulatedWorld& world, ClientProcess& client, int timeoutSeconds, RoadOutcome& road) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  for (;;) {
    road = ReadRoadOutcome(world.ClientLog());
    if (road.ended) return true;
    if (!client.Running() || g_interrupted || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void PrintRoadEnd(const RoadOutcome& road, std::FILE* out) {
  if (road.success)
    std::fprintf(out, "    the client showed its success notice\n");
  else if (!road.failure.empty())
    std::fprintf(out, "    the road failed: %s\n", road.failure.c_str());
}

void PrintSummary(const DemoReport& report, SimulatedWorld& world, bool homeKept, std::FILE* out) {
  const RoadOutcome& road = report.road;
  std::fprintf(out, "[4] outcome\n");
  std::fprintf(out, "    device: %s\n", road.device.empty() ? "(not identified)" : road.device.c_str());
  std::string states;
  for (const std::string& s : road.states) states += (states.empty() ? "" : " > ") + s;
  std::fprintf(out, "    client states: %s\n", states.c_str());
  std::string commands;
  for (const std::string& c : report.commands) commands += (commands.empty() ? "" : ", ") + c;
  std::fprintf(out, "    fake service: %s\n", commands.empty() ? "no commands" : commands.c_str());
  std::fprintf(out, "    fake service received %d upload(s): %s with %d days, %d days of hours, %d prescription days\n",
               report.uploadsReceived, report.uploadedModel.empty() ? "-" : report.uploadedModel.c_str(),
               report.uploadedDays, report.uploadedHourDays, report.uploadedPrescriptions);
  std::fprintf(out, "    client: %s\n", report.client.c_str());
  if (homeKept) std::fprintf(out, "    client log: %s/Trelm_New/trelm.NewLog.0\n", world.Home().c_str());
  PrintRoadEnd(road, out);
}

}  // namespace

int RunDemo(const DemoOptions& options, std::FILE* out, DemoReport& report) {
  report = DemoReport{};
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
  if (!world.Start(options.model, options.firmware, out, error)) {
    std::fprintf(out, "    FAILED: %s\n", error.c_str());
    return 1;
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

  std::fprintf(out, "[3] the device road\n");
  if (!world.Plug(out, error)) {
    std::fprintf(out, "    FAILED: %s\n", error.c_str());
    return 1;
  }
  if (options.ui) std::fprintf(out, "    end the client with the tray menu's \"退出\" when you have seen enough\n");
  const bool ended = WaitForRoadEnd(world, client, options.ui ? 24 * 3600 : options.timeoutSeconds, report.road);
  if (options.ui) {
    if (ended) PrintRoadEnd(report.road, out);
    while (client.Running() && !g_interrupted) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    client.End();
    report.road = ReadRoadOutcome(world.ClientLog());
  } else {
    client.End();
  }
  report.client = client.Status();
  ReadServiceRecord(world, report);
  PrintSummary(report, world, options.keepHome, out);
  if (!ended && !report.road.ended) {
    std::fprintf(out, "demo FAILED: the road did not end (%s)\n",
                 g_interrupted ? "interrupted" : options.ui ? "the client was closed first" : "time-out");
    return 1;
  }
  if (!report.road.success) {
    std::fprintf(out, "demo FAILED: the road ended without the success notice\n");
    return 1;
  }
  if (report.uploadsReceived != 1) {
    std::fprintf(out, "demo FAILED: the fake service received %d uploads, not one\n", report.uploadsReceived);
    return 1;
  }
  std::fprintf(out, "demo OK\n");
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
