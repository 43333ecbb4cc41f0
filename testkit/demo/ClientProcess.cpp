/*
 * Starts the client with posix_spawn, watches it with waitpid and ends it with signals. Start
 * hands its settings over through this process's own environment, which the child inherits.
 * Running is the one place that collects the exit status; WaitForMainWindow and End poll it, and
 * Status reads what it stored.
 */
#include "ClientProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "ClientMessages.h"
#include "platform/ui/WinUser.h"

extern char** environ;

namespace demo {

ClientProcess::~ClientProcess() { End(); }

bool ClientProcess::Present(const std::string& program, std::string& error) {
  if (::access(program.c_str(), X_OK) == 0) return true;
  error = "the client program " + program + " is not there (build the target trelm)";
  return false;
}

bool ClientProcess::Start(const std::string& program, bool headless, double timeScale, const std::string& clockFile,
                          bool quiet, std::string& error) {
  if (!Present(program, error)) return false;
  char scale[32];
  // %g writes the scale briefly: 0.05 becomes "0.05" and 1 becomes "1".
  std::snprintf(scale, sizeof scale, "%g", timeScale);
  ::setenv("TRELM_TIME_SCALE", scale, 1);
  if (clockFile.empty())
    ::unsetenv("TRELM_CLOCK_FILE");
  else
    ::setenv("TRELM_CLOCK_FILE", clockFile.c_str(), 1);
  // The presenter draws on the display unless the run is a test's.
  if (headless)
    ::setenv("TRELM_TEST", "1", 1);
  else
    ::unsetenv("TRELM_TEST");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  // A group of its own: Ctrl-C in the terminal reaches the demo alone, which then ends the
  // client once (a second request would cut its exit short).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  // Reports failure through its return value, not errno, hence strerror(spawned) below.
  const int spawned = posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    // Back to 0, so that Running and End treat the object as having no child.
    pid_ = 0;
    error = "the client program could not be started: " + std::string(std::strerror(spawned));
    return false;
  }
  return true;
}

bool ClientProcess::WaitForMainWindow(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    // Asked on every round, so a client that dies early does not cost the whole time-out.
    if (!Running()) return false;
    if (::FindWindowW(nullptr, kMainWindowTitle)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool ClientProcess::Running() {
  // Once collected, the process id may belong to another process; `ended_` keeps it from being
  // waited for or signalled again.
  if (!pid_ || ended_) return false;
  int status = 0;
  pid_t got;
  while ((got = ::waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  // WNOHANG makes waitpid return 0 while the child still runs.
  if (got != pid_) return true;
  ended_ = true;
  status_ = status;
  return false;
}

std::string ClientProcess::Status() const {
  if (!ended_) return "running";
  if (WIFEXITED(status_)) return "exit code " + std::to_string(WEXITSTATUS(status_));
  return "signal " + std::to_string(WTERMSIG(status_));
}

void ClientProcess::End() {
  // Makes a second call harmless, the destructor's after an explicit End included.
  if (!Running()) return;
  ::kill(pid_, SIGTERM);
  // 100 rounds of 50 ms give the client about 5 seconds to leave by itself; each round also
  // collects its status.
  for (int i = 0; i < 100 && Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (Running()) {
    ::kill(pid_, SIGKILL);
    while (Running()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace demo
