#pragma once
// What a benchmark reads of a process it started, from /proc: the processor time it has
// used so far (its own and in the kernel on its behalf), the page faults it took, and its
// resident memory; -1 when the process is not there.
#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace bench {

// All threads, ended ones included.
struct ProcessTimes {
  double userSeconds = -1;
  double systemSeconds = -1;
  long minorFaults = -1;  // pages mapped without reading the disk
  long majorFaults = -1;
  double Seconds() const { return userSeconds + systemSeconds; }
};

inline ProcessTimes ReadProcessTimes(pid_t pid) {
  ProcessTimes times;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  // The fields after the command's closing parenthesis: state is field 3, minflt 10,
  // majflt 12, utime 14, stime 15.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos || close + 2 > text.size()) return times;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
  for (int n = 3; n <= 15 && fields >> field; ++n) {
    if (n == 10) times.minorFaults = std::atol(field.c_str());
    if (n == 12) times.majorFaults = std::atol(field.c_str());
    if (n == 14) times.userSeconds = std::atof(field.c_str()) / tick;
    if (n == 15) times.systemSeconds = std::atof(field.c_str()) / tick;
  }
  return times;
}

// What each thread of a process has had so far, by the name it gave itself (threads of
// one name summed; ended threads are not listed), in nanoseconds from the scheduler: its
// time on a core and its time ready but waiting for one.
struct ThreadTimes {
  double runMs = 0;
  double waitMs = 0;
};

inline std::map<std::string, ThreadTimes> ReadThreadTimes(pid_t pid) {
  std::map<std::string, ThreadTimes> times;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = ::opendir(tasks.c_str());
  if (!dir) return times;
  while (const dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const std::string task = tasks + "/" + e->d_name;
    std::ifstream comm(task + "/comm"), stat(task + "/schedstat");
    std::string name;
    double run = 0, wait = 0;
    if (!std::getline(comm, name) || !(stat >> run >> wait)) continue;
    times[name].runMs += run / 1e6;
    times[name].waitMs += wait / 1e6;
  }
  ::closedir(dir);
  return times;
}

inline double ProcessorSeconds(pid_t pid) {
  const ProcessTimes times = ReadProcessTimes(pid);
  return times.systemSeconds < 0 ? -1 : times.Seconds();
}

inline double ResidentMb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return -1;
}

}  // namespace bench
