// Report mode's side: the report file that the crash handler passed on.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/crash/Crash.h"

namespace plat::crash {
namespace {

constexpr std::size_t kMaxReportSize = 1 << 20;

bool StartedWithMarker() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  std::size_t first = all.find('\0');  // the program itself
  for (std::size_t start = first == std::string::npos ? all.size() : first + 1; start < all.size();) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    if (all.compare(start, end - start, kReportModeArgument) == 0) return true;
    start = end + 1;
  }
  return false;
}

// The path of a regular file open on the descriptor, when it lies directly in the
// folder; empty otherwise.
std::string ReportPathOn(int fd, const std::string& folder) {
  struct stat info{};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return {};
  char link[PATH_MAX];
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = readlink(self.c_str(), link, sizeof link);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof link) return {};
  std::string path(link, static_cast<std::size_t>(n));
  char* real = realpath(folder.c_str(), nullptr);
  if (!real) return {};
  std::string canonical(real);
  std::free(real);
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || path.substr(0, slash) != (canonical == "/" ? "" : canonical)) return {};
  // The name must still lead to this file (not one removed or replaced since).
  struct stat named{};
  if (stat(path.c_str(), &named) != 0 || named.st_dev != info.st_dev || named.st_ino != info.st_ino) return {};
  return path;
}

}  // namespace

std::optional<Report> TakeInheritedReport(const std::string& reportFolder) {
  if (!StartedWithMarker()) return std::nullopt;
  Report report;
  report.path = ReportPathOn(kReportDescriptor, reportFolder);
  if (report.path.empty()) return std::nullopt;
  char buffer[8192];
  for (off_t offset = 0; report.text.size() < kMaxReportSize;) {
    ssize_t n = pread(kReportDescriptor, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    report.text.append(buffer, static_cast<std::size_t>(n));
    offset += n;
  }
  close(kReportDescriptor);
  return report;
}

}  // namespace plat::crash
