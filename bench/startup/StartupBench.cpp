// What a person waits for when starting the client: the time from the process start to
// its main window mapped on a display (Xvfb, with a window manager that frames and places
// it), and the client's processor time, page faults and resident memory then. The
// processor time is the one the client logs when its window shows whole (read later, the
// process would have gone on working meanwhile on a busy machine); the page faults,
// memory and its share in the kernel are read when the window is seen mapped. Nine starts
// with no device plugged in, and nine with each kind of device plugged in before the
// start; the client is ended after each. Goals, on the medians: at most 0.3 s to the
// window, at most 150 ms of processor time (its own and the kernel's on its behalf, all
// threads), at most 60 MB; the benchmark exits non-zero when a figure misses its goal.
// On a busy machine the wall time stretches with the wait for a core, and the processor
// time too, less (the cores' caches are shared, on a virtual machine the host's too):
// the load is printed beside them, and each thread's time on a core and the time the
// threads stood ready waiting for one when the window was seen. --busy keeps every other core it may use busy itself
// (one spinning process on each core of its affinity but one), the goal's own condition, whatever else the machine
// runs. Ended by SIGTERM or SIGINT, it ends what it started (the display, the window manager, the client, the
// spinners) and then ends by that signal.
//
//   bench_startup [--busy] [--client PROGRAM] [KIND ...]
//     (kinds: none, serial, hid, adapter, glucose, scale, blood; default all; PROGRAM: the
//     client to start, by default the one built beside the benchmark, so a build kept
//     elsewhere can be measured on the same display and load)
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BusyCores.h"
#include "ClientMessages.h"
#include "ClientProcess.h"
#include "CtrelmLogger.h"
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
constexpr double kGoalProcessorMs = 150.0;
constexpr double kGoalMb = 60.0;
constexpr auto kPatience = std::chrono::seconds(30);

// The signal that asked the benchmark to end, 0 while none has.
volatile std::sig_atomic_t g_endSignal = 0;
void OnEndSignal(int signal) { g_endSignal = signal; }
bool Ended() { return g_endSignal != 0; }

// The window manager it started, ended with the object.
struct Manager {
  pid_t pid = 0;
  ~Manager() {
    if (!pid) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
};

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
  std::string load;  // the machine's load average when the starts began
  std::vector<double> ms, mb, cpuMs, userMs, systemMs, faults, waitMs;
  std::map<std::string, std::vector<double>> threadMs;  // each thread's time on a core
};

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five;
  in >> one >> five;
  return one + " " + five;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// The processor time in the client's line telling that its window shows whole, the one
// after the first `seen`; -1 when it does not come within a few seconds.
double LoggedProcessorMs(const demo::PrivateHome& home, std::size_t seen) {
  const Clock::time_point asked = Clock::now();
  do {
    const std::string log = home.ClientLog();
    if (Count(log, kStartShownLine) > seen) {
      std::size_t at = 0;
      for (std::size_t i = 0; i <= seen; ++i) at = log.find(kStartShownLine, i ? at + 1 : 0);
      return std::atof(log.c_str() + at + std::strlen(kStartShownLine));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (Clock::now() - asked < std::chrono::seconds(5) && !Ended());
  return -1;
}

// Asks the server to tell of windows mapped and made on the screen and in the window
// manager's frames, so the wait for the main window sleeps until something changed.
void WatchMaps(Display* d, ::Window w, int depth) {
  XSelectInput(d, w, SubstructureNotifyMask);
  if (depth <= 1) return;
  ::Window root = 0, up = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, w, &root, &up, &children, &count)) return;
  for (unsigned i = 0; i < count; ++i) WatchMaps(d, children[i], depth - 1);
  if (children) XFree(children);
}

// Until the next event (a window made, mapped or reparented: then its frame is watched
// too), or a few milliseconds at most, as a window may come between watching and asking.
void WaitForChange(Display* d) {
  if (!XPending(d)) {
    pollfd fd{ConnectionNumber(d), POLLIN, 0};
    ::poll(&fd, 1, 5);
  }
  while (XPending(d)) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == CreateNotify) XSelectInput(d, e.xcreatewindow.window, SubstructureNotifyMask);
    if (e.type == ReparentNotify) XSelectInput(d, e.xreparent.parent, SubstructureNotifyMask);
  }
}

// Nine starts of the client with what is plugged in now; false when one showed no window.
bool MeasureStarts(Display* x, const demo::PrivateHome& home, const std::string& program, const std::string& kind,
                   Figures& figures) {
  const std::string title = plat::WideToUtf8(kMainWindowTitle);
  figures.kind = kind;
  figures.load = LoadAverage();
  for (int run = 0; run < kRuns && !Ended(); ++run) {
    demo::ClientProcess client;
    std::string error;
    WatchMaps(x, DefaultRootWindow(x), 2);
    XSync(x, False);
    const std::size_t shownBefore = Count(home.ClientLog(), kStartShownLine);
    const Clock::time_point start = Clock::now();
    if (!client.Start(program, false, 1.0, "", true, error)) {
      std::fprintf(stderr, "bench_startup: %s\n", error.c_str());
      return false;
    }
    bool mapped = false;
    while (!(mapped = Viewable(x, DefaultRootWindow(x), title, 2)) && Clock::now() - start < kPatience &&
           client.Running() && !Ended())
      WaitForChange(x);
    if (Ended()) return false;
    // Read at once: the client goes on working after its window is there.
    const bench::ProcessTimes times = bench::ReadProcessTimes(client.Pid());
    const std::map<std::string, bench::ThreadTimes> threads = bench::ReadThreadTimes(client.Pid());
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const double mb = bench::ResidentMb(client.Pid());
    const double loggedMs = mapped ? LoggedProcessorMs(home, shownBefore) : -1;
    client.End();
    if (mapped && loggedMs < 0) {
      std::fprintf(stderr, "bench_startup: %s, run %d: the client logged no window shown\n", kind.c_str(), run);
      return false;
    }
    if (!mapped) {
      std::fprintf(stderr, "bench_startup: %s, run %d: no main window within %lld s (client: %s)\n", kind.c_str(), run,
                   static_cast<long long>(kPatience.count()), client.Status().c_str());
      return false;
    }
    figures.ms.push_back(ms);
    figures.mb.push_back(mb);
    figures.cpuMs.push_back(loggedMs);
    figures.userMs.push_back(times.userSeconds * 1000.0);
    figures.systemMs.push_back(times.systemSeconds * 1000.0);
    figures.faults.push_back(static_cast<double>(times.minorFaults + times.majorFaults));
    double waited = 0;
    for (const auto& [name, thread] : threads) {
      figures.threadMs[name].push_back(thread.runMs);
      waited += thread.waitMs;
    }
    figures.waitMs.push_back(waited);
  }
  return true;
}

constexpr char kUsage[] =
    "usage: bench_startup [--busy] [--client PROGRAM] [KIND ...]\n"
    "Starts the client nine times with no device plugged in and nine times with each KIND\n"
    "(none, serial, hid, adapter, glucose, scale, blood; default: none and every kind) on an\n"
    "Xvfb display of its own with a window manager, and prints the median time from the\n"
    "process start to its main window mapped, its processor time when its window showed whole\n"
    "(as it logs it), the user and system time and page faults read when the window was seen\n"
    "mapped, and its resident memory, beside the machine's load; then each thread's time\n"
    "on a core and how long its threads waited for a free one. Exits 1 when a median\n"
    "misses its goal (0.3 s to the window, 150 ms of processor time, 60 MB), 2 on a bad argument.\n"
    "--client PROGRAM starts PROGRAM instead of the client built beside the benchmark.\n"
    "--busy keeps every core it may use (its affinity) but one busy (a spinning process on\n"
    "each, at normal priority) from before the first start to after the last, the goals' own\n"
    "condition. SIGTERM or SIGINT ends it, and what it started.\n";

// The benchmark; what it started ends with its objects as it returns.
int Run(int argc, char** argv) {
  std::vector<std::string> kinds{"none"};
  for (const demo::DeviceKind& kind : demo::DeviceKinds()) kinds.push_back(kind.name);
  std::string program = TRELM_CLIENT;
  bool busy = false;
  std::vector<std::string> chosen;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--busy") {
      busy = true;
    } else if (arg == "--client" && i + 1 < argc) {
      program = argv[++i];
    } else if (arg == "none" || demo::FindDeviceKind(arg)) {
      chosen.push_back(arg);
    } else {
      std::fprintf(stderr, "bench_startup: no device kind or option '%s'\n%s", arg.c_str(), kUsage);
      return 2;
    }
  }
  if (!chosen.empty()) kinds = chosen;
  // Forked before any thread or connection of ours exists, so the spinners hold nothing.
  std::unique_ptr<bench::BusyCores> spinners;
  if (busy) spinners = std::make_unique<bench::BusyCores>();
  const std::string condition = !spinners ? "the machine's own load"
                                : "with " + std::to_string(spinners->Count()) + " other core" +
                                      (spinners->Count() == 1 ? "" : "s") + " busy";

  demo::SimulatedWorld world;
  demo::PrivateDisplay display;
  std::string error;
  std::FILE* quiet = std::fopen("/dev/null", "w");
  if (!quiet || !world.MakeHome(error) || !display.Start(error) || !world.Start(quiet, error)) {
    std::fprintf(stderr, "bench_startup: setting up: %s\n", error.c_str());
    return 1;
  }
  const Manager manager{desktop::StartOn(desktop::Program::kWindowManager, display.Name())};
  ::setenv("DISPLAY", display.Name().c_str(), 1);
  Display* x = XOpenDisplay(display.Name().c_str());
  if (!manager.pid || !x) {
    std::fprintf(stderr, "bench_startup: no window manager (openbox) or no display\n");
    return 1;
  }
  XSetErrorHandler(Quiet);
  // The window manager has taken the screen once it owns its selection.
  const Clock::time_point asked = Clock::now();
  while (XGetSelectionOwner(x, XInternAtom(x, desktop::SelectionOf(desktop::Program::kWindowManager), False)) == None &&
         !Ended()) {
    if (Clock::now() - asked > kPatience) {
      std::fprintf(stderr, "bench_startup: the window manager did not start\n");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  std::vector<Figures> all;
  bool ok = true;
  for (const std::string& kind : kinds) {
    if (Ended()) break;
    std::unique_ptr<demo::DemoDevice> device;
    if (kind != "none") {
      device = demo::FindDeviceKind(kind)->make(demo::DemoOptions{}, error);
      if (!device || !device->Plug(quiet, error)) {
        std::fprintf(stderr, "bench_startup: plugging in %s: %s\n", kind.c_str(), error.c_str());
        return 1;
      }
    }
    Figures figures;
    ok = MeasureStarts(x, world, program, kind, figures) && ok;
    if (device) device->Unplug();
    if (!figures.ms.empty()) all.push_back(figures);
    std::fflush(stdout);
  }
  if (Ended()) {
    XCloseDisplay(x);
    std::fprintf(stderr, "bench_startup: ended by %s, before its figures were whole\n", strsignal(g_endSignal));
    return 1;
  }

  std::printf("start to main window mapped, median of %d starts, %s (goals: <= %.0f ms, processor <= %.0f ms, "
              "<= %.0f MB)\n",
              kRuns, condition.c_str(), kGoalMs, kGoalProcessorMs, kGoalMb);
  bool met = ok;
  for (const Figures& f : all) {
    const double ms = Median(f.ms), cpu = Median(f.cpuMs), mb = Median(f.mb);
    const bool fine = ms <= kGoalMs && cpu <= kGoalProcessorMs && mb <= kGoalMb;
    met = met && fine;
    std::printf("  %-8s %6.1f ms (min %6.1f, max %6.1f)  processor %4.0f ms (seen: user %4.0f, system %4.0f)  %5.0f faults"
                "  %5.1f MB  load %s%s  %s\n",
                f.kind.c_str(), ms, *std::min_element(f.ms.begin(), f.ms.end()),
                *std::max_element(f.ms.begin(), f.ms.end()), cpu, Median(f.userMs), Median(f.systemMs),
                Median(f.faults), mb, f.load.c_str(), spinners ? " (busy)" : "", fine ? "met" : "MISSED");
    // Where the processor time went by thread (those seen in most starts), and how long
    // the threads stood ready while no core was free.
    std::printf("           on a core by thread (ms):");
    for (const auto& [name, runs] : f.threadMs)
      if (runs.size() * 2 > f.ms.size()) std::printf(" %s %.0f", name.c_str(), Median(runs));
    std::printf("; waiting for a core %.0f ms\n", Median(f.waitMs));
  }
  std::printf("goal %s\n", met ? "met" : "MISSED");
  XCloseDisplay(x);
  return met ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Before the spinners are forked: they take the benchmark's handlers with them, and end
  // by SIGKILL only.
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  const int status = Run(argc, argv);
  // What it started has ended with Run's objects: now it ends as the signal asked.
  if (const int signal = g_endSignal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
  return status;
}
