#include "DownloadProgram.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

extern char** environ;

namespace {

// The file name of the program a process runs.
std::string ProgramName(pid_t pid) {
  char link[4096];
  std::string exe = "/proc/" + std::to_string(pid) + "/exe";
  ssize_t n = readlink(exe.c_str(), link, sizeof link - 1);
  if (n <= 0) return {};
  std::string path(link, static_cast<size_t>(n));
  return path.substr(path.find_last_of('/') + 1);
}

// Kills the process through a descriptor of its own, so a reused id is never hit, and
// waits for it to be gone. False when it may not be killed (another user's) or is gone.
bool KillAndWait(pid_t pid) {
  int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return false;
  bool killed = syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0) == 0;
  if (killed) {
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
  }
  close(fd);
  return killed;
}

}  // namespace

bool EndSecondDownloadProgram() {
  DIR* proc = opendir("/proc");
  if (!proc) return false;
  std::vector<pid_t> pids;
  while (dirent* d = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(d->d_name, &end, 10);
    if (end && *end == '\0' && pid > 0) pids.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);
  std::sort(pids.begin(), pids.end());
  int count = 0;
  for (pid_t pid : pids) {
    if (pid == getpid() || ProgramName(pid) != kDownloadProgramName) continue;
    ++count;
    if (count > 1 && KillAndWait(pid)) break;
  }
  return true;
}

int StartDownloadProgram(const std::string& path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  int error = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}
