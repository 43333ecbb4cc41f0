#include "Demo.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <cstring>

#include "SimulatedWorld.h"
#include "ZolviControl.h"
#include "platform/win/Clock.h"
#include "platform/win/Folders.h"

extern char** environ;

namespace demo {
namespace {

constexpr double kSimulatedTimeScale = 0.05;

// Whether a supported cable is plugged in, as the client's own search sees it.
bool RealDevicePresent(std::string& port) {
  CZolviControl control;
  char name[64] = {};
  if (control.SerchDeviceswithoutHWND(name, sizeof name) != 1) return false;
  port = name;
  return true;
}

void SetTimeScale(const DemoOptions& options, bool simulated, std::FILE* out) {
  if (options.speed) {
    plat::SetTimeScale(*options.speed);
  } else if (!std::getenv("TRELM_TIME_SCALE")) {
    // A real device keeps real time; the simulator does not need it.
    plat::SetTimeScale(simulated ? kSimulatedTimeScale : 1.0);
  }
  std::fprintf(out, "    time scale %g\n", plat::TimeScale());
}

void ReadServiceRecord(SimulatedWorld& world, DemoReport& report) {
  report.serviceRequests = world.Service().Requests().size();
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

void PrintSummary(const DemoReport& report, SimulatedWorld* world, std::FILE* out) {
  const RoadReport& road = report.road;
  std::fprintf(out, "[7] summary\n");
  std::fprintf(out, "    device: %.64s %.64s on %s, firmware %.64s, serial %.128s\n", road.identity.deviceKind,
               road.identity.model, road.port.empty() ? "(none)" : road.port.c_str(), road.identity.firmwareVersion,
               road.identity.serialNumber);
  std::fprintf(out, "    read: %d day, %d hour, %d prescription records; uploaded %d day and %d hour records\n",
               road.daysRead, road.hoursRead, road.prescriptionsRead, road.daysUploaded, road.hoursUploaded);
  if (world) {
    std::string commands;
    for (const std::string& c : report.commands) commands += (commands.empty() ? "" : ", ") + c;
    std::fprintf(out, "    fake service: %zu requests (%s)\n", report.serviceRequests,
                 commands.empty() ? "none" : commands.c_str());
    std::fprintf(out, "    fake service received %d upload(s): %s with %d days, %d days of hours, %d prescription days\n",
                 report.uploadsReceived, report.uploadedModel.empty() ? "-" : report.uploadedModel.c_str(),
                 report.uploadedDays, report.uploadedHourDays, report.uploadedPrescriptions);
    world->Device().With([out](sim::PedometerState& s) {
      std::fprintf(out, "    simulator now holds: morning %d-%d %d steps, evening %d-%d %d steps, weight %d, stride %d\n",
                   s.morningBegin, s.morningEnd, s.morningGoal, s.eveningBegin, s.eveningEnd, s.eveningGoal, s.weight,
                   s.stepWidth);
    });
  }
  std::fprintf(out, "    library log: %s/Trelm_New/trelm.NewLog.0\n", plat::AppDataFolder().c_str());
}

// The client program itself, on the display, in this world; returns when it has ended.
int RunClientOnDisplay(std::FILE* out, SimulatedWorld* world, DemoReport& report) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    std::fprintf(out, "    FAILED: --ui needs a display, and DISPLAY is not set\n");
    return 1;
  }
  const std::string client = plat::ProgramFolder() + "/trelm";
  std::fprintf(out, "[2] the client on display %s: %s\n", display, client.c_str());
  std::fprintf(out, "    end it with the tray menu's \"退出\" (or the window manager's close without a tray)\n");
  char scale[32];
  std::snprintf(scale, sizeof scale, "%g", plat::TimeScale());
  ::setenv("TRELM_TIME_SCALE", scale, 1);
  ::unsetenv("TRELM_TEST");
  pid_t pid = 0;
  char* argv[] = {const_cast<char*>(client.c_str()), nullptr};
  if (posix_spawn(&pid, client.c_str(), nullptr, nullptr, argv, environ) != 0) {
    std::fprintf(out, "    FAILED: the client could not be started\n");
    return 1;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (world) ReadServiceRecord(*world, report);
  std::fprintf(out, "[3] the client ended (%s %d)\n", WIFEXITED(status) ? "exit code" : "signal",
               WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
  if (world) std::fprintf(out, "    fake service: %zu requests\n", report.serviceRequests);
  std::fprintf(out, "    client log: %s/Trelm_New/trelm.NewLog.0\n", plat::AppDataFolder().c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int RunDemo(const DemoOptions& options, std::FILE* out, DemoReport& report) {
  report = DemoReport{};
  std::fprintf(out, "[1] setting up\n");
  bool simulated = options.source == DeviceSource::Simulated;
  if (options.source != DeviceSource::Simulated) {
    std::string port;
    if (RealDevicePresent(port)) {
      std::fprintf(out, "    a supported cable is plugged in on %s: using it and the real service\n", port.c_str());
    } else if (options.source == DeviceSource::Real) {
      std::fprintf(out, "    FAILED: no pedometer cable is plugged in (looked for the supported USB-serial cables)\n");
      return 1;
    } else {
      simulated = true;
      std::fprintf(out, "    no real device plugged in: using the pedometer simulator and the fake service\n");
    }
  }
  report.simulated = simulated;

  SimulatedWorld world;
  if (simulated) {
    std::string error;
    if (!world.MakeHome(error)) {
      std::fprintf(out, "    FAILED: %s\n", error.c_str());
      return 1;
    }
    if (options.keepHome) world.KeepHome();
    std::fprintf(out, "    private settings, log and device folder %s%s\n", world.Home().c_str(),
                 options.keepHome ? " (kept)" : "");
    SetTimeScale(options, true, out);
    if (!world.Start(options.model, options.firmware, out, error)) {
      std::fprintf(out, "    FAILED: %s\n", error.c_str());
      return 1;
    }
  } else {
    SetTimeScale(options, false, out);
    // The client makes its log folder at start-up.
    plat::MakeFolders(plat::AppDataFolder() + "/Trelm_New");
  }

  if (options.ui) return RunClientOnDisplay(out, simulated ? &world : nullptr, report);

  const bool done = RunPedometerRoad(out, report.road, options.libraryFolder);
  if (simulated) ReadServiceRecord(world, report);
  PrintSummary(report, simulated ? &world : nullptr, out);
  if (!done) {
    std::fprintf(out, "demo FAILED: %s\n", report.road.failure.c_str());
    return 1;
  }
  if (simulated && report.uploadsReceived == 0) {
    std::fprintf(out, "demo FAILED: the fake service received no upload\n");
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
  // The libraries chatter on the console about every byte; the demo's own account goes
  // to the real standard output and theirs away, unless asked for.
  std::fflush(stdout);
  std::FILE* out = stdout;
  if (!options.verbose) {
    const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int console = sink < 0 ? -1 : ::dup(STDOUT_FILENO);
    std::FILE* own = console < 0 ? nullptr : ::fdopen(console, "w");
    if (own) {
      std::setvbuf(own, nullptr, _IOLBF, 0);
      ::dup2(sink, STDOUT_FILENO);
      out = own;
    } else if (console >= 0) {
      ::close(console);
    }
    if (sink >= 0) ::close(sink);
  }
  DemoReport report;
  const int status = RunDemo(options, out, report);
  std::fflush(out);
  return status;
}

}  // namespace demo
