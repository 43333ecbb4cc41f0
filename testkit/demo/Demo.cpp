#include "Demo.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "ClientMessages.h"
#include "ClientProcess.h"
#include "DemoDevices.h"
#include "DeviceActivity.h"
#include "PrivateDisplay.h"
#include "SimulatedWorld.h"
#include "platform/win/Clock.h"
#include "platform/win/Folders.h"
#include "platform/win/RuleBreach.h"
#include "platform/win/SharedClock.h"

namespace demo {
namespace {

// Ctrl-C or a termination: the waits end, and the client and the world go with the demo.
std::atomic<bool> g_interrupted{false};

void OnInterrupt(int) { g_interrupted = true; }

double TimeScale(const DemoOptions& options) {
  if (options.speed) return *options.speed;
  // A user trying the client sees it at its own pace.
  if (options.ui) return 1;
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

// The screenshots' folder, made; only the demo's own files in it go, those of an
// earlier run that this one may not write again.
bool PrepareShots(const DemoOptions& options, std::string& folder, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code failed;
  fs::path path = options.shots.empty() ? fs::path(plat::ProgramFolder()) / kShotsFolder : fs::path(options.shots);
  path = fs::weakly_canonical(fs::absolute(path), failed);
  fs::create_directories(path, failed);
  if (failed || !fs::is_directory(path)) {
    error = "cannot make the screenshots' folder " + path.string();
    return false;
  }
  folder = path.string();
  for (const auto& entry : fs::directory_iterator(path, failed)) {
    const std::string name = entry.path().filename().string();
    // "00-start.png", "01-serial.png", ...
    const bool ours = name.size() > 7 && std::isdigit(static_cast<unsigned char>(name[0])) &&
                      std::isdigit(static_cast<unsigned char>(name[1])) && name[2] == '-' &&
                      entry.path().extension() == ".png";
    if (ours) fs::remove(entry.path(), failed);
  }
  return true;
}

// The middle of the success notice's "确定", from the notice's top left.
constexpr int kNoticeOkX = 197, kNoticeOkY = 159;

// Pictures the client's windows once a window titled `shown` is there, none titled `gone`
// (unless empty), and the screen has settled; the file's path, empty when none was written.
std::string TakeShot(PrivateDisplay& display, ClientProcess& client, const std::string& folder,
                     const std::string& name, const std::wstring& shown, const std::wstring& gone, int timeoutSeconds,
                     std::FILE* out, bool* settledOut = nullptr) {
  // A screen that never settles costs a minute at most: the picture is taken all the same.
  const bool settled = display.WaitUntilSettled(shown, gone, std::min(timeoutSeconds, 60) * 1000,
                                                [&] { return g_interrupted || !client.Running(); });
  if (settledOut) *settledOut = settled;
  const std::string path = folder + "/" + name + ".png";
  std::string error;
  if (!display.SavePng(path, error)) {
    std::fprintf(out, "    no screenshot: %s\n", error.c_str());
    return {};
  }
  std::fprintf(out, "    screenshot %s%s\n", path.c_str(), settled ? "" : " (taken before the screen settled)");
  return path;
}

}  // namespace

int RunDemo(const DemoOptions& options, std::FILE* out, DemoReport& report) {
  report = DemoReport{};
  std::vector<const DeviceKind*> kinds;
  for (const std::string& name : options.devices)
    if (const DeviceKind* kind = FindDeviceKind(name)) kinds.push_back(kind);
  if (options.devices.empty())
    for (const DeviceKind& kind : DeviceKinds()) kinds.push_back(&kind);

  std::fprintf(out, "[1] setting up\n");
  std::string error;
  // A client that is not there ends the run before anything of the last one is cleared.
  const std::string program = options.client.empty() ? plat::ProgramFolder() + "/trelm" : options.client;
  if (!ClientProcess::Present(program, error)) {
    std::fprintf(out, "    FAILED: %s\n", error.c_str());
    return 1;
  }
  SimulatedWorld world;
  if (!world.MakeHome(error)) {
    std::fprintf(out, "    FAILED: %s\n", error.c_str());
    return 1;
  }
  if (options.keepHome) world.KeepHome();
  std::fprintf(out, "    private settings, log and device folder %s%s\n", world.Home().c_str(),
               options.keepHome ? " (kept)" : "");
  // Under test the client's threading rules are checked: what it broke is written here,
  // unless a test program that started the demo reads it itself.
  const char* named = std::getenv(plat::rules::kBreachLogVariable);
  const std::string breaches =
      plat::rules::ChecksOn() && !(named && *named) ? world.Home() + "/rule-breaches" : std::string();
  if (!breaches.empty()) ::setenv(plat::rules::kBreachLogVariable, breaches.c_str(), 1);
  const double scale = TimeScale(options);
  plat::SetTimeScale(scale);
  std::fprintf(out, "    time scale %g\n", scale);
  if (options.ui && (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))) {
    std::fprintf(out, "    FAILED: --ui needs a display, and DISPLAY is not set\n");
    return 1;
  }
  // The client's own display, started before anything else opens files a server would inherit.
  PrivateDisplay display;
  bool onDisplay = false;
  std::string shots;
  if (!options.ui) {
    onDisplay = display.Start(error);
    if (onDisplay && !PrepareShots(options, shots, error)) onDisplay = false;
    if (onDisplay)
      std::fprintf(out, "    the client's own display %s (Xvfb %dx%d), screenshots go to %s\n", display.Name().c_str(),
                   PrivateDisplay::kWidth, PrivateDisplay::kHeight, shots.c_str());
    else
      std::fprintf(out, "    no screenshots: %s; the client runs without a display\n", error.c_str());
  }
  if (!world.Start(out, error)) {
    std::fprintf(out, "    FAILED: %s\n", error.c_str());
    return 1;
  }
  // Every device is made before the client starts: a kind the simulators lack ends the demo here.
  std::vector<std::unique_ptr<DemoDevice>> devices;
  for (const DeviceKind* kind : kinds) {
    devices.push_back(kind->make(options, error));
    if (!devices.back()) {
      std::fprintf(out, "    FAILED: %s\n", error.c_str());
      return 1;
    }
  }

  // Headless, the client's clock follows the demo's, which stands still while a simulated
  // device works on what the client sent: a loaded machine that is slow to run a simulator
  // closes none of the client's reply windows. On the user's display it keeps real time.
  const std::string clockFile = options.ui ? std::string() : world.Home() + "/program-clock";
  std::optional<plat::ClockPublisher> published;
  std::optional<sim::PacedClock> paced;
  if (!clockFile.empty()) {
    published.emplace(clockFile);
    if (!published->Ok()) {
      std::fprintf(out, "    FAILED: %s\n", published->Error().c_str());
      return 1;
    }
    // A step each millisecond of real time at the most.
    paced.emplace(std::max<std::int64_t>(2, static_cast<std::int64_t>(std::ceil(1.0 / scale))));
  }

  if (onDisplay) ::setenv("DISPLAY", display.Name().c_str(), 1);
  const std::string where =
      options.ui || onDisplay ? "on display " + std::string(std::getenv("DISPLAY")) : std::string("headless");
  std::fprintf(out, "[2] the client %s, %s\n", program.c_str(), where.c_str());
  ClientProcess client;
  if (!client.Start(program, !options.ui && !onDisplay, scale, clockFile, !options.verbose, error)) {
    std::fprintf(out, "    FAILED: %s\n", error.c_str());
    return 1;
  }
  if (!client.WaitForMainWindow(60000)) {
    client.End();
    std::fprintf(out, "    FAILED: the client showed no main window (%s)\n", client.Status().c_str());
    return 1;
  }
  std::fprintf(out, "    its main window is up\n");
  // Every screenshot taken is listed in the report; empty: none written.
  auto shoot = [&](const std::string& name, const std::wstring& shown, const std::wstring& gone,
                   bool* settled = nullptr) {
    std::string shot = TakeShot(display, client, shots, name, shown, gone, options.timeoutSeconds, out, settled);
    if (!shot.empty()) report.screenshots.push_back(shot);
    return shot;
  };
  if (onDisplay) shoot("00-start", kMainWindowTitle, kNoticeTitle);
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
    if (onDisplay) {
      char name[64];
      std::snprintf(name, sizeof name, "%02zu-%s", i + 1, kind.name);
      const std::string main = name;
      // The success notice over the main window; then, answered as a user would, the main
      // window with its status. A road that failed: the screen as it stands.
      std::vector<std::string> taken;
      if (road.road.success) {
        taken.push_back(shoot(main + "-notice", kNoticeTitle, L""));
        if (!display.Click(kNoticeTitle, kNoticeOkX, kNoticeOkY))
          std::fprintf(out, "    the success notice could not be answered\n");
      }
      // A window the road leaves over the main window is waited for and pictured with it.
      const bool over = road.road.success && kind.over;
      bool settled = false;
      taken.push_back(
          shoot(main, over ? kind.over : kMainWindowTitle, road.road.success ? kNoticeTitle : L"", &settled));
      road.overShown = over && settled;
      if (road.overShown) std::fprintf(out, "    %s stands over the main window\n", kind.overTitle);
      for (const std::string& shot : taken)
        if (!shot.empty()) road.screenshots.push_back(shot);
    }
    report.roads.push_back(road);
    // On the user's display the last device stays plugged in while they look.
    if (options.ui && i + 1 == kinds.size()) break;
    const std::string unplugged = Stamp(std::time(nullptr));
    devices[i]->Unplug();
    if (!Uploaded(road)) break;
    if (i + 1 < kinds.size() && !WaitForIdle(world, client, unplugged, options.timeoutSeconds)) {
      std::fprintf(out, "    FAILED: the client did not go back to idle after the device was unplugged\n");
      break;
    }
  }

  if (options.ui && client.Running()) {
    std::fprintf(out,
                 "    the client runs on your display, the last device plugged in. When you have seen enough, end it\n"
                 "    with \"退出\" in its tray icon's menu (right click), or where your desktop shows no tray, with\n"
                 "    your window manager's close (Alt+F4, or its task bar entry's menu): there the window's own\n"
                 "    \"×\" only minimises it. Ctrl-C here ends it too.\n");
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
  if (!report.screenshots.empty()) {
    std::fprintf(out, "    screenshots:\n");
    for (const std::string& shot : report.screenshots) std::fprintf(out, "      %s\n", shot.c_str());
  } else {
    std::fprintf(out, "    screenshots: none%s\n", options.ui ? " (--ui: the client was on your display)" : "");
  }
  if (uploaded != static_cast<int>(kinds.size())) {
    std::fprintf(out, "demo FAILED: %d of %zu devices uploaded\n", uploaded, kinds.size());
    return 1;
  }
  if (!breaches.empty()) {
    std::ifstream broken(breaches, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(broken)), std::istreambuf_iterator<char>());
    if (!text.empty()) {
      std::fprintf(out, "demo FAILED: the client broke its threading rules:\n%s", text.c_str());
      return 1;
    }
  }
  std::fprintf(out, "demo OK: %d of %zu devices uploaded\n", uploaded, kinds.size());
  return 0;
}

int DemoMain(int argc, char** argv) {
  DemoOptions options;
  std::string error;
  if (!ParseDemoOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    if (!error.empty()) std::fprintf(stderr, "trelm-demo: %s\n", error.c_str());
    std::fputs(DemoUsage().c_str(), error.empty() ? stdout : stderr);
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
