// What a person waits for when starting the client: the time from the process start to
// its main window mapped on a display (Xvfb, with a window manager that frames and places
// it), and the client's resident memory and processor time then. Nine starts with no
// device plugged in, and nine with each kind of device plugged in before the start; the
// client is ended after each. Goal: a median of at most 0.3 s for each, and at most 60 MB;
// the benchmark exits non-zero when a figure misses it. The processor time is reported,
// not judged: on a busy machine it tells the start's own cost from the wait for a core.
//
//   bench_startup [KIND ...]   (none, serial, hid, adapter, glucose, scale, blood; default all)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ClientMessages.h"
#include "ClientProcess.h"
#include "DemoDevices.h"
#include "DesktopPrograms.h"
#include "PrivateDisplay.h"
#include "ProcessFigures.h"
#include "SimulatedWorld.h"
#include "platform/win/CodePage.h"

// Last: Xlib's macros (Status, None, ...) would rename what the headers above declare.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef Status  // ClientProcess::Status() below

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 9;
constexpr double kGoalMs = 300.0;
constexpr double kGoalMb = 60.0;
constexpr auto kPatience = std::chrono::seconds(30);

// A window that goes between listing and asking is no error of ours.
int Quiet(Display*, XErrorEvent*) { return 0; }

std::string TitleOf(Display* d, ::Window w) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False, AnyPropertyType, &type, &format,
                         &count, &after, &data) == Success &&
      data && format == 8)
    title.assign(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  return title;
}

// Whether a window titled `title` is viewable (mapped, and every window around it too)
// among the root's children or, framed by the window manager, their children.
bool Viewable(Display* d, ::Window parent, const std::string& title, int depth) {
  ::Window root = 0, up = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, parent, &root, &up, &children, &count)) return false;
  bool found = false;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
    found = TitleOf(d, children[i]) == title || (depth > 1 && Viewable(d, children[i], title, depth - 1));
  }
  if (children) XFree(children);
  return found;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Figures {
  std::string kind;
  std::vector<double> ms, mb, cpuMs;
};

// Nine starts of the client with what is plugged in now; false when one showed no window.
bool MeasureStarts(Display* x, const std::string& kind, Figures& figures) {
  const std::string title = plat::WideToUtf8(kMainWindowTitle);
  figures.kind = kind;
  for (int run = 0; run < kRuns; ++run) {
    demo::ClientProcess client;
    std::string error;
    const Clock::time_point start = Clock::now();
    if (!client.Start(TRELM_CLIENT, false, 1.0, "", true, error)) {
      std::fprintf(stderr, "bench_startup: %s\n", error.c_str());
      return false;
    }
    bool mapped = false;
    while (!(mapped = Viewable(x, DefaultRootWindow(x), title, 2)) && Clock::now() - start < kPatience &&
           client.Running())
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const double mb = bench::ResidentMb(client.Pid());
    const double cpuMs = bench::ProcessorSeconds(client.Pid()) * 1000.0;
    client.End();
    if (!mapped) {
      std::fprintf(stderr, "bench_startup: %s, run %d: no main window within %lld s (client: %s)\n", kind.c_str(), run,
                   static_cast<long long>(kPatience.count()), client.Status().c_str());
      return false;
    }
    figures.ms.push_back(ms);
    figures.mb.push_back(mb);
    figures.cpuMs.push_back(cpuMs);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> kinds{"none"};
  for (const demo::DeviceKind& kind : demo::DeviceKinds()) kinds.push_back(kind.name);
  if (argc > 1) kinds.assign(argv + 1, argv + argc);
  for (const std::string& kind : kinds)
    if (kind != "none" && !demo::FindDeviceKind(kind)) {
      std::fprintf(stderr, "usage: %s [none|serial|hid|adapter|glucose|scale|blood ...]\n", argv[0]);
      return 2;
    }

  demo::SimulatedWorld world;
  demo::PrivateDisplay display;
  std::string error;
  std::FILE* quiet = std::fopen("/dev/null", "w");
  if (!quiet || !world.MakeHome(error) || !display.Start(error) || !world.Start(quiet, error)) {
    std::fprintf(stderr, "bench_startup: setting up: %s\n", error.c_str());
    return 1;
  }
  const pid_t manager = desktop::StartOn(desktop::Program::kWindowManager, display.Name());
  ::setenv("DISPLAY", display.Name().c_str(), 1);
  Display* x = XOpenDisplay(display.Name().c_str());
  if (!manager || !x) {
    std::fprintf(stderr, "bench_startup: no window manager (openbox) or no display\n");
    return 1;
  }
  XSetErrorHandler(Quiet);
  // The window manager has taken the screen once it owns its selection.
  const Clock::time_point asked = Clock::now();
  while (XGetSelectionOwner(x, XInternAtom(x, desktop::SelectionOf(desktop::Program::kWindowManager), False)) == None) {
    if (Clock::now() - asked > kPatience) {
      std::fprintf(stderr, "bench_startup: the window manager did not start\n");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  std::vector<Figures> all;
  bool ok = true;
  for (const std::string& kind : kinds) {
    std::unique_ptr<demo::DemoDevice> device;
    if (kind != "none") {
      device = demo::FindDeviceKind(kind)->make(demo::DemoOptions{}, error);
      if (!device || !device->Plug(quiet, error)) {
        std::fprintf(stderr, "bench_startup: plugging in %s: %s\n", kind.c_str(), error.c_str());
        return 1;
      }
    }
    Figures figures;
    ok = MeasureStarts(x, kind, figures) && ok;
    if (device) device->Unplug();
    if (!figures.ms.empty()) all.push_back(figures);
    std::fflush(stdout);
  }

  std::printf("start to main window mapped, median of %d starts (goal <= %.0f ms; memory <= %.0f MB)\n", kRuns,
              kGoalMs, kGoalMb);
  bool met = ok;
  for (const Figures& f : all) {
    const double ms = Median(f.ms), mb = Median(f.mb);
    const bool fine = ms <= kGoalMs && mb <= kGoalMb;
    met = met && fine;
    std::printf("  %-8s %7.1f ms (min %7.1f, max %7.1f)  %5.1f MB  processor %5.0f ms  %s\n", f.kind.c_str(), ms,
                *std::min_element(f.ms.begin(), f.ms.end()), *std::max_element(f.ms.begin(), f.ms.end()), mb,
                Median(f.cpuMs), fine ? "met" : "MISSED");
  }
  std::printf("goal %s\n", met ? "met" : "MISSED");
  XCloseDisplay(x);
  ::kill(manager, SIGTERM);
  ::waitpid(manager, nullptr, 0);
  return met ? 0 : 1;
}
