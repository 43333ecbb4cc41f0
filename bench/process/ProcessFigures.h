#pragma once
// What a benchmark reads of a process it started, from /proc: the processor time it has
// used so far (its own and in the kernel on its behalf), the page faults it took, and its
// resident memory; -1 when the process is not there.
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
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
