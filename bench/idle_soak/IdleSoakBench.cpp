// The client idle for an hour and more, as it lives on a desktop all day: on a display of
// its own (Xvfb) with a system tray, against the fake service, first with its main window,
// then with a dialog open over it (the menu's proxy settings), then hidden in the tray.
// Reports the processor time it uses per minute (user and system, all its threads) and
// its resident memory at the start and the end of each phase.
// Goal: below 1 % of one core in every sample; exits non-zero when one misses it. Memory
// should stay flat after the first minutes (reported, not judged).
//
//   bench_idle_soak [--main MIN] [--dialog MIN] [--tray MIN] [--sample SEC] [--shots DIR]
//
// The phases last 25, 20 and 20 minutes unless told (65 in all); --sample is the length of
// one measurement (60 s); --shots writes a picture of the screen as each phase begins.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ClientMessages.h"
#include "ClientProcess.h"
#include "ProcessFigures.h"
#include "PrivateDisplay.h"
#include "SimulatedWorld.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kGoalPercent = 1.0;
// The main window's menu button and close button "×", the third item of its menu
// ("代理服务器", items 30 pixels high) and the proxy dialog's "取消".
constexpr int kMenuX = 720, kMenuY = 14;
constexpr int kCloseX = 782, kCloseY = 14;
constexpr int kProxyItemX = 50, kProxyItemY = 75;
constexpr int kCancelX = 293, kCancelY = 158;
constexpr wchar_t kProxyTitle[] = L"代理设置";

struct Options {
  double mainMinutes = 25, dialogMinutes = 20, trayMinutes = 20;
  int sampleSeconds = 60;
  std::string shots;
};

bool Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return false;
    const char* v = argv[++i];
    if (a == "--main") o.mainMinutes = std::atof(v);
    else if (a == "--dialog") o.dialogMinutes = std::atof(v);
    else if (a == "--tray") o.trayMinutes = std::atof(v);
    else if (a == "--sample") o.sampleSeconds = std::atoi(v);
    else if (a == "--shots") o.shots = v;
    else return false;
  }
  return o.mainMinutes > 0 && o.dialogMinutes > 0 && o.trayMinutes > 0 && o.sampleSeconds > 0;
}

struct Phase {
  const char* name;
  double minutes;
  std::vector<double> percents;  // per sample
  double rssStart = 0, rssEnd = 0;
};

// Waits (real time) until `done` holds; false after `seconds`.
template <class F>
bool Until(F done, int seconds) {
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

// Measures the client for the phase's length, one sample after another.
bool Measure(demo::ClientProcess& client, pid_t pid, Phase& phase, int sampleSeconds) {
  phase.rssStart = bench::ResidentMb(pid);
  const Clock::time_point end =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::ratio<60>>(phase.minutes));
  while (Clock::now() < end) {
    const auto from = Clock::now();
    const double before = bench::ProcessorSeconds(pid);
    const Clock::time_point until = std::min(end, from + std::chrono::seconds(sampleSeconds));
    while (Clock::now() < until && client.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    if (!client.Running()) return false;
    const double real = std::chrono::duration<double>(Clock::now() - from).count();
    const double used = bench::ProcessorSeconds(pid) - before;
    phase.percents.push_back(100.0 * used / real);
    std::printf("  %-6s %3zu: %6.3f %% of a core (%.3f s in %.0f s), %.1f MB resident\n", phase.name,
                phase.percents.size(), phase.percents.back(), used, real, bench::ResidentMb(pid));
    std::fflush(stdout);
  }
  phase.rssEnd = bench::ResidentMb(pid);
  return true;
}

void Shot(demo::PrivateDisplay& display, const Options& o, const char* name) {
  if (o.shots.empty()) return;
  std::string error;
  const std::string path = o.shots + "/soak-" + name + ".png";
  if (display.SavePng(path, error))
    std::printf("  picture %s\n", path.c_str());
  else
    std::printf("  no picture: %s\n", error.c_str());
}

// Opens the proxy settings from the main window's menu, as a user does.
bool OpenDialog(demo::PrivateDisplay& display) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    display.Click(kMainWindowTitle, kMenuX, kMenuY);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // The menu is the topmost window, and has no title.
    display.Click(L"", kProxyItemX, kProxyItemY);
    if (Until([&] { return display.Shows(kProxyTitle); }, 20)) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, o)) {
    std::fprintf(stderr, "usage: %s [--main MIN] [--dialog MIN] [--tray MIN] [--sample SEC] [--shots DIR]\n", argv[0]);
    return 2;
  }
  demo::SimulatedWorld world;
  demo::PrivateDisplay display;
  std::string error;
  std::FILE* quiet = std::fopen("/dev/null", "w");
  if (!world.MakeHome(error) || !display.Start(error) || !display.StartTray(error) || !world.Start(quiet, error)) {
    std::fprintf(stderr, "setting up: %s\n", error.c_str());
    return 1;
  }
  ::setenv("DISPLAY", display.Name().c_str(), 1);
  demo::ClientProcess client;
  if (!client.Start(TRELM_CLIENT, false, 1.0, "", true, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (!client.WaitForMainWindow(120000) ||
      !display.WaitUntilSettled(kMainWindowTitle, L"", 120000, [&] { return !client.Running(); })) {
    std::fprintf(stderr, "the main window did not come (client: %s)\n", client.Status().c_str());
    return 1;
  }
  const pid_t pid = client.Pid();
  std::printf("client %d on display %s with a tray; samples of %d s\n", static_cast<int>(pid), display.Name().c_str(),
              o.sampleSeconds);
  std::fflush(stdout);

  Phase phases[] = {{"main", o.mainMinutes, {}}, {"dialog", o.dialogMinutes, {}}, {"tray", o.trayMinutes, {}}};
  bool ok = true;
  for (Phase& phase : phases) {
    const std::string name = phase.name;
    if (name == "dialog" && !OpenDialog(display)) {
      std::fprintf(stderr, "the proxy settings did not open\n");
      ok = false;
      break;
    }
    if (name == "tray") {
      display.Click(kProxyTitle, kCancelX, kCancelY);
      if (!Until([&] { return !display.Shows(kProxyTitle); }, 30)) {
        std::fprintf(stderr, "the proxy settings did not close\n");
        ok = false;
        break;
      }
      display.Click(kMainWindowTitle, kCloseX, kCloseY);
      if (!Until([&] { return !display.Shows(kMainWindowTitle); }, 30)) {
        std::fprintf(stderr, "the main window did not go to the tray\n");
        ok = false;
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    Shot(display, o, phase.name);
    if (!Measure(client, pid, phase, o.sampleSeconds)) {
      std::fprintf(stderr, "the client ended (%s)\n", client.Status().c_str());
      ok = false;
      break;
    }
  }
  client.End();

  std::printf("\nphase   minutes  processor time (%% of one core): mean  max   resident MB: start -> end\n");
  bool goal = ok;
  for (const Phase& phase : phases) {
    if (phase.percents.empty()) continue;
    double sum = 0, most = 0;
    for (double p : phase.percents) {
      sum += p;
      most = std::max(most, p);
    }
    const double mean = sum / static_cast<double>(phase.percents.size());
    goal = goal && most < kGoalPercent;
    std::printf("%-7s %7.1f  %38.3f %5.3f   %8.1f -> %.1f\n", phase.name, phase.minutes, mean, most, phase.rssStart,
                phase.rssEnd);
  }
  std::printf("goal: below %.0f %% of one core in every sample: %s\n", kGoalPercent, goal ? "met" : "NOT met");
  return goal ? 0 : 1;
}
