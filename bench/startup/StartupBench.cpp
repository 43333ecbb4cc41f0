// Starts the client (headless, in a private home, no device) again and again and measures
// the time from the process start to its main window being shown, and its resident
// memory then. The fixed waits on the way (the HID scan's settle delay, when a scan runs)
// are reported apart: they are the protocol's, not the program's. Goal: the time beyond
// those waits at most 0.3 s, and at most 60 MB.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kRuns = 9;
constexpr double kFixedWaitsMs = 0.0;  // no device: no HID settle delay on this path
// The main window logs this right after it is shown and before it scans for devices.
const char kShownLine[] = "CreateThread() Of ThreadUpdatePictures";

bool LogHas(const std::string& log, const char* text) {
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line))
    if (line.find(text) != std::string::npos) return true;
  return false;
}

long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

}  // namespace

int main() {
  char folder[] = "/tmp/trelm-startup-XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) ::setenv(name, folder, 1);
  ::unsetenv("DISPLAY");
  ::setenv("TRELM_TEST", "1", 1);  // headless presenting
  std::vector<double> times;
  std::vector<long> memory;
  const std::string log = std::string(folder) + "/Trelm_New/trelm.NewLog.0";
  for (int run = 0; run < kRuns; ++run) {
    std::remove(log.c_str());
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(TRELM_CLIENT), nullptr};
    if (posix_spawn(&pid, TRELM_CLIENT, nullptr, nullptr, argv, environ) != 0) return 1;
    bool shown = false;
    while (!shown && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
      shown = LogHas(log, kShownLine);
      if (!shown) usleep(1000);
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const long kb = ResidentKb(pid);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (!shown) {
      std::fprintf(stderr, "run %d: no window within 30 s\n", run);
      return 1;
    }
    times.push_back(ms);
    memory.push_back(kb);
  }
  std::sort(times.begin(), times.end());
  std::sort(memory.begin(), memory.end());
  const double median = times[times.size() / 2];
  std::printf("start to main window: median %.1f ms (min %.1f, max %.1f) over %d runs\n", median, times.front(),
              times.back(), kRuns);
  std::printf("fixed waits on the way: %.1f ms; beyond them: %.1f ms (goal 300 ms)\n", kFixedWaitsMs,
              median - kFixedWaitsMs);
  std::printf("resident memory then: median %.1f MB (goal 60 MB)\n", memory[memory.size() / 2] / 1024.0);
  return 0;
}
